// stack2json: one JSON document for a whole stack (see stack2json(1)).
#include "base/cli.h"
#include "converters/stackout.h"
#include "stack/export.h"

int main(int argc, char** argv) {
  static const std::string help = convert::stackhelp("stack2json", "one JSON document");
  const base::programinfo info = {"stack2json", "stack2json [--encoding NAME] [--rsrc FILE] STACK [OUT]",
                                  help, base::rsrcoption | base::encodingoption};
  return base::runmain(info, argc, argv, [](const base::commandline& cl) {
    return convert::stackexport("stack2json", cl, hcstack::writejson);
  });
}
