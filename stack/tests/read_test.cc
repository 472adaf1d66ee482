/*
 * These tests read stacks made by the content builder and compare the result with the plan they
 * were built from. They take two routes to the same reader code: a whole buffer given to `read`,
 * and blocks handed one at a time to a `blockfeed`, which is closed with `finish`. Most of them
 * start from `sampleplan`, change some bytes at fixed offsets, and then look at the problems
 * reported and at what was still read. An edit to a header word is followed by a new header
 * checksum where a checksum problem would disturb the expected result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "stack/stack.h"
#include "stack/tests/fixture.h"
#include "blocksplit/stackblocks.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"

namespace {

using namespace hcstack;

// The result may point into `bytes`: a bitmap's `block` is a view of the input, not a copy. A test
// that looks at such a view must keep the string alive as long as the stack; a temporary will do
// when only texts, ids and problems are read.
stack readstring(const std::string& bytes, const options& o = {}) {
  return read(base::bytes(bytes), o);
}

// Puts one problem on a line, in the order they were reported, so comparing two results compares
// the order too. An empty string means that nothing was reported.
std::string problemsof(const stack& s) {
  std::string all;
  for (const problem& p : s.problems) all += base::problemtext(p) + "\n";
  return all;
}

// The same bytes read block by block from a file, as a program that
// streams the stack reads them.
stack fedfrom(const std::string& bytes, const std::string& scratch) {
  hctest::writeall(scratch, bytes);
  blockfeed feed;
  const int fd = ::open(scratch.c_str(), O_RDONLY);
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a stack. If the open fails, the feed is finished without any block.
  EXPECT_GE(fd, 0);
  if (fd >= 0) {
    stackreader reader(fd);
    for (;;) {
      stackblock b = reader.nextview();
      // The block is added before its status is looked at, so the one that ends the walk reaches
      // the feed as well. It carries how and where the walk ended; without it the feed could not
      // report a cut block or stray bytes as `read` does.
      feed.add(b);
      if (b.status != blockstatus::whole) break;
    }
    ::close(fd);
  }
  return feed.finish();
}

// The ids as the cards stand in the stack, which is the order worked out from LIST and PAGE and
// not the order of the CARD blocks in the data.
std::vector<int> order(const stack& s) {
  std::vector<int> ids;
  for (const card& c : s.cards) ids.push_back(c.id);
  return ids;
}

// The parameter is the stack's format number. Formats up to 8 have the 1.x layout and 10 has the
// 2.x one; the fixture and the tests draw the line at the same place.
class Layouts : public ::testing::TestWithParam<int> {};

TEST_P(Layouts, EverythingComesBack) {
  const int format = GetParam();
  const bool old = format <= 8;
  std::string bytes = hcfix::buildcontent(stacktest::sampleplan(format));
  stack s = readstring(bytes);
  ASSERT_TRUE(s.isstack);
  EXPECT_EQ(problemsof(s), "");

  const header& h = s.head;
  EXPECT_EQ(h.format, format);
  EXPECT_EQ(h.old_layout, old);
  EXPECT_TRUE(h.checksum_ok);
  // The size the header records must cover the whole built stack, from STAK through TAIL.
  EXPECT_EQ(h.data_size, bytes.size());
  EXPECT_EQ(h.script, "on openStack\n  beep\nend openStack");
  EXPECT_EQ(h.user_level, 5);
  EXPECT_EQ(h.patterns[11], (std::array<std::uint8_t, 8>{255, 255, 255, 255, 255, 255, 255, 255}));
  if (old) {
    EXPECT_EQ(h.card_width, 512);  // 1.x keeps no card size
    EXPECT_FALSE(h.card_size_recorded);
    EXPECT_EQ(h.created_by.str(), "");
  } else {
    EXPECT_EQ(h.card_width, 640);
    EXPECT_EQ(h.card_height, 480);
    EXPECT_TRUE(h.card_size_recorded);
    EXPECT_EQ(h.modified_by.str(), "2.4.1");
  }
  EXPECT_EQ(s.free_blocks.size(), 2u);
  // The builder ends the two layouts with different words. The 2.x text has two bytes outside
  // ASCII, which come back as UTF-8.
  EXPECT_EQ(s.tail, old ? "That's all folks..." : "Nu \xC3\xA4r det slut\xE2\x80\xA6");

  ASSERT_EQ(s.backgrounds.size(), 2u);
  const background& b1 = s.backgrounds[0];
  EXPECT_EQ(b1.id, 2000);
  // With two backgrounds in the ring, 2100 is both the next and the previous of 2000.
  EXPECT_EQ(b1.next, 2100);
  EXPECT_EQ(b1.previous, 2100);
  // Cards 3000 and 3002 are on this background; 3001 is on 2100.
  EXPECT_EQ(b1.card_count, 2);
  EXPECT_EQ(b1.name, "Main");
  EXPECT_EQ(b1.bitmap, 5000);
  EXPECT_EQ(b1.script, "on openCard\nend openCard");  // slack after it left out
  ASSERT_EQ(b1.parts.size(), 3u);
  const part& title = b1.parts[0];
  EXPECT_EQ(title.type, parttype::field);
  EXPECT_EQ(title.style, 7);
  EXPECT_TRUE(title.lock_text);
  // Title has flags1 0x05: 0x04 takes the fixed line height away and 0x01 locks the text. Note has
  // 0x08, which makes its text shared and leaves the line height fixed.
  EXPECT_FALSE(title.fixed_line_height);
  EXPECT_TRUE(title.show_lines);
  EXPECT_FALSE(title.shared_text);
  // The field is not shared, so the background part holds no text. Its texts are found on the
  // cards: "First card" on 3000 and "Third" on 3002.
  EXPECT_FALSE(title.text);
  EXPECT_EQ(title.text_font_name, "Chicago");
  const part& note = b1.parts[1];
  EXPECT_TRUE(note.shared_text);
  EXPECT_TRUE(note.fixed_line_height);
  EXPECT_EQ(note.text_align, 1);
  ASSERT_TRUE(note.text);
  EXPECT_EQ(note.text->text, "Shared\ntext \xE2\x82\xAC");  // 0xDB: the euro sign
  // `raw` keeps the stack's own bytes, with the return and the single byte 0xDB, while `text` has
  // a newline and the three UTF-8 bytes.
  EXPECT_EQ(note.text->raw, "Shared\rtext \xDB");
  const part& go = b1.parts[2];
  EXPECT_EQ(go.type, parttype::button);
  // flags2 is 0xA2: 0x80 shows the name, 0x20 is autoHilite and the low bits give family 2. The
  // plan sets no flags1 for this button, and it comes back enabled, with shared hilite.
  EXPECT_TRUE(go.show_name);
  EXPECT_TRUE(go.auto_hilite);
  EXPECT_FALSE(go.hilite);
  EXPECT_TRUE(go.shared_hilite);
  EXPECT_TRUE(go.enabled);
  EXPECT_EQ(go.family, 2);
  EXPECT_EQ(go.icon, 1000);
  EXPECT_EQ(go.text_align, -1);
  // Coordinates are signed. Read as an unsigned word, -5 would come back as 65531.
  EXPECT_EQ(go.r.top, -5);
  EXPECT_EQ(go.script, "on mouseUp\n  go next\nend mouseUp");

  ASSERT_EQ(s.cards.size(), 3u);
  std::vector<int> ids, numbers;
  for (const card& c : s.cards) {
    ids.push_back(c.id);
    numbers.push_back(c.number);
  }
  EXPECT_EQ(ids, (std::vector<int>{3000, 3001, 3002}));
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3}));
  const card& c1 = s.cards[0];
  EXPECT_EQ(c1.name, "Index");
  EXPECT_EQ(c1.background, 2000);
  EXPECT_EQ(c1.bitmap, 5100);
  // Only the 2.x layout gives a page id here; for 1.x the field stays 0.
  EXPECT_EQ(c1.page, old ? 0 : 200);
  ASSERT_EQ(c1.parts.size(), 1u);
  EXPECT_FALSE(c1.parts[0].visible);
  ASSERT_TRUE(c1.parts[0].text);
  // The sign of a text entry's part id tells whose text it is. The plan's entry -1 goes to the
  // card's own part 1, and its entry 1 goes to `background_text` for background part 1.
  const content& styled = *c1.parts[0].text;
  EXPECT_EQ(styled.text, "Bold and big");
  ASSERT_EQ(c1.background_text.size(), 1u);
  EXPECT_EQ(c1.background_text[0].part, 1);
  EXPECT_EQ(c1.background_text[0].text.text, "First card");
  EXPECT_TRUE(s.cards[1].marked);
  EXPECT_TRUE(s.cards[1].cant_delete);
  EXPECT_EQ(s.cards[1].background, 2100);
  EXPECT_EQ(s.cards[2].background_text.at(0).text.text, "Third");

  if (old) {
    // No FTBL: the Macintosh's own numbers of the fonts in use.
    ASSERT_EQ(s.fonts.size(), 2u);
    EXPECT_EQ(s.fonts[1].name, "Geneva");
    EXPECT_FALSE(styled.styled);
  } else {
    ASSERT_EQ(s.fonts.size(), 3u);
    EXPECT_EQ(s.fonts[2].name, "Mishawaka");
    ASSERT_EQ(s.styles.size(), 2u);
    // In the plan -1 marks what a style leaves to the field. Style 5 sets only the face, 0x0100,
    // which is read as bold; style 7 sets font 200 and size 18 and leaves the face alone.
    EXPECT_EQ(s.styles[0].style, bold);
    EXPECT_EQ(s.styles[1].size, 18);
    ASSERT_EQ(styled.runs.size(), 2u);
    // Run 5 is bold in the field's font and size; run 7 has its own font
    // and size and the field's italic.
    EXPECT_EQ(styled.runs[0].start, 0u);
    EXPECT_EQ(styled.runs[0].font, "Geneva");
    EXPECT_EQ(styled.runs[0].size, 10);
    EXPECT_EQ(styled.runs[0].style, bold);
    // Offset 9 in "Bold and big" is the b of "big", so the first run covers "Bold and " and the
    // second the last three characters.
    EXPECT_EQ(styled.runs[1].start, 9u);
    EXPECT_EQ(styled.runs[1].font, "Mishawaka");
    EXPECT_EQ(styled.runs[1].size, 18);
    EXPECT_EQ(styled.runs[1].style, italic);
    EXPECT_EQ(s.print_template, 3200);
    ASSERT_EQ(s.reports.size(), 1u);
    EXPECT_EQ(s.reports[0].name, "Names");
  }
}

// Without `keepraw` the raw strings are empty, but what was decoded from them must be the same as
// before: texts, names and the starts of the style runs.
TEST_P(Layouts, RawBytesCanBeLeftOut) {
  options o;
  o.keepraw = false;
  stack s = readstring(hcfix::buildcontent(stacktest::sampleplan(GetParam())), o);
  ASSERT_EQ(s.backgrounds.size(), 2u);
  const part& note = s.backgrounds[0].parts[1];
  ASSERT_TRUE(note.text);
  EXPECT_EQ(note.text->text, "Shared\ntext \xE2\x82\xAC");
  EXPECT_EQ(note.text->raw, "");
  EXPECT_EQ(s.backgrounds[0].parts[2].rawscript, "");
  EXPECT_EQ(s.backgrounds[0].rawname, "");
  EXPECT_EQ(s.backgrounds[0].name, "Main");
  EXPECT_EQ(s.head.rawscript, "");
  if (GetParam() > 8) {
    EXPECT_EQ(s.cards[0].parts[0].text->runs.at(1).start, 9u);
  }
}

// 8 and 1 both take the old layout, from the two ends of its range. The parameter goes into the
// test's name, as in "format10", so a failure shows which format it was.
INSTANTIATE_TEST_SUITE_P(Format, Layouts, ::testing::Values(10, 8, 1),
                         [](const auto& info) { return "format" + std::to_string(info.param); });

// The block of that type and id in a built stack, as an offset.
std::size_t blockat(const std::string& s, const char* type, int id) {
  std::size_t at = hcfix::findblock(s, type, id);
  EXPECT_NE(at, std::string::npos) << type << " " << id;
  return at;
}

// One way to harm a good stack. `harm` edits the built bytes in place, `want` is looked for
// anywhere in the problem texts, and `check` tells what must still be readable afterwards.
struct damage {
  const char* name;
  int format;
  std::function<void(std::string&)> harm;
  const char* want;                       // in some problem's message
  std::function<void(const stack&)> check;  // more to check, or null
};

// Damage in one block must cost no more than that block's own content. Most checks therefore count
// the cards or backgrounds that should have survived.
TEST(Damage, EachIsReportedAndReadingGoesOn) {
  using hcfix::put16;
  using hcfix::put32;
  const damage cases[] = {
      {"card claims 65535 parts", 10,
       [](std::string& s) { put16(s, blockat(s, "CARD", 3000) + 0x28, 0xFFFF); },
       "65534 of 65535 part records are missing",
       [](const stack& s) { EXPECT_EQ(s.cards.size(), 3u); }},
      {"a page listed twice", 10,
       [](std::string& s) { put32(s, blockat(s, "LIST", 100) + 0x36, 200); },
       "PAGE #200 is listed again; skipped",
       [](const stack& s) { EXPECT_EQ(s.cards.size(), 3u); }},
      {"text for a part that is not there", 10,
       [](std::string& s) {
         // The card part's text entry follows its one 0x24-byte record.
         std::size_t c = blockat(s, "CARD", 3000);
         std::size_t e = c + 0x36 + hcfix::get16(s, c + 0x36);
         // The first word of the entry is its part id. A positive 7 asks for a background part,
         // and background 2000 has only 1, 2 and 3.
         put16(s, e, 7);
       },
       "text for background part 7, which is not there; skipped",
       [](const stack& s) { EXPECT_TRUE(s.cards[0].background_text.empty()); }},
      {"more pages claimed than the LIST holds", 10,
       [](std::string& s) { put32(s, blockat(s, "LIST", 100) + 0x10, 200000); },
       "200000 pages claimed; the block holds 2",
       [](const stack& s) { EXPECT_EQ(s.cards.size(), 3u); }},
      {"MAST entry pointing nowhere", 10,
       [](std::string& s) { put32(s, blockat(s, "MAST", -1) + 0x20, 0x0123FF); },
       "where no block with that id starts", nullptr},
      {"STAK checksum wrong", 10, [](std::string& s) { s[0x70] ^= 1; },
       "checksum of the header words is wrong",
       [](const stack& s) { EXPECT_FALSE(s.head.checksum_ok); }},
      {"1.x checksum wrong", 8, [](std::string& s) { s[0x0C] ^= 1; },
       "checksum of the header words is wrong", nullptr},
      {"part record too short", 10,
       [](std::string& s) { put16(s, blockat(s, "BKGD", 2000) + 0x32 , 4); },
       "part record size 4 is below 30",
       [](const stack& s) { EXPECT_TRUE(s.backgrounds[0].parts.empty()); }},
      {"background ring broken", 10,
       [](std::string& s) { put32(s, blockat(s, "BKGD", 2000) + 0x1C, 77); },
       "next background #77 is not there; the ring is broken",
       [](const stack& s) { EXPECT_EQ(s.backgrounds.size(), 2u); }},
      {"private access", 10,
       [](std::string& s) {
         put16(s, 0x4C, 0x3000);
         // Fills 0x18 up to and including 0x49 with junk, the range the message names. The cards
         // and backgrounds must then be found without any value from there.
         for (std::size_t o = 0x18; o < 0x4A; ++o) s[o] = char(o * 37);
         // The header was changed on purpose, so its checksum is made to match again; otherwise a
         // checksum problem would be reported beside the one meant here.
         hcfix::fixstakchecksum(s);
       },
       "private access: the header fields 0x18-0x49 are encrypted and not read",
       [](const stack& s) {
         EXPECT_TRUE(s.head.private_access);
         EXPECT_EQ(s.cards.size(), 3u);
         EXPECT_EQ(s.backgrounds.size(), 2u);
       }},
      {"PAGE checksum wrong", 10, [](std::string& s) { s[blockat(s, "PAGE", 200) + 0x14] ^= 4; },
       "checksum of the card ids is wrong", nullptr},
      {"card in no page", 10,
       [](std::string& s) {
         // Page 200 is cut from two cards to one: its count in the LIST becomes 1, the total
         // becomes 2, and both checksums are worked out again for the new contents. Card 3001 is
         // then in no page although its block is intact, so the order becomes 3000, 3002, 3001.
         std::size_t l = blockat(s, "LIST", 100);
         put16(s, l + 0x34, 1);
         put32(s, l + 0x18, 2);
         put32(s, l + 0x24, hcfix::listchecksum({{200, 1}, {201, 1}}));
         std::size_t p = blockat(s, "PAGE", 200);
         put32(s, p + 0x14, hcfix::pagechecksum({3000}));
       },
       "no PAGE lists this card; placed after the listed cards",
       [](const stack& s) {
         ASSERT_EQ(s.cards.size(), 3u);
         EXPECT_EQ(s.cards[2].id, 3001);
         EXPECT_FALSE(s.cards[2].listed);
       }},
      {"text entry longer than the layer's text", 10,
       [](std::string& s) {
         std::size_t c = blockat(s, "CARD", 3000);
         std::size_t e = c + 0x36 + hcfix::get16(s, c + 0x36);
         // The word after the part id is the entry's length. 0x7000 is 28672, more than the whole
         // sample stack holds.
         put16(s, e + 2, 0x7000);
       },
       "runs past the layer's text", nullptr},
      {"style run past the text", 10,
       [](std::string& s) {
         std::size_t at = s.find("Bold and big");
         // The style runs stand right before the text as pairs of words, start and then style. The
         // last pair is {9, 7}, so `at - 4` is its start, and 200 lies beyond the 12 characters.
         put16(s, at - 4, 200);
       },
       "style run at 200 lies past the text", nullptr},
      {"style not in the table", 10,
       [](std::string& s) {
         std::size_t at = s.find("Bold and big");
         // The second word of the last pair is the style id; the table has only 5 and 7.
         put16(s, at - 2, 99);
       },
       "style 99 is not in the style table", nullptr},
      {"bitmap that is not there", 8,
       [](std::string& s) { put32(s, blockat(s, "CARD", 3000) + 0x0C, 4242); },
       "picture BMAP #4242 is not there",
       [](const stack& s) { EXPECT_EQ(s.cards[0].bitmap, 4242); }},
      {"1.x text without its end", 8,
       [](std::string& s) {
         std::size_t c = blockat(s, "CARD", 3002);
         std::size_t end = c + hcfix::get32(s, c);
         // A block's first word is its size, which gives `end`. Overwriting everything from the
         // text up to there leaves no end mark for the text within the card.
         for (std::size_t o = s.find("Third", c) ; o < end; ++o) s[o] = 'x';
       },
       "text entry has no end", nullptr},
      {"cut inside a card", 10, [](std::string& s) { s.resize(blockat(s, "CARD", 3001) + 40); },
       " cut short: 64 bytes declared, 40 present", [](const stack& s) { EXPECT_EQ(s.cards.size(), 2u); }},
  };
  for (const damage& d : cases) {
    SCOPED_TRACE(d.name);
    // Built anew for each case, since `harm` changes the bytes and the cases differ in format.
    std::string bytes = hcfix::buildcontent(stacktest::sampleplan(d.format));
    d.harm(bytes);
    stack s = readstring(bytes);
    ASSERT_TRUE(s.isstack);
    std::string all = problemsof(s);
    // One kind of damage may lead to further problems, so the message only has to be among them.
    EXPECT_NE(all.find(d.want), std::string::npos) << all;
    if (d.check) d.check(s);
  }
}

// Read in place or fed block by block, the same bytes give the same
// verdict: the same problems in the same order and the same card order.
// The stack with its STAK naming a font table that is not there, and
// (`second`) another font table before the TAIL.
std::string othertable(std::string s, bool second) {
  // The word at 0x1B0 of the STAK is the id of the font table. It is used here to find the block,
  // so this must come before the word is overwritten below.
  const std::size_t ftbl = hcfix::findblock(s, "FTBL", hcfix::get32(s, 0x1B0));
  if (second) {
    std::string copy = s.substr(ftbl, hcfix::get32(s, ftbl));
    // Offset 8 of a block is its id, after the size and the type. The copy needs an id of its own,
    // or it would be a second block of the same type and id.
    hcfix::put32(copy, 8, 4242);
    s.insert(hcfix::findblock(s, "TAIL", -1), copy);
    // The stack has grown by one block, so the size recorded in the header is brought up to date.
    hcfix::put32(s, 0x14, static_cast<std::uint32_t>(s.size()));
  }
  hcfix::put32(s, 0x1B0, 777);
  // Comes last, after the header words it covers have been changed.
  hcfix::fixstakchecksum(s);
  return s;
}

// What ended the walk comes first, in the block reader's words.
TEST(Damage, OneVerdictInPlaceAndBlockByBlock) {
  hctest::tempdir dir;
  const std::string whole = hcfix::buildcontent(stacktest::sampleplan(10));
  // 0xC9 is 201. The search hits the type, four bytes into the block, which is why the case below
  // subtracts 4 to reach offset 0x18, the page's first card id; 0x0BB8 there is 3000. The lengths
  // are given because the strings contain zero bytes.
  const std::size_t page201 = whole.find(std::string("PAGE", 4) + std::string("\0\0\0\xC9", 4));
  ASSERT_NE(page201, std::string::npos);
  struct tcase {
    const char* name;
    std::string bytes;
    std::vector<int> cards;
    const char* first;  // the first problem, "" for none
  };
  // Stray bytes are read as a block header as far as they go. In "garbage!" the first four,
  // 0x67617262, make the size 1734439522 and "age!" the type, with nothing left for an id. The cut
  // at 6568 leaves 40 bytes of the card that starts at 6528: that card is still listed, and the
  // one after it is lost.
  const tcase cases[] = {
      {"whole", whole, {3000, 3001, 3002}, ""},
      {"eight stray bytes", whole + "garbage!", {3000, 3001, 3002},
       "age! #0 at 7392: cut short: 1734439522 bytes declared, 8 present"},
      {"three stray bytes", whole + "abc", {3000, 3001, 3002},
       "3 bytes at offset 7392 after the last block belong to no block"},
      {"a zero size appended", whole + std::string(16, '\0'), {3000, 3001, 3002},
       "block size 0 at offset 7392 is below 12; the stack cannot be read past it"},
      // The second page lists the first card again: skipped there, the
      // card it pushed out placed after the listed ones.
      {"a card listed twice", std::string(whole).replace(page201 + 0x18 - 4, 4, std::string("\0\0\x0B\xB8", 4)),
       {3000, 3001, 3002}, "PAGE #201 at "},
      {"cut inside a card", whole.substr(0, 6568), {3000, 3001},
       "CARD #3001 at 6528: cut short: 64 bytes declared, 40 present"},
      // The STAK names a font table that is not there: the only one is
      // read; with a second one there, none.
      {"the only FTBL, not the one named", othertable(whole, false), {3000, 3001, 3002}, "STAK #-1 at 0: names FTBL"},
      {"two FTBLs, neither named", othertable(whole, true), {3000, 3001, 3002}, "STAK #-1 at 0: names FTBL"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    const stack inplace = readstring(c.bytes);
    const stack fed = fedfrom(c.bytes, dir.file("s"));
    ASSERT_TRUE(inplace.isstack);
    // The two routes are compared as whole texts, so a problem that is missing, worded differently
    // or in another place fails the case.
    EXPECT_EQ(problemsof(fed), problemsof(inplace));
    EXPECT_EQ(order(fed), order(inplace));
    EXPECT_EQ(order(inplace), c.cards);
    EXPECT_EQ(fed.fonts.size(), inplace.fonts.size());
    if (c.first[0] == 0) {
      EXPECT_EQ(problemsof(inplace), "");
    } else {
      ASSERT_FALSE(inplace.problems.empty());
      // `rfind` from position 0 can only match at the start, so this asks whether the first
      // problem begins with the expected words.
      EXPECT_EQ(base::problemtext(inplace.problems[0]).rfind(c.first, 0), 0u) << problemsof(inplace);
    }
  }
}

// Every card's and background's picture is there with the layout of the
// stack it is in, its bytes where the data holds them.
TEST(Bitmaps, CarriedWithTheStacksLayout) {
  for (int format : {10, 8}) {
    SCOPED_TRACE(format);
    const std::string bytes = hcfix::buildcontent(stacktest::sampleplan(format));
    const stack s = readstring(bytes);
    for (int id : {5000, 5100}) {
      const long k = s.findbitmap(id);
      // `findbitmap` gives an index, or -1 when the id is not there. It must be checked before the
      // cast, which would turn -1 into a huge index.
      ASSERT_GE(k, 0) << id;
      const bitmap& b = s.bitmaps[static_cast<std::size_t>(k)];
      EXPECT_EQ(b.layout, format <= 8 ? wobalayout::v1 : wobalayout::v2);
      EXPECT_EQ(b.block.size(), b.length);
      // Compares addresses, not contents: the block must be a view of the caller's bytes at the
      // bitmap's offset.
      EXPECT_EQ(static_cast<const void*>(b.block.data()), static_cast<const void*>(bytes.data() + b.offset));
      EXPECT_EQ(bytes.substr(b.offset + 4, 4), "BMAP");
    }
    EXPECT_EQ(s.findbitmap(4242), -1);
    // Fed block by block the bitmaps are known, their bytes not kept.
    hctest::tempdir dir;
    const stack fed = fedfrom(bytes, dir.file("s"));
    ASSERT_EQ(fed.bitmaps.size(), s.bitmaps.size());
    EXPECT_EQ(fed.bitmaps[0].block.size(), 0u);
    EXPECT_EQ(fed.bitmaps[0].length, s.bitmaps[0].length);
  }
}

TEST(Damage, OneXStackNamingAMissingPrintBlockIsNoProblem) {
  // Many 1.x stacks name a PRNT that is not there; HyperCard ignores it.
  hcfix::contentplan p = stacktest::sampleplan(8);
  p.printid = 0;
  std::string bytes = hcfix::buildcontent(p);
  // Header word 0x40 names the PRNT block. The checksum is renewed after the change, so the
  // dangling id is the only thing left that could be reported.
  hcfix::put32(bytes, 0x40, 4711);
  hcfix::fixstakchecksum(bytes);
  EXPECT_EQ(problemsof(readstring(bytes)), "");
  // In a 2.x stack it is damage.
  p.format = 10;
  bytes = hcfix::buildcontent(p);
  hcfix::put32(bytes, 0x40, 4711);
  hcfix::fixstakchecksum(bytes);
  EXPECT_NE(problemsof(readstring(bytes)).find("PRNT #4711 is not there"), std::string::npos);
}

// Input that does not begin with a usable STAK block gives exactly one problem and no attempt to
// read further. The size is judged before the type, so 40 zero bytes fail on size 0 and not on
// their missing type.
TEST(Damage, NotAStackIsOneProblem) {
  std::string stak = hcfix::buildcontent(stacktest::sampleplan(10));
  struct tcase {
    const char* name;
    std::string input;
    const char* want;
  };
  const tcase cases[] = {
      {"empty", "", "not a stack: too short for a block"},
      {"four bytes", "STAK", "not a stack: too short for a block"},
      {"zeros", std::string(40, '\0'),
       "not a stack: block size 0 at offset 0 is below 12; the stack cannot be read past it"},
      {"a BMAP first", std::string(stak).replace(4, 4, "BMAP"),
       "not a stack: the first block is \"BMAP\", not STAK"},
      {"STAK of size 8", std::string(stak).replace(0, 4, std::string("\0\0\0\x08", 4)),
       "not a stack: block size 8 at offset 0 is below 12; the stack cannot be read past it"},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    stack s = readstring(c.input);
    EXPECT_FALSE(s.isstack);
    ASSERT_EQ(s.problems.size(), 1u);
    EXPECT_EQ(s.problems[0].sentence, c.want);
  }
}

TEST(Text, UnmappableBytesGiveOneProblemPerText) {
  stack s = readstring(hcfix::buildcontent(stacktest::sampleplan(10)), {"ASCII"});
  // 0xDB in the shared field, 0x8A and 0xC9 in the TAIL.
  std::size_t n = 0;
  // Adds 1 for each problem that has the message. The TAIL has two bytes that ASCII lacks but
  // counts once, which with the shared field makes 2.
  for (const problem& p : s.problems) n += p.sentence.find("ASCII cannot map") != std::string::npos;
  EXPECT_EQ(n, 2u) << problemsof(s);
  // A byte that cannot be mapped becomes U+FFFD, and the text around it is kept.
  EXPECT_EQ(s.backgrounds[0].parts[1].text->text, "Shared\ntext \xEF\xBF\xBD");
}

TEST(Header, VersionWords) {
  struct tcase {
    std::uint32_t word;
    const char* want;
  };
  // The first byte is the major version and the next two hex digits are the minor and the fix
  // number; a fix number of 0 is not shown, but a minor 0 is. Then 0x80 stands for a final
  // release, 0x60 for b, 0x40 for a and 0x20 for d, followed by that stage's number: 0x02006003
  // gives 2.0b3. The word 0 gives no text at all.
  const tcase cases[] = {{0x02418000, "2.4.1"}, {0x02108000, "2.1"}, {0x02006003, "2.0b3"},
                         {0x01224001, "1.2.2a1"}, {0x02302005, "2.3d5"}, {0, ""}};
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(version{c.word}.str(), c.want);
  }
}

}  // namespace

// A stack fed from a pipe may run past 4 GiB: the blocks there keep their
// offsets. Three FREE blocks of nearly 2 GiB each (the feed does not read a
// FREE block's bytes) carry the rest past the boundary.
TEST(Feed, OffsetsPast4GiB) {
  const std::string bytes = hcfix::buildcontent(stacktest::sampleplan(10));
  blockwalk walk(bytes.data(), bytes.size());
  // The feed needs a real STAK first; the blocks after it can be made up.
  stackblock stak = walk.next();
  ASSERT_EQ(stak.status, blockstatus::whole);
  blockfeed feed;
  feed.add(stak);
  // Makes a block that claims its full size as present although only the 12 header bytes exist.
  // That is enough for a type whose content is not read, or for a size of 12.
  auto fake = [](std::uint64_t offset, const char* type, std::int32_t id, std::int32_t size) {
    stackblock b;
    b.status = blockstatus::whole;
    b.offset = offset;
    b.declared = size;
    b.present = static_cast<std::size_t>(size);
    std::string head;
    base::put32(head, static_cast<std::uint32_t>(size));
    head.append(type, 4);
    base::put32(head, static_cast<std::uint32_t>(id));
    std::memcpy(b.header, head.data(), 12);
    b.data = b.header;
    return b;
  };
  // 16 bytes below 2 GiB, so it still fits the signed 32-bit size. Two such blocks end 32 bytes
  // short of 4 GiB; with the STAK before them, the third already starts beyond it.
  const std::int32_t huge = 0x7FFFFFF0;
  std::uint64_t at = stak.present;
  std::vector<std::uint64_t> frees;
  for (int k = 0; k < 3; ++k) {
    stackblock f = fake(at, "FREE", 0, huge);
    feed.add(f);
    frees.push_back(at);
    at += static_cast<std::uint64_t>(huge);
  }
  ASSERT_GT(at, std::uint64_t(1) << 32);
  // Two blocks with the same type and id, so that the second is reported and its offset appears in
  // a message.
  for (int k = 0; k < 2; ++k) {
    stackblock b = fake(at, "XYZW", 7, 12);
    feed.add(b);
    at += 12;
  }
  // The closing block has no content, only the offset where the data stops. In `fedfrom` the block
  // that ends the loop plays this part.
  stackblock end;
  end.offset = at;
  feed.add(end);
  const stack s = feed.finish();
  ASSERT_EQ(s.free_blocks.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(s.free_blocks[k].offset, frees[k]);
    EXPECT_EQ(s.free_blocks[k].size, static_cast<std::uint32_t>(huge));
  }
  // `at` is now past both blocks, so the second one started 12 bytes earlier. An offset cut to 32
  // bits anywhere on the way would print a different number.
  EXPECT_NE(problemsof(s).find("XYZW #7 at " + std::to_string(at - 12) +
                               ": a second block of this type and id"),
            std::string::npos)
      << problemsof(s);
}
