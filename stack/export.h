// A stack's objects written out: one JSON document (the "hcstack/1" shape,
// described by hcstack.schema.json beside this file) for programs, and
// plain text for people, grep and diff. Both give the same bytes for the
// same stack.
#pragma once

#include <string>

#include "stack/stack.h"

namespace hcstack {

// `file` is the name the document gives the stack (as the user named it).
std::string tojson(const stack& s, const std::string& file);
std::string totext(const stack& s, const std::string& file);

}  // namespace hcstack
