// stack2json: one JSON document for a whole stack, one a line for several,
// or one summary line per stack (see stack2json(1)).
#include "base/cli.h"
#include "converters/stackout.h"
#include "stack/export.h"

// Builds the help text and the option table, then lets base::runmain pass the parsed command line
// to the shared stack exporter, with hcstack::writejson as the JSON writer.
int main(int argc, char** argv) {
  // Put together at run time, so it is a string and not a constant like a literal; being static,
  // it lasts until the program exits.
  static const std::string help = convert::stackhelp(
      "stack2json", "one JSON document", "one document a line (JSON Lines)",
      "  --summary        one line per stack instead: its format, versions, cards,\n"
      "                   checksum, private access, problems, externals, fonts,\n"
      "                   missing icons (the hcsummary/1 shape)\n"
      "  --summary=csv    the same as CSV, with a header line\n"
      "  --resources FILE (repeatable) more forks (a Home stack, a System file, a\n"
      "                   folder of them): the missing icons each provides are\n"
      "                   listed in dependencies.icons_from_resources\n");
  // The values go by position: name, usage, help, options, flags, maxoperands. A reordering must
  // keep to the struct's order. "--summary=csv" is listed as a flag of its own, beside plain
  // "--summary".
  const base::programinfo info = {
      "stack2json", "stack2json [options] [-o OUT] STACK...", help,
      base::rsrcoption | base::encodingoption | base::threadsoption | base::outputoption |
          base::resourcesoption,
      {"--summary", "--summary=csv"}, 0};
  return base::runmain(info, argc, argv, [](const base::commandline& cl) {
    // The writer is passed as a function and not called here; what the exporter returns is the
    // lambda's result.
    return convert::stackexport("stack2json", cl, hcstack::writejson);
  });
}
