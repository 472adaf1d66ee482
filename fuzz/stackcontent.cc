// Fuzz target: the content reader on any bytes, then both of its writers.
//
// Besides what the sanitizers catch, it checks promises the reader makes:
// cards are numbered 1, 2, ... in order, every run lies within its text
// and runs advance, the writers give the same bytes twice, no block is
// read after the reader has handed it back, and the same bytes fed block by
// block give the same stack and problems (the verdict of every program).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/problem.h"
#include "blocksplit/stackblocks.h"
#include "stack/export.h"
#include "stack/stack.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

#define CHECK(c) \
  do {           \
    if (!(c)) fail(__LINE__); \
  } while (0)

void checktext(const hcstack::content& c) {
  std::size_t last = 0;
  for (std::size_t k = 0; k < c.runs.size(); ++k) {
    CHECK(c.runs[k].rawstart <= c.raw.size());
    CHECK(c.runs[k].start <= c.text.size());
    if (k) CHECK(c.runs[k].rawstart > last);
    last = c.runs[k].rawstart;
  }
}

void checklayer(const hcstack::layer& l) {
  for (const hcstack::part& p : l.parts)
    if (p.text) checktext(*p.text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  hcstack::stack s = hcstack::read(base::bytes(data, size));
  if (!s.isstack) {
    CHECK(s.problems.size() == 1);
    return 0;
  }
  for (std::size_t k = 0; k < s.cards.size(); ++k) {
    CHECK(s.cards[k].number == static_cast<int>(k) + 1);
    checklayer(s.cards[k]);
    for (const hcstack::bgtext& t : s.cards[k].background_text) checktext(t.text);
  }
  for (const hcstack::background& b : s.backgrounds) checklayer(b);
  CHECK(s.problems.size() <= 10001);
  std::string j = hcstack::tojson(s, "fuzz");
  CHECK(j == hcstack::tojson(s, "fuzz"));
  // A block handed back as done is never read again: scribbling over each
  // one at once changes nothing.
  std::string mine(reinterpret_cast<const char*>(data), size);
  hcstack::options o;
  o.done = [&](std::size_t offset, std::size_t length) {
    CHECK(offset <= mine.size() && length <= mine.size() - offset);
    mine.replace(offset, length, length, '\xA5');
  };
  CHECK(hcstack::tojson(hcstack::read(base::bytes(mine), o), "fuzz") == j);
  // Fed block by block, the cards kept or (blocksplit's check) let go as
  // they are read: the same stack, the same problems.
  for (bool keep : {true, false}) {
    hcstack::options fed;
    fed.keepcards = keep;
    hcstack::blockfeed feed(fed);
    blockwalk walk(reinterpret_cast<const char*>(data), size);
    for (;;) {
      stackblock b = walk.next();
      feed.add(b);
      if (b.status != blockstatus::whole) break;
    }
    hcstack::stack got = feed.finish();
    if (keep) {
      CHECK(hcstack::tojson(got, "fuzz") == j);
    } else {
      CHECK(got.cards.empty() && got.problems.size() == s.problems.size());
      for (std::size_t k = 0; k < s.problems.size(); ++k)
        CHECK(base::problemtext(got.problems[k]) == base::problemtext(s.problems[k]));
    }
  }
  std::string t = hcstack::totext(s, "fuzz");
  CHECK(!t.empty());
  return 0;
}
