// The one shape of a diagnostic: "program: what: reason", one line on
// standard error. Anything that came from a file (a block type, a name) is
// shown through showbytes(), so a control byte can never break the line or
// reach the terminal raw.
#pragma once

#include <string>
#include <string_view>

#include "base/problem.h"

namespace base {

// Printable ASCII as it is, a backslash (and a double quote, when quote is
// true) behind a backslash, every other byte (control bytes, bytes of 0x80
// and above) as \xNN.
std::string showbytes(std::string_view s, bool quote = false);

// Control bytes (below 0x20, and 0x7F) as \xNN, every other byte as it is:
// a path or name that keeps its UTF-8 but can no longer break a line.
std::string showcontrol(std::string_view s);

// Writes "program: what: reason\n" to standard error in one write; an empty
// `what` gives "program: reason". Control bytes in `what` (a path, say) and
// in `reason` are shown as \xNN; bytes of 0x80 and above pass, so UTF-8 names read as they
// are.
void diag(std::string_view program, std::string_view what, std::string_view reason);

// The same with a problem as the reason, in the words of problemtext().
void diag(std::string_view program, std::string_view what, const problem& p);

}  // namespace base
