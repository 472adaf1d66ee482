// What a script does, for people who audit stacks: each handler's messages
// and function calls, the globals it declares, and whether it writes the
// scripts of other objects (`set the script of ...` on anything but `me`,
// or a built text sent to HyperCard, as the self-copying blocks in real
// stacks do).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "talk/syntax.h"

namespace talk {

struct call {
  std::string name;      // as written
  bool function = false; // name(...) or a function handler; else a message
  std::uint32_t line = 0;
};

struct handleraudit {
  std::vector<call> calls;  // in the order of the text, each name once
};

struct scriptaudit {
  std::vector<handleraudit> handlers;  // one per script::handlers entry
  std::vector<std::string> globals;    // declared anywhere, each once
  bool writesotherscripts = false;
  std::vector<std::uint32_t> writelines;  // the lines that do it
};

scriptaudit auditscript(const script& s);

// Is the name one the language defines: a command (`beep`, `help`) or a
// function (`the date`, `length(x)`)?
bool builtincommand(const std::string& name);
bool builtinfunction(const std::string& name);

}  // namespace talk
