/*
 * Builds problem values and turns them into one line of text. A problem whose kind is none counts
 * as no fault and gives an empty text.
 */
#include "base/problem.h"

#include <utility>

namespace base {

problem problemat(problemkind kind, std::uint64_t offset, std::string sentence) {
  problem p;
  p.kind = kind;
  p.offset = offset;
  p.sentence = std::move(sentence);
  return p;
}

problem problemin(problemkind kind, std::string object, std::string sentence,
                  std::uint64_t offset) {
  problem p;
  p.kind = kind;
  p.object = std::move(object);
  p.offset = offset;
  p.sentence = std::move(sentence);
  return p;
}

std::string problemtext(const problem& p) {
  if (p.ok()) return {};
  if (p.object.empty()) return p.sentence;
  std::string out = p.object;
  // Only nooffset leaves this part out: an offset of 0 prints as " at 0".
  if (p.hasoffset()) out += " at " + std::to_string(p.offset);
  return out + ": " + p.sentence;
}

const char* problemkindname(problemkind kind) {
  switch (kind) {
    case problemkind::none: return "none";
    case problemkind::cutshort: return "cut short";
    case problemkind::malformed: return "malformed";
    case problemkind::trailing: return "trailing bytes";
    case problemkind::toolarge: return "too large";
    case problemkind::unsupported: return "unsupported";
    case problemkind::readerror: return "read error";
    case problemkind::writeerror: return "write error";
  }
  // Reached only by a value outside the enumeration, since each kind returns above. A new kind
  // needs its own case, or it ends up here.
  return "unknown";
}

}  // namespace base
