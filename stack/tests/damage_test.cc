// Real stacks cut at every length and damaged at random: the reader always
// returns, reports what it met, and keeps its results within a small
// multiple of the input's size.
#include <gtest/gtest.h>

#include <random>

#include "stack/stack.h"
#include "stack/tests/fixture.h"
#include "testing/testhelp.h"

namespace {

using namespace hcstack;

// Bytes held in the strings of a result, a measure of the memory it takes.
std::size_t heldbytes(const stack& s) {
  std::size_t n = s.head.script.size() + s.head.rawscript.size();
  auto text = [&](const content& c) { n += c.raw.size() + c.text.size() + 16 * c.runs.size(); };
  auto layer = [&](const hcstack::layer& l) {
    n += l.name.size() + l.rawname.size() + l.script.size() + l.rawscript.size();
    for (const part& p : l.parts) {
      n += sizeof(part) + p.name.size() + p.rawname.size() + p.script.size() + p.rawscript.size();
      if (p.text) text(*p.text);
    }
  };
  for (const background& b : s.backgrounds) layer(b);
  for (const card& c : s.cards) {
    layer(c);
    for (const bgtext& t : c.background_text) text(t.text);
  }
  for (const problem& p : s.problems) n += p.block.size() + p.message.size();
  return n;
}

void readdamaged(const std::string& bytes) {
  stack s = read(base::bytes(bytes));
  if (!s.isstack) {
    ASSERT_EQ(s.problems.size(), 1u);
    return;
  }
  for (std::size_t k = 0; k < s.cards.size(); ++k)
    ASSERT_EQ(s.cards[k].number, static_cast<int>(k) + 1);
  // Two copies of every text, and the problems: a few times the input.
  ASSERT_LE(heldbytes(s), 8 * bytes.size() + 2'000'000);
}

std::vector<std::string> inputs() {
  std::vector<std::string> all = {hcfix::buildcontent(stacktest::sampleplan(10)),
                                  hcfix::buildcontent(stacktest::sampleplan(8))};
  for (const char* name : {"CapsKey_Demo.stak", "truePrint_103.stak"}) {
    std::string path = hctest::sharedstacks() + "/" + name;
    if (!hctest::sharedstacks().empty() && hctest::exists(path)) all.push_back(hctest::readall(path));
  }
  return all;
}

TEST(Damage, EveryPrefix) {
  for (const std::string& whole : inputs()) {
    for (std::size_t n = 0; n < whole.size(); ++n) {
      SCOPED_TRACE(n);
      readdamaged(whole.substr(0, n));
      if (HasFatalFailure()) return;
    }
    // A cut stack says so.
    stack s = read(base::bytes(whole.data(), whole.size() - 1));
    EXPECT_FALSE(s.problems.empty());
  }
}

TEST(Damage, EveryByteSetTo0And255InTheBuiltStacks) {
  for (const std::string& whole : inputs()) {
    if (whole.size() > 8000) continue;
    for (std::size_t at = 0; at < whole.size(); ++at)
      for (char v : {'\0', '\xFF'}) {
        std::string d = whole;
        d[at] = v;
        SCOPED_TRACE(at);
        readdamaged(d);
        if (HasFatalFailure()) return;
      }
  }
}

TEST(Damage, RandomBytesOfRealStacks) {
  std::mt19937 rng(20261222);
  for (const std::string& whole : inputs()) {
    for (int round = 0; round < 300; ++round) {
      std::string d = whole;
      int hits = 1 + static_cast<int>(rng() % 16);
      for (int k = 0; k < hits; ++k) d[rng() % d.size()] = static_cast<char>(rng());
      SCOPED_TRACE(round);
      readdamaged(d);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
