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

// What the document tells beyond the data fork, as JSON values the caller
// made: the form the stack came in ("source"), its resource fork's
// resources ("resources") and what the stack needs from outside
// ("dependencies"). An empty one is left out.
struct extras {
  std::string source;
  std::string resources;
  std::string dependencies;
};

// `file` is the name the document gives the stack (as the user named it).
// The JSON document goes out a card at a time, so that writing it costs
// little memory beyond the stack's own values.
void writejson(const stack& s, const std::string& file, const sink& out);
void writetext(const stack& s, const std::string& file, const sink& out);
// The same with the extras (which the plain text leaves out).
void writejson(const stack& s, const std::string& file, const sink& out, const extras& more);
void writetext(const stack& s, const std::string& file, const sink& out, const extras& more);

// The same, whole.
std::string tojson(const stack& s, const std::string& file);
std::string totext(const stack& s, const std::string& file);

}  // namespace hcstack
