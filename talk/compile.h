// Script text to the engine's code (code.h), through the parser.
#pragma once

#include <string>

#include "talk/code.h"

namespace talk {

// A whole script: its handlers. What does not parse is recorded in
// out.diagnostics ("line N: why") and kept as unparsed statements that fail
// when they run.
void compilescript(const std::string& text, ir::script& out);

// Statements typed as in the message box, or given to `do` and `send`: one
// handler with an empty name holds them.
void compilestatements(const std::string& text, ir::script& out);

}  // namespace talk
