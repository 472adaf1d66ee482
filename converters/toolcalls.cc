/*
 * Lists the calls a stack's scripts leave unhandled and marks which of them a fork can answer.
 */
#include "converters/toolcalls.h"

#include "talk/parse.h"
#include "talk/report.h"

namespace convert {

void addcalledexternals(hcstack::summaryfacts& facts, const hcstack::stack& s,
                        const resource::opened& in, const resource::forkchain* extras) {
  // Cleared before the test below, so reused facts keep no calls from an earlier stack.
  facts.called.clear();
  if (!s.isstack) return;
  const std::map<std::string, std::string> own = talk::externalsinfork(in.rsrc);
  for (const talk::unhandledcall& c : talk::unhandledcalls(s)) {
    // The stack's own fork comes first; extras are searched only when it lacks the name.
    bool present = own.count(talk::lowername(c.name)) != 0;
    if (!present && extras != nullptr)
      present = extras->findnamed("XCMD", c.name) != nullptr ||
                extras->findnamed("XFCN", c.name) != nullptr;
    facts.called.push_back({c.name, c.function, present});
  }
}

}  // namespace convert
