// stack2html --play: the player written into the site (web/playsite.h),
// with the program's messages.
#pragma once

#include <string>

#include "converters/toolstacks.h"
#include "resource/forkchain.h"
#include "resource/input.h"
#include "stack/stack.h"

namespace convert {

// The engine file for --play; "" after saying why there is none (a build
// without emscripten, or with its engine file gone).
std::string playengine(const char* program);

// play.html and the folder play/ in the site `dir`, with the strikes of the
// faces the cards are drawn in (the bitmap faces of `chain`'s forks first);
// false (each fault said to `r`) when a file was not written.
bool writeplayer(stackreport& r, const std::string& dir, const std::string& stackpath,
                 const resource::opened& in, const hcstack::stack& st,
                 const resource::forkchain& chain, const std::string& engine);

}  // namespace convert
