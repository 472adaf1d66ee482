// The Resource Manager map reader on the real forks and on broken ones.
#include "resource/fork.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testing/wrapwriters.h"
#include "testing/testhelp.h"

namespace {

// Gives "" when the shared stacks are not there; the tests that call it skip before that can
// matter.
std::string stackfile(const std::string& name) {
  std::string dir = hctest::sharedstacks();
  return dir.empty() ? "" : dir + "/" + name;
}

// Types and counts as the stacks' notes list them; resource count and the sum
// of data lengths as measured on the files by an independent reading.
TEST(Fork, RealForksListed) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "real stacks not found";
  // Searched as a substring by four-letter type. "ics8" and "ics4" are not in it, so those two are
  // counted in the totals but their ids are not checked.
  const std::string icons = "ICN# icl8 icl4 ics#";
  const struct {
    const char* file;
    std::map<std::string, int> types;
    std::size_t bytes;
  } cases[] = {
      {"HyperMaus_A5.rsrc", {{"ICN#", 1}, {"icl8", 1}, {"icl4", 1}, {"ics#", 1}, {"ics8", 1}, {"ics4", 1}}, 2240},
      {"HyperMaus_A_2.rsrc", {{"ICN#", 1}, {"icl8", 1}, {"icl4", 1}, {"ics#", 1}, {"ics8", 1}, {"ics4", 1}}, 2240},
      {"HyperMaus_A_4.rsrc", {{"ICN#", 1}, {"icl8", 1}, {"icl4", 1}, {"ics#", 1}, {"ics8", 1}, {"ics4", 1}}, 2240},
      {"HyperMaus_H4.5.rsrc", {{"ICON", 9}, {"snd ", 43}, {"ICN#", 1}, {"icl8", 1}, {"icl4", 1}, {"ics#", 1}}, 1224571},
      {"HyperMaus_KINO.rsrc", {{"snd ", 3}, {"ICN#", 1}, {"icl8", 1}, {"icl4", 1}, {"ics#", 1}, {"ics8", 1}, {"ics4", 1}}, 44350},
      {"HyperMaus_M4.5.rsrc", {{"ICN#", 1}, {"icl8", 1}, {"icl4", 1}, {"ics#", 1}}, 1856},
      {"HyperMaus_Spiel.rsrc", {{"ICON", 3}, {"snd ", 21}, {"ICN#", 1}, {"icl8", 1}, {"icl4", 1}, {"ics#", 1}}, 453359},
      {"HyperMaus_ba.rsrc", {{"ICN#", 1}, {"icl8", 1}, {"icl4", 1}, {"ics#", 1}}, 1856},
      {"trois-boite_easy.rsrc", {{"ICN#", 1}, {"icl8", 1}, {"icl4", 1}, {"ics#", 1}, {"ics8", 1}, {"ics4", 1}}, 2240},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = hctest::readall(stackfile(c.file));
    resource::forkmap m = resource::readfork(base::bytes(bytes));
    EXPECT_TRUE(m.ok);
    EXPECT_TRUE(m.problems.empty());
    std::map<std::string, int> types;
    std::size_t total = 0;
    for (const resource::entry& e : m.entries) {
      // Counting into a map and comparing the whole of it fails on a type too many as well as on
      // one that was lost.
      ++types[e.type];
      total += e.data.size();
      if (e.type == "ICON") {
        // 32 x 32 pixels at one bit each: 1024 / 8 = 128 bytes.
        EXPECT_EQ(e.data.size(), 128u);
      }
      // The Finder's custom icon.
      if (icons.find(e.type) != std::string::npos) {
        EXPECT_EQ(e.id, -16455);
      }
    }
    EXPECT_EQ(types, c.types);
    EXPECT_EQ(total, c.bytes);
  }
}

TEST(Fork, RealIconNames) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "real stacks not found";
  std::string bytes = hctest::readall(stackfile("HyperMaus_H4.5.rsrc"));
  resource::forkmap m = resource::readfork(base::bytes(bytes));
  const struct {
    std::int16_t id;
    const char* name;  // nullptr: no name
  } cases[] = {{2, nullptr}, {1009, "Eye"}, {-16490, nullptr}, {14767, "Lge Tell About..."},
               {6724, "XL Down Arrow"}, {1018, "Marker Cross"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const resource::entry* e = m.find("ICON", c.id);
    ASSERT_NE(e, nullptr);
    // A resource with no name must be told apart from one with an empty name, so the flag is
    // checked for each case and the text only where a name is expected.
    EXPECT_EQ(e->hasname, c.name != nullptr);
    if (c.name) {
      EXPECT_EQ(e->name, c.name);
    }
  }
  const resource::entry* snd = m.find("snd ", 27835);
  ASSERT_NE(snd, nullptr);
  EXPECT_EQ(snd->name, "SndStudio Sound 2");
  EXPECT_EQ(snd->data.size(), 38442u);
}

// Works on its own copy, so the caller's good fork stays whole for the next case. The value goes
// in high byte first, and at + 1 must lie inside the string.
std::string put16at(std::string s, std::size_t at, unsigned v) {
  s[at] = static_cast<char>(v >> 8);
  s[at + 1] = static_cast<char>(v);
  return s;
}

// Six types, each with one resource; then every type made to list all six
// references of the first list, 36 in a map with room for 12.
std::string sharedlists() {
  std::vector<wrapfix::res> six;
  for (const char* t : {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF"}) six.push_back({t, 1, "", "x"});
  std::string f = wrapfix::fork(six);
  // The data area starts at 256 and holds six resources of 4 length bytes and 1 data byte, so the
  // map starts at 286. The type list is 28 bytes into it, at 314.
  const std::size_t types = 256 + 6 * 5 + 28;
  for (std::size_t t = 0; t < 6; ++t) {
    // A type entry is 8 bytes: the type, its count less one at +4, and its list's offset at +6.
    // The 5 claims six references.
    f = put16at(f, types + 2 + 8 * t + 4, 5);
    // The offset counts from the start of the type list: 2 bytes of count and 6 * 8 = 48 of
    // entries lead to the first reference list, which all six types now share.
    f = put16at(f, types + 2 + 8 * t + 6, 2 + 48);
  }
  return f;
}

TEST(Fork, BrokenReferencesAreSkippedAndReported) {
  using enum base::problemkind;
  const std::string good = wrapfix::fork({{"ICON", 1, "one", std::string(128, 'a')},
                                          {"ICON", 2, "two", std::string(128, 'b')},
                                          {"snd ", 3, "", std::string(40, 'c')}});
  // Each resource's data has a 4-byte length before it, which is the 3 * 4. The sum is 564, the
  // map offset that the "map past the end" case expects to read in its sentence.
  const std::size_t map = 256 + 3 * 4 + 128 + 128 + 40;
  // Two types take 2 + 2 * 8 bytes, so ICON's two 12-byte references start at refs and the one for
  // 'snd ' follows them.
  const std::size_t types = map + 28, refs = types + 2 + 16;
  std::string longdata = good;  // second ICON's length past the data area
  // This is the high byte of the second ICON's length: 256 is the data area, 4 + 128 the first
  // ICON. 0x00000080 becomes 0x7F000080, the 2130706560 bytes named in the expected sentence.
  longdata[256 + 4 + 128] = 0x7F;
  // Each case changes one field of the good fork, and the entry count shows how far the damage
  // spreads. A bad list offset for ICON loses both icons and leaves 'snd '; a bad data offset or
  // length loses one resource; a bad name offset loses none. In a reference the name offset is at
  // +2 and the low half of the data offset at +6. A type count of 0xFFFF is -1 stored less one, so
  // it means no types and is no problem.
  const struct {
    const char* name;
    std::string fork;
    int entries;  // -1: not counted
    const char* problem;  // "" for none
    base::problemkind kind = base::problemkind::none;
  } cases[] = {
      {"whole", good, 3, ""},
      {"cut in the header", good.substr(0, 10), 0, "header cut short", cutshort},
      {"map past the end", good.substr(0, good.size() - 1), 0, "map (90 bytes at 564) runs past",
       malformed},
      {"type list outside the map", put16at(good, map + 24, 0x4000), 0, "type list offset",
       malformed},
      {"too many types", put16at(good, types, 40), -1, "type list cut short", cutshort},
      {"reference list outside", put16at(good, types + 2 + 6, 0x3000), 1,
       "reference list of 'ICON' cut short", cutshort},
      {"data offset outside", put16at(good, refs + 12 + 6, 0xF000), 2,
       "data of 'ICON' 2 at 0xF000 outside", malformed},
      {"data length too large", longdata, 2, "data of 'ICON' 2 (2130706560 bytes) runs past",
       malformed},
      {"name outside the map", put16at(good, refs + 2, 0x7000), 3, "name of 'ICON' 1 outside",
       malformed},
      {"no types at all", put16at(good, types, 0xFFFF), 0, ""},
      {"types sharing a list", sharedlists(), -1, "more references than the map can hold",
       toolarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resource::forkmap m = resource::readfork(base::bytes(c.fork));
    if (c.entries >= 0) {
      EXPECT_EQ(m.entries.size(), std::size_t(c.entries));
    }
    if (*c.problem) {
      // One piece of damage may be reported more than once or lead to other problems, so the first
      // sentence that contains the expected words is taken, wherever it stands in the list.
      const base::problem* found = nullptr;
      for (const base::problem& p : m.problems)
        if (!found && p.sentence.find(c.problem) != std::string::npos) found = &p;
      // The assertion must stop the test here, since found is dereferenced below. On failure it
      // prints the last problem reported.
      ASSERT_TRUE(found) << (m.problems.empty() ? "no problem" : m.problems.back().sentence);
      EXPECT_EQ(found->kind, c.kind);
      // Each has the offset of the fork it was found at.
      EXPECT_TRUE(found->hasoffset());
    } else {
      EXPECT_TRUE(m.problems.empty());
    }
  }
}

TEST(Fork, EveryPrefixAndByteGivesACleanResult) {
  const std::string good = wrapfix::fork({{"ICON", 1, "one", std::string(128, 'a')},
                                          {"XCMD", 2, "go", std::string(10, 'b')}});
  // Runs from the empty input to the whole fork, both included, so a cut falls inside every field
  // once. No entry may claim more data than the prefix holds.
  for (std::size_t n = 0; n <= good.size(); ++n) {
    resource::forkmap m = resource::readfork(base::bytes(good.data(), n));
    for (const resource::entry& e : m.entries) ASSERT_LE(e.data.size(), n);
  }
  for (std::size_t i = 0; i < good.size(); ++i) {
    // The two extremes turn counts, offsets and lengths very small or very large, one byte at a
    // time.
    for (char v : {'\0', '\xFF'}) {
      std::string g = good;
      g[i] = v;
      resource::forkmap m = resource::readfork(base::bytes(g));
      // A reference takes 12 bytes, so the fork's size limits how many entries it can honestly
      // list. Without such a limit, a damaged count or lists that overlap could multiply them.
      ASSERT_LE(m.entries.size(), 2u + g.size() / 12);
    }
  }
}

TEST(Fork, DependenciesSummarised) {
  const std::string fork = wrapfix::fork({{"ICON", 1, "", std::string(128, 'a')},
                                          {"ICON", 5, "", std::string(128, 'a')},
                                          {"XCMD", 10, "xDraw", "code"},
                                          {"XFCN", 11, "CapsKey", "code"},
                                          {"NFNT", 12, "", "f"},
                                          {"FOND", 13, "Chicago", "f"},
                                          {"snd ", 14, "", "s"}});
  resource::forkmap m = resource::readfork(base::bytes(fork));
  // The ids asked for are unsorted, with 7 twice and a 0. ICONs 1 and 5 are in the fork, 0 is not
  // counted as missing, and what remains comes back sorted and once each: -3, 2, 7.
  resource::dependencies d = resource::summarise(m, {5, 7, 0, 1, 7, -3, 2});
  std::vector<std::string> xcmds, fonts;
  // Entries keep the fork's order, which is why NFNT 12 is expected before FOND 13.
  for (const auto* e : d.xcmds) xcmds.push_back(e->type + " " + e->name);
  for (const auto* e : d.fonts) fonts.push_back(e->type + " " + std::to_string(e->id));
  EXPECT_EQ(xcmds, (std::vector<std::string>{"XCMD xDraw", "XFCN CapsKey"}));
  EXPECT_EQ(fonts, (std::vector<std::string>{"NFNT 12", "FOND 13"}));
  EXPECT_EQ(d.missingicons, (std::vector<std::int16_t>{-3, 2, 7}));
}

}  // namespace
