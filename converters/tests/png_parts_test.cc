// stack2png with buttons and fields: drawn where the stack puts them, in
// HyperCard's order, hidden parts left out, and --no-parts as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "picture/tests/png_readback.h"
#include "render/card.h"
#include "stack/stack.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"

namespace pngpartstest {

// STACK2PNG_PATH comes from outside this file, so the build has to define it. The tests run that
// program as a separate process in a temporary directory and judge it by its exit status, the PNGs
// it writes and its index page.
const std::string stack2png = STACK2PNG_PATH;

// The order is top, left, bottom, right, and the brace initialisers below depend on it. Bottom and
// right are exclusive, as ink() and inany() both count them: left 4 and right 120 cover columns 4
// to 119.
struct area {
  const char* name;
  int top, left, bottom, right;
};

// Type 1 is a button and type 2 a field. The name comes from the area, so a failure trace and the
// part drawn carry the same word. Later changes to flags2 use |= so that a button keeps the 0x80
// set here.
hcfix::cpart part(int id, int type, int style, const area& a) {
  hcfix::cpart p;
  p.id = id;
  p.type = type;
  p.style = static_cast<std::uint8_t>(style);
  p.name = a.name;
  p.top = a.top;
  p.left = a.left;
  p.bottom = a.bottom;
  p.right = a.right;
  p.flags2 = type == 1 ? 0x80 : 0;  // buttons show their names
  return p;
}

// A 240 x 160 stack without pictures: one background with a shared field, a
// per-card field, a hidden button and a button with an icon; two cards, each
// with its own field and hidden field, the first with a hilited check box.
constexpr area bgshared{"shared", 4, 4, 30, 120};
// None of these rectangles overlap, so ink counted in one belongs to that part alone. A rectangle
// moved over another would make the counts below ambiguous.
constexpr area bgpercard{"percard", 34, 4, 60, 120};
constexpr area bghidden{"hidden", 4, 130, 30, 230};
constexpr area bgicon{"icon", 34, 130, 60, 230};
constexpr area cdfield{"own", 70, 4, 100, 230};
constexpr area cdhidden{"hiddenfield", 104, 4, 130, 120};
constexpr area cdcheck{"Check", 104, 130, 124, 230};

std::string buildstack() {
  hcfix::contentplan p;
  p.cardwidth = 240;
  p.cardheight = 160;
  p.fonts = {{3, "Geneva"}};
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::cpart shared = part(1, 2, 2, bgshared);
  // 0x08 makes the field's text shared: it is stored once, in bg.texts under id 1. The next field
  // lacks the bit, so each card brings its own text for it.
  shared.flags1 = 0x08;
  hcfix::cpart percard = part(2, 2, 2, bgpercard);
  hcfix::cpart hidden = part(3, 1, 2, bghidden);
  // In flags1, 0x80 hides a part; the card's hidden field uses the same bit.
  hidden.flags1 = 0x80;
  hcfix::cpart icon = part(4, 1, 0, bgicon);
  // No resource fork is written beside this stack, so icon 1000 can't be found and the index page
  // has to report it.
  icon.icon = 1000;
  bg.parts = {shared, percard, hidden, icon};
  bg.texts = {{1, "Shared words", false, {}}};
  for (int k = 0; k < 2; ++k) {
    hcfix::ccard c;
    c.id = 3000 + k;
    c.background = 2000;
    hcfix::cpart own = part(1, 2, 0, cdfield);
    hcfix::cpart hid = part(2, 2, 1, cdhidden);
    hid.flags1 = 0x80;
    c.parts = {own, hid};
    // The sign of the id picks the layer: 2 is the background's field 2, while -1 and -2 are the
    // card's own parts 1 and 2. Both layers number their parts from 1, so a wrong sign would give
    // the text to another part.
    c.texts = {{2, k == 0 ? "first card's words" : "second card's", false, {}},
               {-1, "Card text\rover lines", false, {}},
               {-2, "never shown", false, {}}};
    if (k == 0) {
      hcfix::cpart check = part(3, 1, 5, cdcheck);
      check.flags2 |= 0x40;  // hilite
      c.parts.push_back(check);
    }
    p.cards.push_back(c);
  }
  p.backgrounds = {bg};
  return hcfix::buildcontent(p);
}

// Counts black pixels in the part of the area that lies on the image. The limits are clamped, so
// an area partly off the card is fine, and one wholly outside or empty gives 0.
int ink(const pngcheck::image& im, const area& a) {
  int n = 0;
  for (int y = std::max(0, a.top); y < std::min(im.height, a.bottom); ++y) {
    for (int x = std::max(0, a.left); x < std::min(im.width, a.right); ++x) {
      n += im.black(x, y) ? 1 : 0;
    }
  }
  return n;
}

bool inany(int x, int y, const std::vector<area>& areas) {
  for (const area& a : areas) {
    if (x >= a.left && x < a.right && y >= a.top && y < a.bottom) return true;
  }
  return false;
}

TEST(Stack2pngParts, DrawsVisiblePartsOnlyAndNothingElse) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), buildstack());
  hctest::runresult r = hctest::run(stack2png, {"s.stak", "parts"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  hctest::runresult bare = hctest::run(stack2png, {"--no-parts", "s.stak", "bare"}, dir.path());
  ASSERT_EQ(bare.status, 0) << bare.err;

  // The hidden button and hidden field are left out on purpose: any ink in their rectangles then
  // counts as stray. The second card has no check box, so that rectangle must be blank there too.
  const std::vector<area> visible[2] = {{bgshared, bgpercard, bgicon, cdfield, cdcheck},
                                        {bgshared, bgpercard, bgicon, cdfield}};
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const std::string card = "/CARD #" + std::to_string(3000 + k) + ".png";
    pngcheck::image im, plain;
    std::string error;
    ASSERT_TRUE(pngcheck::decode(dir.file("parts" + card), im, error)) << error;
    ASSERT_TRUE(pngcheck::decode(dir.file("bare" + card), plain, error)) << error;
    ASSERT_EQ(im.width, 240);
    ASSERT_EQ(im.height, 160);
    // Without parts the card is its (empty) pictures: white.
    EXPECT_EQ(ink(plain, {"all", 0, 0, 160, 240}), 0);
    // Every visible part has ink (frames, names, text); the text fields
    // more than a frame alone; nothing outside them.
    for (const area& a : visible[k]) {
      SCOPED_TRACE(a.name);
      EXPECT_GT(ink(im, a), 20);
    }
    // Pixels of a one-pixel frame, less the four corners counted twice: 2 * 116 + 2 * 26 - 4 =
    // 280. More ink than that means there is text as well. The per-card field has the same size,
    // so the number serves both.
    const int frame = 2 * (bgshared.right - bgshared.left) + 2 * (bgshared.bottom - bgshared.top) - 4;
    EXPECT_GT(ink(im, bgshared), frame);
    EXPECT_GT(ink(im, bgpercard), frame);
    int stray = 0;
    for (int y = 0; y < im.height; ++y) {
      for (int x = 0; x < im.width; ++x) stray += im.black(x, y) && !inany(x, y, visible[k]);
    }
    EXPECT_EQ(stray, 0);
    if (k == 1) {
      EXPECT_EQ(ink(im, cdcheck), 0);
    }
  }
  // Each card shows its own text for the per-card background field.
  pngcheck::image a, b;
  std::string error;
  ASSERT_TRUE(pngcheck::decode(dir.file("parts/CARD #3000.png"), a, error));
  ASSERT_TRUE(pngcheck::decode(dir.file("parts/CARD #3001.png"), b, error));
  // This compares amounts of ink, not shapes, so the two cards' texts must differ in how many
  // pixels they blacken; new texts of about equal weight could make it fail.
  EXPECT_NE(ink(a, bgpercard), ink(b, bgpercard));
  EXPECT_EQ(ink(a, bgshared), ink(b, bgshared));

  const std::string html = hctest::readall(dir.file("parts/index.html"));
  EXPECT_NE(html.find("background button id 4: icon 1000 not available"), std::string::npos);
  EXPECT_NE(hctest::readall(dir.file("bare/index.html")).find("buttons, fields and text are not"),
            std::string::npos);
}

TEST(Stack2pngParts, SameBytesEveryRun) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), buildstack());
  ASSERT_EQ(hctest::run(stack2png, {"s.stak", "one"}, dir.path()).status, 0);
  ASSERT_EQ(hctest::run(stack2png, {"s.stak", "two"}, dir.path()).status, 0);
  const std::vector<std::string> files = hctest::listdir(dir.file("one"));
  // Without this, an empty output directory would pass, as the loop would have nothing to compare.
  ASSERT_FALSE(files.empty());
  // The loop below walks only the first run's files; comparing the lists catches a file that only
  // the second run wrote.
  EXPECT_EQ(files, hctest::listdir(dir.file("two")));
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    EXPECT_EQ(hctest::readall(dir.file("one/" + f)), hctest::readall(dir.file("two/" + f)));
  }
}


// Every button style and every field style with every text style, wrapped
// and not: each part inks its own rectangle and nothing outside it.
TEST(Stack2pngParts, EveryStyleInksOnlyItsRect) {
  hcfix::contentplan p;
  p.cardwidth = 512;
  p.cardheight = 342;
  p.fonts = {{3, "Geneva"}, {4, "Times"}, {5, "Monaco"}, {6, "Unknown Face"}};
  // One STBL style per text style bit, in Times 14.
  for (int bit = 0; bit < 7; ++bit) {
    // The style bit sits in the high byte, from 0x0100 for bit 0 to 0x4000 for bit 6, which still
    // fits a positive int16. The style ids are 1 to 7, and the text runs below refer to them.
    p.styles.push_back({bit + 1, 4, static_cast<std::int16_t>((1 << bit) << 8), 14});
  }
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::ccard c;
  c.id = 3000;
  c.background = 2000;
  std::vector<area> rects;
  const int buttonstyles[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11};
  int id = 1;
  for (std::size_t k = 0; k < std::size(buttonstyles); ++k) {
    // Rows are 30 apart and buttons 26 high, which leaves four blank rows where stray ink would
    // show. The eleventh button ends at 4 + 300 + 26 = 330, inside the card's 342.
    const int top = 4 + static_cast<int>(k) * 30;
    hcfix::cpart b = part(id++, 1, buttonstyles[k], {"Button", top, 4, top + 26, 150});
    b.titlewidth = 50;
    b.icon = buttonstyles[k] == 11 ? 1 : 0;  // a popup's selected line
    b.flags2 |= k % 2 ? 0x40 : 0;           // every other one hilited
    c.parts.push_back(b);
    // A popup takes its items from its text, one to a line, so it needs a content entry under its
    // negated id.
    if (buttonstyles[k] == 11) c.texts.push_back({static_cast<std::int16_t>(-b.id), "One\rTwo", false, {}});
    rects.push_back({"button", top, 4, top + 26, 150});
  }
  const int fieldstyles[] = {0, 1, 2, 4, 7};
  for (std::size_t k = 0; k < std::size(fieldstyles); ++k) {
    for (int wrap = 0; wrap < 2; ++wrap) {
      const int top = 4 + static_cast<int>(k) * 66;
      // The unwrapped and wrapped columns start at 160 and 336. Fields are 170 wide, so they end
      // at 330 and 506, clear of the buttons, of each other and of the card's edge at 512.
      const int left = 160 + wrap * 176;
      hcfix::cpart f = part(id++, 2, fieldstyles[k], {"field", top, left, top + 62, left + 170});
      f.flags1 = wrap ? 0x04 : 0x24;  // wrapped, or dontWrap; variable line height
      // Gives fonts 3, 4, 5, 6 and 3 again over the five styles, so the fourth style's fields name
      // the font "Unknown Face" that the last check looks for on the index page.
      f.font = static_cast<std::int16_t>(3 + k % 4);
      c.parts.push_back(f);
      std::vector<std::pair<std::uint16_t, std::uint16_t>> runs;
      // Each run pairs a start offset with a style id: 0 with 1, 6 with 2, up to 36 with 7. The
      // text's first seven words are cut or padded to six characters to match, so changing their
      // lengths shifts the styles off their words.
      for (int bit = 0; bit < 7; ++bit) runs.push_back({static_cast<std::uint16_t>(bit * 6), bit + 1});
      c.texts.push_back({static_cast<std::int16_t>(-f.id),
                         "bold  italicunder outlinshadowcondenextend and plain words that wrap",
                         true, runs});
      rects.push_back({"field", top, left, top + 62, left + 170});
    }
  }
  p.backgrounds = {bg};
  p.cards = {c};
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), hcfix::buildcontent(p));
  hctest::runresult r = hctest::run(stack2png, {"s.stak", "out"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  pngcheck::image im;
  std::string error;
  ASSERT_TRUE(pngcheck::decode(dir.file("out/CARD #3000.png"), im, error)) << error;
  int stray = 0;
  for (int y = 0; y < im.height; ++y) {
    for (int x = 0; x < im.width; ++x) stray += im.black(x, y) && !inany(x, y, rects);
  }
  EXPECT_EQ(stray, 0);
  for (std::size_t k = 0; k < rects.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_GT(ink(im, rects[k]), 30);
  }
  EXPECT_NE(hctest::readall(dir.file("out/index.html")).find("Unknown Face"), std::string::npos);
}

// Every real stack: with parts drawn, each card equals its pictures-only
// composite outside the rectangles of its visible parts (cards and
// backgrounds that hide their pictures aside), and every visible field that
// shows text has ink inside its rectangle.
class RealStackParts : public ::testing::TestWithParam<std::string> {};

TEST_P(RealStackParts, PartsChangeOnlyTheirRectsAndFieldsShowText) {
  const std::string path = GetParam();
  const std::string bytes = hctest::readall(path);
  // The test reads the stack itself to learn which parts are visible and where, then holds the
  // converter's pictures against that.
  const hcstack::stack st = hcstack::read(base::bytes(bytes.data(), bytes.size()));
  ASSERT_TRUE(st.isstack);
  hctest::tempdir dir;
  ASSERT_EQ(hctest::run(stack2png, {path, dir.file("parts")}, dir.path()).status, 0);
  ASSERT_EQ(hctest::run(stack2png, {"--no-parts", path, dir.file("bare")}, dir.path()).status, 0);
  int fieldschecked = 0;
  for (const hcstack::card& c : st.cards) {
    SCOPED_TRACE("CARD #" + std::to_string(c.id));
    const std::string name = "/CARD #" + std::to_string(c.id) + ".png";
    pngcheck::image im, plain;
    std::string error;
    ASSERT_TRUE(pngcheck::decode(dir.file("parts" + name), im, error)) << error;
    ASSERT_TRUE(pngcheck::decode(dir.file("bare" + name), plain, error)) << error;
    ASSERT_EQ(im.width, plain.width);
    ASSERT_EQ(im.height, plain.height);
    // A negative index means the card's background isn't in the stack; then only the card's own
    // parts are gathered.
    const long g = st.findbackground(c.background);
    const hcstack::background* bg = g < 0 ? nullptr : &st.backgrounds[static_cast<std::size_t>(g)];
    std::vector<area> visible;
    // Adds the layer's visible rectangles to the list and checks its fields' ink on the way. Both
    // layers must be gathered before the comparison below, or a part's own drawing would count as
    // a difference.
    auto gather = [&](const hcstack::layer& l, bool background) {
      for (const hcstack::part& p : l.parts) {
        if (!p.visible) continue;
        visible.push_back({"part", p.r.top, p.r.left, p.r.bottom, p.r.right});
        if (p.type != hcstack::parttype::field) continue;
        const hcstack::content* t = render::showntext(p, background, c);
        // Fields with no text, or only spaces, tabs and line ends, have no ink to expect.
        if (!t || t->text.find_first_not_of(" \n\t") == std::string::npos) continue;
        // Only fields with room for a line inside their margins on the card.
        if (p.r.bottom - p.r.top < 20 || p.r.right - p.r.left < 20 || p.r.top < 0 ||
            p.r.left < 0 || p.r.bottom > im.height || p.r.right > im.width) {
          continue;
        }
        SCOPED_TRACE("field id " + std::to_string(p.id));
        // The rectangle is shrunk by one pixel on each side so that a one-pixel frame can't pass
        // for text. Ink from another part lying over the field does count.
        EXPECT_GT(ink(im, {"field", p.r.top + 1, p.r.left + 1, p.r.bottom - 1, p.r.right - 1}), 0);
        ++fieldschecked;
      }
    };
    if (bg) gather(*bg, true);
    gather(c, false);
    // Skips only the comparison with the bare card; the field checks in gather() have already run
    // for this card.
    if (c.hide_picture || (bg && bg->hide_picture)) continue;
    int differ = 0;
    for (int y = 0; y < im.height; ++y) {
      for (int x = 0; x < im.width; ++x) {
        differ += im.black(x, y) != plain.black(x, y) && !inany(x, y, visible);
      }
    }
    EXPECT_EQ(differ, 0);
  }
  // The count goes into the test report and isn't asserted, so a stack without suitable fields
  // still passes.
  RecordProperty("fields_checked", fieldschecked);
}

// GoogleTest accepts only letters, digits and underscores in these names, and they must be unique:
// "a b.stak" and "a-b.stak" would both become "a_b_stak" and clash. A path without a slash is used
// whole, since npos + 1 is 0.
std::string stackname(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.find_last_of('/') + 1);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Stacks, RealStackParts, testing::ValuesIn(hctest::realstacks()),
                         stackname);
// With no real stacks the list is empty, and GoogleTest would otherwise report the suite without
// instances as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealStackParts);

}  // namespace pngpartstest
