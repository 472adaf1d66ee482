// The externals a stack's scripts call, for its summary line: found by the
// HyperTalk parser (talk/report.h) and handed to the summary as plain data,
// each marked present when the stack's fork or a --resources fork holds an
// XCMD or XFCN of that name (without case).
#pragma once

#include "resource/forkchain.h"
#include "resource/input.h"
#include "stack/stack.h"
#include "stack/summary.h"

namespace convert {

// Sets facts.called; `extras` (may be nullptr) are the forks looked in after
// the stack's own.
void addcalledexternals(hcstack::summaryfacts& facts, const hcstack::stack& s,
                        const resource::opened& in, const resource::forkchain* extras);

}  // namespace convert
