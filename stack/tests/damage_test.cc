// Real stacks cut at every length and damaged at random: the reader always
// returns, reports what it met, and keeps its results within a small
// multiple of the input's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>

#include "base/text.h"
#include "blocksplit/stackblocks.h"

#include "stack/export.h"
#include "stack/stack.h"
#include "stack/tests/fixture.h"
#include "testing/stackbuilder.h"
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
  for (const problem& p : s.problems) n += p.object.size() + p.sentence.size();
  return n;
}

std::string problemlines(const stack& s) {
  std::string all;
  for (const problem& p : s.problems) all += base::problemtext(p) + "\n";
  return all;
}

// The same problems in the same order, kind included; compared field by
// field, the lines of problemlines made only for a failure's message.
bool sameproblems(const stack& a, const stack& b) {
  return std::equal(a.problems.begin(), a.problems.end(), b.problems.begin(), b.problems.end(),
                    [](const problem& x, const problem& y) {
                      return x.kind == y.kind && x.offset == y.offset && x.object == y.object &&
                             x.sentence == y.sentence;
                    });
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
  // A check that lets each card go as it is read finds the same problems
  // (blocksplit's), and keeps the same backgrounds.
  options check;
  check.keepcards = false;
  stack checked = read(base::bytes(bytes), check);
  ASSERT_TRUE(sameproblems(checked, s)) << problemlines(checked) << "-- against --\n" << problemlines(s);
  // So does blocksplit's own, fed block by block (which keeps of the
  // blocks only those the end reads).
  blockfeed feed(check);
  blockwalk walk(bytes.data(), bytes.size());
  for (;;) {
    stackblock b = walk.next();
    feed.add(b);
    if (b.status != blockstatus::whole) break;
  }
  const stack fed = feed.finish();
  ASSERT_TRUE(sameproblems(fed, s)) << problemlines(fed) << "-- against --\n" << problemlines(s);
  EXPECT_TRUE(checked.cards.empty());
  EXPECT_TRUE(checked.bitmaps.empty());
  ASSERT_EQ(checked.backgrounds.size(), s.backgrounds.size());
  for (std::size_t k = 0; k < s.backgrounds.size(); ++k)
    ASSERT_EQ(checked.backgrounds[k].parts.size(), s.backgrounds[k].parts.size());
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

namespace {

// The reader never looks again at a block it has said it is done with:
// scribbling over each one as soon as it is handed back changes nothing.
TEST(Release, DoneBlocksAreNotReadAgain) {
  std::vector<std::string> all = inputs();
  for (const std::string& path : hctest::realstacks()) all.push_back(hctest::readall(path));
  for (const std::string& whole : all) {
    std::string mine = whole;
    std::size_t calls = 0;
    hcstack::options o;
    o.done = [&](std::size_t offset, std::size_t length) {
      ASSERT_LE(offset + length, mine.size());
      mine.replace(offset, length, length, '\xA5');
      ++calls;
    };
    hcstack::stack scribbled = hcstack::read(base::bytes(mine), o);
    hcstack::stack plain = hcstack::read(base::bytes(whole));
    EXPECT_EQ(calls, plain.cards.size() + plain.backgrounds.size());
    EXPECT_EQ(hcstack::tojson(scribbled, "x"), hcstack::tojson(plain, "x"));
  }
}

}  // namespace

namespace {

// Counts that claim far more than is there: a LIST naming one PAGE 200,000
// times, and a card claiming 65,535 parts and 65,535 texts. Each costs a
// bounded report and no more memory than the bytes present.
TEST(Damage, HugeCountsStayBounded) {
  std::string s = hcfix::buildcontent(stacktest::sampleplan(10));
  std::string list(0x30 + 6 * 200000, '\0');
  list.replace(4, 4, "LIST");
  hcfix::put32(list, 8, 777);
  hcfix::put32(list, 0x10, 200000);
  hcfix::put16(list, 0x1C, 16);
  for (std::size_t k = 0; k < 200000; ++k) {
    hcfix::put32(list, 0x30 + 6 * k, 200);
    hcfix::put16(list, 0x34 + 6 * k, 2);
  }
  list.resize((list.size() + 31) / 32 * 32, '\0');
  hcfix::put32(list, 0, static_cast<std::uint32_t>(list.size()));
  std::size_t tail = hcfix::findblock(s, "TAIL", -1);
  s.insert(tail, list);
  hcfix::put32(s, 0x14, static_cast<std::uint32_t>(s.size()));
  hcfix::put32(s, 0x34, 777);
  std::size_t card = hcfix::findblock(s, "CARD", 3000);
  hcfix::put16(s, card + 0x28, 0xFFFF);
  hcfix::put16(s, card + 0x30, 0xFFFF);
  hcfix::fixstakchecksum(s);

  stack r = read(base::bytes(s));
  ASSERT_TRUE(r.isstack);
  // The LIST's flood is cut at 1,000 and a line saying so; the card's
  // problem still comes through.
  std::size_t again = 0, missing = 0, cut = 0;
  for (const problem& p : r.problems) {
    again += p.sentence == "PAGE #200 is listed again; skipped";
    missing += p.sentence.find("of 65535 part records are missing") != std::string::npos;
    cut += p.object == "LIST #777" && p.sentence == "more problems in this block; the rest are not listed";
  }
  EXPECT_EQ(again, 1000u);
  EXPECT_EQ(cut, 1u);
  EXPECT_EQ(missing, 1u);
  EXPECT_LT(r.problems.size(), 1100u);
  ASSERT_EQ(r.cards.size(), 3u);
  EXPECT_EQ(r.cards[0].id, 3000);
  EXPECT_LE(heldbytes(r), 4 * s.size());
}

}  // namespace

namespace {

// Scripts of megabytes (the stack's, a card's, a background's) and a part
// script and a field's text past the JSON writer's long-text mark: each is
// converted a piece at a time and its bytes handed back as it goes, and
// written whole, escaped as the library escapes a whole document.
TEST(Release, LongTextsGoBackInPiecesAndAreWrittenWhole) {
  std::string line;  // every kind of byte the writers treat apart
  for (int k = 0; k < 3000; ++k) line += "put \"x\\y\"\t\x01 & \x8A" "caf\x8E \xD2" "q\xD3 ";
  std::string script;
  while (script.size() < (std::size_t(3) << 20) / 2) script += line + "\r";
  hcfix::contentplan p = stacktest::sampleplan(10);
  p.script = script + script;
  p.cards.at(0).script = script;
  p.backgrounds.at(0).script = line + line;
  p.backgrounds.at(0).parts.at(2).script = line;
  const std::string whole = hcfix::buildcontent(p);
  auto utf8 = [](const std::string& raw) {
    std::string s = base::macromantoutf8(raw);
    std::replace(s.begin(), s.end(), '\r', '\n');
    return s;
  };
  for (const char* encoding : {"MACINTOSH", "MACCENTRALEUROPE"}) {
    SCOPED_TRACE(encoding);
    std::string mine = whole;
    std::size_t calls = 0;
    hcstack::options o;
    o.encoding = encoding;
    o.keepraw = false;
    o.done = [&](std::size_t offset, std::size_t length) {
      ASSERT_LE(offset + length, mine.size());
      mine.replace(offset, length, length, '\xA5');
      ++calls;
    };
    hcstack::stack scribbled = hcstack::read(base::bytes(mine), o);
    o.done = nullptr;
    hcstack::stack plain = hcstack::read(base::bytes(whole), o);
    EXPECT_GT(calls, plain.cards.size() + plain.backgrounds.size() + 4);
    const std::string doc = hcstack::tojson(plain, "x");
    EXPECT_EQ(hcstack::tojson(scribbled, "x"), doc);
    const auto j = nlohmann::ordered_json::parse(doc);
    EXPECT_EQ(j.dump(2) + "\n", doc);
    EXPECT_EQ(j["stack"]["script"], plain.head.script);
    EXPECT_EQ(j["cards"][0]["script"], plain.cards[0].script);
    EXPECT_EQ(j["backgrounds"][0]["parts"][2]["script"], plain.backgrounds[0].parts[2].script);
    if (std::string(encoding) == "MACINTOSH") {
      EXPECT_EQ(plain.head.script, utf8(p.script));
      EXPECT_EQ(plain.cards[0].script, utf8(script));
    }
    // The listing indents each line of them, however long.
    const std::string listed = "    " + plain.backgrounds[0].script + "\n";
    EXPECT_EQ(plain.backgrounds[0].script.find('\n'), std::string::npos);
    EXPECT_NE(hcstack::totext(plain, "x").find("script of background \"Main\" (id 2000):\n" + listed),
              std::string::npos);
  }
}

}  // namespace
