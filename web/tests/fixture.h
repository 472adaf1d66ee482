// The player's test stack, for the native tests and the page's: three cards
// on one background. Card 1 has a "go next" button over a background button
// at the same place (10,10 - 100,40), a button that loops for ever (10,50 -
// 100,80), an unlocked field (10,100 - 200,140), a locked one with text
// (10,150 - 200,190) and a picture in its lower right quarter; its script puts
// "down NAME", "up NAME", "enter NAME" and "leave NAME" of the target in
// the message box for the mouse messages that reach it. Card 2 has a button across it (10,10 - 500,40)
// that goes to card 3 with a wipe to the left. Card 3's openCard plays three sounds, with
// notes and without, and puts "after".
#pragma once

#include <string>

namespace playertest {

std::string fixture();

}  // namespace playertest
