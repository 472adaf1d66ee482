#include "render/strikes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "render/parts.h"

namespace {

using render::fieldlook;

struct fieldcase {
  render::box r;
  const char* font;
  int size;
  std::uint8_t style;
  const char* text;
};

// A card of fields in several faces, sizes, styles and slants, text with
// MacRoman letters beyond ASCII, and a button.
const fieldcase fixture[] = {
    {{10, 10, 60, 250}, "Geneva", 9, 0, "Geneva nine: the quick brown fox"},
    {{10, 260, 60, 500}, "Times", 12, render::stylebold, "Times bold, caf\u00e9 na\u00efve"},
    {{70, 10, 130, 250}, "Courier", 10, render::styleitalic, "Courier italic 10"},
    {{70, 260, 130, 500}, "New York", 14, render::styleoutline | render::styleshadow, "Outlined"},
    {{140, 10, 200, 250}, "Helvetica", 18, render::styleunderline, "Helvetica 18 \u00c5ngstr\u00f6m"},
    {{140, 260, 200, 500}, "Chicago", 12, render::styleitalic | render::stylebold, "Chicago"},
    {{210, 10, 280, 500}, "Palatino", 0, render::stylecondense, "Default size, condensed \u2122"},
};

std::vector<unsigned char> drawcard(render::fonts& f, const char* extra = nullptr) {
  picture p(512, 342, 1, false);
  render::pen pen(p, {0, 0, 342, 512});
  for (const fieldcase& c : fixture) {
    fieldlook fl;
    fl.r = c.r;
    fl.style = 2;  // rectangle
    fl.text.text = extra ? extra : c.text;
    fl.text.base = {c.font, c.size, c.style};
    render::drawfield(pen, f, fl);
  }
  render::buttonlook b;
  b.r = {300, 200, 330, 320};
  b.style = 7;
  b.name = "OK";
  b.look = {"Chicago", 12, 0};
  render::drawbutton(pen, f, b);
  std::vector<unsigned char> px;
  for (int y = 0; y < p.gheight(); ++y) {
    for (int x = 0; x < p.gwidth(); ++x) px.push_back(p.getpixel(x, y) ? 1 : 0);
  }
  return px;
}

std::shared_ptr<const render::strikeset> readback(const std::string& bytes) {
  base::problem why;
  auto s = render::readstrikes(base::bytes(bytes), why);
  EXPECT_TRUE(s) << base::problemtext(why);
  return s;
}

class Strikes : public ::testing::Test {
 protected:
  void SetUp() override {
    recorded = std::make_shared<render::strikeset>();
    native.record(recorded);
    drawn = drawcard(native);
    render::completestrikes(native, *recorded);
    file = render::writestrikes(*recorded);
  }
  render::fonts native;
  std::shared_ptr<render::strikeset> recorded;
  std::vector<unsigned char> drawn;
  std::string file;
};

TEST_F(Strikes, ReadBackStrikesDrawTheSamePixels) {
  auto strikes = readback(file);
  ASSERT_TRUE(strikes);
  // Every face the card used is there, slanted ones apart.
  EXPECT_EQ(strikes->strikes().size(), recorded->strikes().size());
  EXPECT_TRUE(strikes->strikes().count({"geneva", 9, false}));
  EXPECT_TRUE(strikes->strikes().count({"courier", 10, true}));
  EXPECT_TRUE(strikes->strikes().count({"palatino", render::defaultsize, false}));
  EXPECT_EQ(render::writestrikes(*strikes), file);

  // What the strikes do not answer goes to the faces and is recorded: a
  // page, with no faces, would have drawn nothing of it.
  render::fonts page;
  page.usestrikes(strikes);
  auto missed = std::make_shared<render::strikeset>();
  page.record(missed);
  EXPECT_EQ(drawcard(page), drawn);
  EXPECT_TRUE(missed->empty());
  int ink = 0;
  for (unsigned char b : drawn) ink += b;
  EXPECT_GT(ink, 2000);  // the text was drawn, not only the frames

  // Answers come from the strikes, not from the faces: the very glyphs
  // read back, and names compared without case.
  const render::glyph* want = nullptr;
  ASSERT_TRUE(strikes->findglyph("Times", 12, false, U'\u00fc', want));
  EXPECT_EQ(page.get("TIMES", 12, false, U'\u00fc'), want);
  EXPECT_EQ(page.measure("geneva", 9).height(), native.measure("Geneva", 9).height());

  // Text a script puts later, in the whole MacRoman repertoire, draws as
  // the faces would have drawn it.
  const char* later = "\u00c7a \u00e9t\u00e9 \u00df\u00f8\u00e6 \u03c0 \u2202 \u00ff \u2030 {|}~";
  render::fonts again;
  EXPECT_EQ(drawcard(page, later), drawcard(again, later));
  EXPECT_TRUE(missed->empty());
}

TEST_F(Strikes, EveryCutOrDamageIsRefused) {
  // Each strike and glyph count is exact, so no prefix is a strike file.
  render::strikeset small;
  render::glyph g;
  g.advance = 7;
  g.width = 3;
  g.rows = 5;
  g.ink.assign(15, 1);
  small.addmetrics("Geneva", 9, {9, 2, 1});
  small.addglyph("Geneva", 9, false, U'A', &g);
  small.addglyph("Geneva", 9, false, U'B', nullptr);
  const std::string whole = render::writestrikes(small);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    base::problem why;
    EXPECT_FALSE(render::readstrikes(base::bytes(whole.data(), n), why)) << n;
    EXPECT_FALSE(why.ok()) << n;
  }
  auto back = readback(whole);
  ASSERT_TRUE(back);
  const render::glyph* a = nullptr;
  ASSERT_TRUE(back->findglyph("geneva", 9, false, U'A', a));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ink, g.ink);
  const render::glyph* b = &g;
  ASSERT_TRUE(back->findglyph("geneva", 9, false, U'B', b));
  EXPECT_EQ(b, nullptr);

  auto poke = [&](std::size_t at, std::string with) {
    std::string s = whole;
    s.replace(at, with.size(), with);
    return s;
  };
  // Offsets: header 10; name 1+6; size (at 17), flags (19), metrics, glyph
  // count (26); glyph A at 30: character, flag (34), advance, left, top,
  // width (41), rows.
  struct {
    const char* name;
    std::string bytes;
    base::problemkind kind;
  } cases[] = {
      {"magic", poke(0, "HCSX"), base::problemkind::malformed},
      {"version", poke(4, std::string("\0\2", 2)), base::problemkind::unsupported},
      {"strike count", poke(6, "\x7f\xff\xff\xff"), base::problemkind::cutshort},
      {"size", poke(17, std::string("\0\0", 2)), base::problemkind::malformed},
      {"flags", poke(19, "\x09"), base::problemkind::malformed},
      {"glyph count", poke(26, std::string("\0\x10\0\0", 4)), base::problemkind::cutshort},
      {"glyph flag", poke(34, "\x02"), base::problemkind::malformed},
      {"glyph width", poke(41, "\x7f\x00"), base::problemkind::malformed},
      {"order", poke(30, std::string("\0\0\0\x43", 4)), base::problemkind::malformed},
      {"trailing", whole + "x", base::problemkind::trailing},
      {"twice", [&] {
         std::string s = whole;
         s[9] = 2;
         return s + whole.substr(10);
       }(), base::problemkind::malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    base::problem why;
    EXPECT_FALSE(render::readstrikes(base::bytes(c.bytes), why));
    EXPECT_EQ(why.kind, c.kind) << base::problemtext(why);
  }
}

}  // namespace
