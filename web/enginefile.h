// Where the player's engine file hcplay.js is, for the programs that write
// a player into a site: found from the running program, installed
// (PREFIX/share/hcstack/hcplay.js beside PREFIX/bin/) or in the build tree
// (web/page/hcplay.js of the build folder).
#pragma once

#include <string>

namespace web {

// The engine file for the running program; "" when there is none (a build
// without emscripten).
std::string enginefile();
// The same for a program at `exe` (an absolute path).
std::string enginefilefrom(const std::string& exe);

}  // namespace web
