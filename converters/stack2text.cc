// stack2text: a stack's header, texts and scripts as plain text, card by
// card in stack order (see stack2text(1)).
#include "converters/stackout.h"
#include "converters/tool.h"
#include "stack/export.h"

namespace {

int run(int argc, char** argv) {
  return convert::stackexport("stack2text", "the texts and scripts", argc, argv, hcstack::writetext);
}

}  // namespace

int main(int argc, char** argv) { return convert::runmain("stack2text", argc, argv, run); }
