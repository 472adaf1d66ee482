// What a stack uses that its own resource fork does not hold, as the forks
// named with --resources give it: the icons its buttons show and the sounds
// its scripts play by name (`play "Boing"`, `play harpsichord`), each from
// the first of those forks that holds it, as HyperCard looked in the Home
// stack and the System file after the stack.
#pragma once

#include <string>
#include <vector>

#include "resource/fork.h"
#include "resource/forkchain.h"
#include "stack/stack.h"

namespace convert {

struct borrowed {
  std::string file;  // the extra fork's file
  const resource::entry* e = nullptr;  // in `chain`, valid while it lives
};

// In the order of the extra files, then of the resources found: the ICONs
// by id, then the 'snd 's by name. `chain` has the stack's own fork first
// (forkchain::own), from `ownfile`; what the own fork holds is not listed.
std::vector<borrowed> borrowedresources(const hcstack::stack& s,
                                        const resource::forkchain& chain,
                                        const std::string& ownfile);

// The names of the sounds the scripts play, in lower case, each once.
std::vector<std::string> soundsplayed(const hcstack::stack& s);

}  // namespace convert
