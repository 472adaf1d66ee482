// The content reader on the real stacks kept beside the project: nothing to
// complain about, the counts measured on them, and a few texts and scripts
// that the stacks plainly hold.
#include <gtest/gtest.h>

#include <map>

#include "stack/stack.h"
#include "testing/testhelp.h"

namespace {

using namespace hcstack;

// Keyed by the file name after the last slash, so two files of the same name would count once.
// `bytes` lives for one turn of the loop only: texts and ids outlast it, but a bitmap's `block`
// points into the input and must not be read from these stacks.
std::map<std::string, stack> readreal() {
  std::map<std::string, stack> all;
  for (const std::string& path : hctest::realstacks()) {
    std::string bytes = hctest::readall(path);
    all.emplace(path.substr(path.rfind('/') + 1), read(base::bytes(bytes)));
  }
  return all;
}

// Reads the files once, on first use, and shares the result among the tests; it is const so that
// no test can change what another sees.
const std::map<std::string, stack>& real() {
  static const std::map<std::string, stack> all = readreal();
  return all;
}

// Throws when the name is missing, which fails the calling test with a message. The reference
// stays valid because the map lives until the program ends.
const stack& named(const std::string& name) {
  auto it = real().find(name);
  if (it == real().end()) throw std::runtime_error(name + " is not among the real stacks");
  return it->second;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test itself.
#define NEED_REAL()                                                        \
  do {                                                                     \
    if (real().empty()) GTEST_SKIP() << "the real stacks are not at hand"; \
  } while (0)

TEST(RealStacks, ReadWithoutAProblem) {
  NEED_REAL();
  // This number and the totals below belong to one set of files; adding or removing a stack means
  // measuring them again.
  EXPECT_EQ(real().size(), 21u);
  for (const auto& [name, s] : real()) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(s.isstack);
    EXPECT_TRUE(s.head.checksum_ok);
    EXPECT_FALSE(s.head.old_layout);
    // Adds one failure for each problem, so a run lists them all instead of stopping at the first.
    for (const problem& p : s.problems) ADD_FAILURE() << base::problemtext(p);
    // The header's own counts are an independent check that no card or background was lost.
    EXPECT_EQ(static_cast<int>(s.cards.size()), s.head.card_count);
    EXPECT_EQ(static_cast<int>(s.backgrounds.size()), s.head.background_count);
  }
}

TEST(RealStacks, CountsAsMeasured) {
  NEED_REAL();
  std::size_t parts = 0, buttons = 0, fields = 0, entries = 0, chars = 0, styled = 0, runs = 0;
  auto text = [&](const content& c) {
    ++entries;
    // Counts the stack's own bytes. The decoded text can be longer, as one byte may become three
    // in UTF-8.
    chars += c.raw.size();
    if (c.styled) {
      ++styled;
      runs += c.runs.size();
    }
  };
  // Takes backgrounds and cards alike. The type is written with its namespace because the
  // variable's own name already hides it here.
  auto layer = [&](const hcstack::layer& l) {
    for (const part& p : l.parts) {
      ++parts;
      ++(p.type == parttype::button ? buttons : fields);
      if (p.text) text(*p.text);
    }
  };
  for (const auto& [name, s] : real()) {
    for (const background& b : s.backgrounds) layer(b);
    for (const card& c : s.cards) {
      layer(c);
      // A card's texts for background fields are not in its parts, so `layer` does not see them.
      for (const bgtext& t : c.background_text) text(t.text);
    }
  }
  EXPECT_EQ(parts, 1680u);
  EXPECT_EQ(buttons, 1325u);
  EXPECT_EQ(fields, 355u);
  EXPECT_EQ(entries, 665u);
  EXPECT_EQ(chars, 406600u);
  EXPECT_EQ(styled, 41u);
  EXPECT_EQ(runs, 591u);
}

TEST(RealStacks, CardsTextsForBackgroundFields) {
  NEED_REAL();
  // 108 entries for non-shared fields, and one stale one for a shared-text
  // field (on surf.stak), all resolved to a background field.
  std::size_t all = 0, stale = 0;
  for (const auto& [name, s] : real())
    for (const card& c : s.cards)
      for (const bgtext& t : c.background_text) {
        ++all;
        if (t.stale) {
          ++stale;
          EXPECT_EQ(name, "surf.stak");
        }
      }
  EXPECT_EQ(all, 109u);
  EXPECT_EQ(stale, 1u);
}

// Part `partid`'s text on card `number` (card parts), or the card's text for
// background field `partid` when `background` is true.
std::string cardtext(const stack& s, int number, int partid, bool background = false) {
  const card& c = s.cards.at(static_cast<std::size_t>(number - 1));
  if (background) {
    for (const bgtext& t : c.background_text)
      if (t.part == partid) return t.text.text;
  } else {
    for (const part& p : c.parts)
      if (p.id == partid && p.text) return p.text->text;
  }
  return "(none)";
}

TEST(RealStacks, TextsAndScriptsAsTheStacksHoldThem) {
  NEED_REAL();
  const stack& caps = named("CapsKey_Demo.stak");
  EXPECT_EQ(cardtext(caps, 1, 1), "up");
  EXPECT_EQ(caps.cards[0].parts[0].name, "CapsLock State");
  EXPECT_EQ(cardtext(caps, 1, 2).rfind("This stack is using a XFCN", 0), 0u);
  // The literal is split because a hex escape takes all the hex digits that follow; joined, "1995"
  // would become part of \xA9.
  EXPECT_NE(cardtext(caps, 1, 2).find("\xC2\xA9" "1995 Theron Trowbridge"), std::string::npos);
  EXPECT_EQ(caps.head.script, "on idle\nput CapsKey() into cd fld \"CapsLock State\"\nend idle");

  const stack& eudora = named("Eudora_Q_and_A.stak");
  EXPECT_EQ(eudora.cards.size(), 46u);
  EXPECT_EQ(cardtext(eudora, 1, 2, true), "Index");
  EXPECT_EQ(cardtext(eudora, 1, 1).rfind("\xE2\x80\xA2Index\n\xE2\x80\xA2Why does this stack exist?\n", 0), 0u);
  EXPECT_EQ(eudora.head.created_by.str(), "1.2.2");
  EXPECT_EQ(eudora.head.modified_by.str(), "2.1");

  const stack& print = named("truePrint_103.stak");
  EXPECT_EQ(print.head.script.rfind("on controlKey key\nif key is 16 then", 0), 0u);
  ASSERT_EQ(print.styles.size(), 3u);
  EXPECT_EQ(print.styles[1].style, bold | condense);

  const stack& xdraw = named("xDraw_Test_Stack.stak");
  ASSERT_FALSE(xdraw.cards.empty());
  const part* help = nullptr;
  for (const part& p : xdraw.cards[0].parts)
    if (p.id == 3) help = &p;
  // `help` stays null if no part has id 3, so both it and its text are checked before use.
  ASSERT_TRUE(help && help->text);
  EXPECT_EQ(help->text->text.rfind("XDraw <mode>[,<opcodes>]\n", 0), 0u);
  ASSERT_GE(help->text->runs.size(), 2u);
  EXPECT_EQ(help->text->runs[0].font, "Monaco");
  EXPECT_EQ(help->text->runs[0].size, 9);
  // The first line, "XDraw <mode>[,<opcodes>]" with its newline, is 25 characters long, so the
  // second run starts exactly at the second line.
  EXPECT_EQ(help->text->runs[1].start, 25u);
  EXPECT_EQ(help->text->runs[1].font, "Geneva");
}

}  // namespace
