// stack2json: one JSON document for a whole stack (see stack2json(1)).
#include "converters/stackout.h"
#include "converters/tool.h"
#include "stack/export.h"

namespace {

int run(int argc, char** argv) {
  return convert::stackexport("stack2json", "one JSON document", argc, argv, hcstack::writejson);
}

}  // namespace

int main(int argc, char** argv) { return convert::runmain("stack2json", argc, argv, run); }
