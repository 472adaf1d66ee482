// The HyperTalk parser: text to a syntax tree (syntax.h).
//
// Lenient as HyperCard was: every text gives a tree. A line that does not
// parse is kept as an unparsed statement with an error diagnostic, and the
// rest of the script survives; forms HyperCard accepted though its manuals
// do not (an `end` naming another handler, `else S` ending a block `if`,
// lines outside handlers ...) are taken as HyperCard took them and noted
// as quirks. Nothing here reads files, prints or throws.
#pragma once

#include <string>
#include <string_view>

#include "talk/syntax.h"

namespace talk {

// A whole object script: handlers, and lines outside them kept unparsed
// in handlers of kind loose.
script parsescript(std::string_view text);

// Statements with no handler around them (what `do` and the message box
// run): one handler of kind loose holds them. `on`, `function` and `end`
// lines are errors here.
script parsestatements(std::string_view text);

// One expression (what `value` evaluates): script::value, or noexpr with
// an error diagnostic.
script parseexpression(std::string_view text);

// A name in the form names are compared in: ASCII letters in lower case.
std::string lowername(std::string_view name);

}  // namespace talk
