// The printer: a syntax tree back to HyperTalk in one canonical form.
//
// Keywords in lower case, names as the script spelled them, two spaces of
// indent per block, every `if` in block form, parentheses only where the
// priorities need them. Parsing what it prints gives the same tree
// (sametree in syntax.h). Lines kept unparsed come back as written.
#pragma once

#include <string>

#include "talk/syntax.h"

namespace talk {

// A whole script, handlers separated by an empty line; ends in a newline
// unless the script is empty.
std::string print(const script& s);

// One handler, ending in a newline.
std::string print(const script& s, const handler& h);

// One statement (with its blocks), at the given indent, ending in a newline.
std::string print(const script& s, const stmt& st, int indent = 0);

// One expression.
std::string print(const script& s, exprid e);

// The tree's shape, one S-expression per statement with every operator's
// grouping spelled out: `put (+ 1 (* 2 3)) into x`. For tests and --tree.
std::string shape(const script& s, exprid e);

}  // namespace talk
