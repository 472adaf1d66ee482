// The two questions every program of the suite answers the same way:
// `program --help` prints its usage on standard output and `program --version`
// prints "program VERSION", both exiting 0. Only when the option is the one
// argument: `./--help` and `program --help more` still name files, so a stack
// called "--help" can always be reached.
#pragma once

#include <optional>
#include <string_view>

namespace base {

// Called first in main. When argv is exactly {program, "--help"} or
// {program, "--version"}, writes the answer to `out` and gives the exit
// status: 0, or 1 (with a diagnostic) when it could not be written. Otherwise
// gives nothing and the program goes on. `usage` is the whole help text,
// ending in a newline.
std::optional<int> helporversion(int argc, const char* const* argv, std::string_view program,
                                 std::string_view usage, int out = 1);

}  // namespace base
