// What stack2json and stack2text share: the command lines
//   program [options] [-o OUT] STACK...
//   program [options] STACK OUT
// (the second when OUT is not there, or is neither a stack nor a folder
// holding stacks), each STACK a stack or a folder of them
// (hcstack::collect); reading the stacks, on -j N threads, one diagnostic
// line per problem, and writing the output (OUT absent or "-": standard
// output): one stack's document as it is, several one after the other
// (JSON: one document a line), in the same order for any N.
// stack2json's --summary (and --summary=csv) writes one line per stack
// instead (hcstack::summaryjson).
#pragma once

#include <string>

#include "base/cli.h"
#include "stack/export.h"
#include "stack/stack.h"

namespace convert {

using stackrender = void (*)(const hcstack::stack&, const std::string& file, const hcstack::sink&,
                             const hcstack::extras&);

// The --help text of a program that writes `what` of a stack, `several`
// of several stacks, with `more` (lines of options) after the shared ones.
std::string stackhelp(const char* program, const char* what, const char* several,
                      const char* more = "");

// The whole program after its command line: exit status 0 when every stack
// was read without a problem, 1 when one could not be read or is not a
// stack or when problems were reported (the output is still written), 2 for
// a command line that cannot be run (an encoding iconv does not know, an
// OUT that is one of the inputs or another stack, --rsrc with several
// stacks). Several stacks: the worst of theirs.
int stackexport(const char* program, const base::commandline& cl, stackrender render);

}  // namespace convert
