// stack2text: a stack's header, texts and scripts as plain text, card by
// card in stack order; several stacks one after the other (see
// stack2text(1)).
#include "base/cli.h"
#include "converters/stackout.h"
#include "stack/export.h"

int main(int argc, char** argv) {
  static const std::string help = convert::stackhelp(
      "stack2text", "the texts and scripts",
      "one after the other, each under its line stack \"NAME\"");
  const base::programinfo info = {
      "stack2text", "stack2text [options] [-o OUT] STACK...", help,
      base::rsrcoption | base::encodingoption | base::threadsoption | base::outputoption, {}, 0};
  return base::runmain(info, argc, argv, [](const base::commandline& cl) {
    return convert::stackexport("stack2text", cl, hcstack::writetext);
  });
}
