// What stack2json and stack2text share: the command line
//   program [--encoding NAME] STACK [OUT]
// reading the stack, one diagnostic line per problem, and writing the
// output (OUT absent or "-": standard output).
#pragma once

#include <string>

#include "base/cli.h"
#include "stack/export.h"
#include "stack/stack.h"

namespace convert {

using stackrender = void (*)(const hcstack::stack&, const std::string& file, const hcstack::sink&,
                             const hcstack::extras&);

// The --help text of a program that writes `what` of a stack.
std::string stackhelp(const char* program, const char* what);

// The whole program after its command line: exit status 0 when the stack
// was read without a problem, 1 when the input could not be read or is not
// a stack (nothing written) or when problems were reported (the output is
// still written), 2 for a command line that cannot be run (an encoding
// iconv does not know, an OUT that is one of the inputs or another stack).
int stackexport(const char* program, const base::commandline& cl, stackrender render);

}  // namespace convert
