// A stack's objects written out: one JSON document (the "hcstack/1" shape,
// described by hcstack.schema.json beside this file) for programs, and
// plain text for people, grep and diff. Both give the same bytes for the
// same stack.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "stack/stack.h"

namespace hcstack {

// Takes the output piece by piece, in order.
using sink = std::function<void(std::string_view)>;

// `file` is the name the document gives the stack (as the user named it).
// The JSON document goes out a card at a time, so that writing it costs
// little memory beyond the stack's own values.
void writejson(const stack& s, const std::string& file, const sink& out);
void writetext(const stack& s, const std::string& file, const sink& out);

// The same, whole.
std::string tojson(const stack& s, const std::string& file);
std::string totext(const stack& s, const std::string& file);

}  // namespace hcstack
