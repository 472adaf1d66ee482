// What stack2json's document says of a stack beyond its content: the form
// it came in, its resources, and what it needs from outside.
#pragma once

#include "resource/forkchain.h"
#include "resource/input.h"
#include "stack/export.h"
#include "stack/stack.h"
#include "stack/summary.h"

namespace convert {

// The XCMDs and fonts the stack's fork holds, and the icons its buttons use
// that the fork lacks. `facts`, when given, gets the same for the summary,
// with the externals the scripts call. `extraforks`: the forks named with
// --resources, nullptr when it is not given.
hcstack::extras describe(const resource::opened& in, const hcstack::stack& s,
                         const resource::forkchain* extraforks,
                         hcstack::summaryfacts* facts = nullptr);

}  // namespace convert
