// Text in the stack's own bitmap font: every pixel as the strike has it,
// for the names and sizes it carries; other sizes keep the free faces.
#include "render/bitmapfont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "render/draw.h"
#include "render/text.h"
#include "resource/tests/fontswriter.h"
#include "testing/wrapwriters.h"

namespace {

std::shared_ptr<const render::bitmapfaces> tinyfaces() {
  fontfix::strikeplan p = fontfix::tiny();
  p.glyphs[0x8E] = {{"#.", "..", "#.", "##"}, 2, 1};  // Mac Roman é
  p.glyphs[0xC6] = {{"#.#", ".#.", "#.#", "..."}, 4, 1};  // U+2206 INCREMENT
  p.glyphs[0xF0] = {{"##", "##", "##", ".."}, 3, 1};  // the Apple logo
  p.glyphs[-1] = {{"#", "#", "#", "#"}, 2, 1};
  const std::string fork = wrapfix::fork(fontfix::tinyfamily(p));
  return render::bitmapfaces::fromfork(base::bytes(fork));
}

// The picture's pixels in the rectangle as rows of '#' and '.'.
std::vector<std::string> pixels(const picture& pict, const render::box& r) {
  std::vector<std::string> out;
  for (int y = r.top; y < r.bottom; ++y) {
    std::string row;
    for (int x = r.left; x < r.right; ++x) row += pict.getpixel(x, y) ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

TEST(BitmapFont, TextIsDrawnPixelExactInTheStacksOwnFont) {
  render::fonts f;
  f.usebitmaps(tinyfaces());
  struct {
    const char* name;
    const char* text;
    std::vector<std::string> want;  // from (10, 20), 10 x 5
  } cases[] = {
      {"kerned pair", "AC", {".#.##.....", "#.##......", "#####.....", "#.#.......", ".........."}},
      {"Mac Roman and missing", "\xC3\xA9Z", {"#.#.......", "..#.......", "#.#.......", "###.......",
                                               ".........."}},
      // Filed under the characters that field text gives for these bytes.
      {"increment", "\xE2\x88\x86", {"#.#.......", ".#........", "#.#.......", "..........",
                                    ".........."}},
      {"Apple logo", "\xEF\xA3\xBF", {"##........", "##........", "##........", "..........",
                                     ".........."}},
      {"two lines", "A\nA", {".#........", "#.#.......", "###.......", "#.#.......", ".........."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture pict(60, 40, 1, false);
    render::pen pen(pict, {0, 0, 40, 60});
    render::styledtext t;
    t.text = c.text;
    t.base = {"tiny", 9, 0};
    render::layoutopts o;
    o.width = 40;
    const render::layout l = render::laytext(f, t, o);
    render::drawtext(pen, f, l, 10, 20);
    EXPECT_EQ(pixels(pict, {20, 10, 25, 20}), c.want);
    // Nothing else: the strike's pixels only (the second line five rows down).
    int ink = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 60; ++x) ink += pict.getpixel(x, y) ? 1 : 0;
    }
    int want = 0;
    for (const std::string& row : c.want) want += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    EXPECT_EQ(ink, std::string(c.name) == "two lines" ? 2 * want : want);
  }
  // Line metrics are the strike's: ascent 3 + descent 1 + leading 1.
  EXPECT_EQ(f.measure("Tiny", 9).height(), 5);
  // Another size of the family is not the strike's.
  EXPECT_NE(f.get("Tiny", 10, false, U'A'), f.get("Tiny", 9, false, U'A'));
}

// Outline and shadow as QuickDraw drew them: the ring (and the shadow, one
// pixel down and right) in black, the glyph's own pixels cleared to white,
// so the text reads on a black picture as well as on a white one.
TEST(BitmapFont, OutlineAndShadowClearTheGlyphToWhite) {
  render::fonts f;
  f.usebitmaps(tinyfaces());
  struct {
    const char* name;
    std::uint8_t style;
    bool onblack;
    std::vector<std::string> want;  // from (9, 19), 7 x 7
  } cases[] = {
      {"outline on white", render::styleoutline, false,
       {".###...", "##.##..", "#.#.#..", "#...#..", "#.#.#..", "#####..", "......."}},
      {"shadow on white", render::styleshadow, false,
       {".###...", "##.##..", "#.#.##.", "#...##.", "#.#.##.", "######.", ".#####."}},
      {"bold outline on white", render::stylebold | render::styleoutline, false,
       {".####..", "##..##.", "#....#.", "#....#.", "#....#.", "######.", "......."}},
      {"outline on black", render::styleoutline, true,
       {"#######", "##.####", "#.#.###", "#...###", "#.#.###", "#######", "#######"}},
      {"bold shadow on black", render::stylebold | render::styleshadow, true,
       {"#######", "##..###", "#....##", "#....##", "#....##", "#######", "#######"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture pict(60, 40, 1, false);
    render::pen pen(pict, {0, 0, 40, 60});
    if (c.onblack) pen.fill(render::box{0, 0, 40, 60}, render::black);
    render::styledtext t;
    t.text = "A";
    t.base = {"tiny", 9, c.style};
    render::layoutopts o;
    o.width = 40;
    const render::layout l = render::laytext(f, t, o);
    render::drawtext(pen, f, l, 10, 20);
    EXPECT_EQ(pixels(pict, {19, 9, 26, 16}), c.want);
    // Outside the glyph's box the picture is as it was.
    int ink = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 60; ++x) ink += pict.getpixel(x, y) ? 1 : 0;
    }
    int want = c.onblack ? 60 * 40 - 49 : 0;
    for (const std::string& row : c.want) want += static_cast<int>(std::count(row.begin(), row.end(), '#'));
    EXPECT_EQ(ink, want);
  }
}

// A strike named at thousands of sizes is decoded once, its face shared by
// the sizes; strikes whose faces would cost more than the fork's stated
// multiple are left out, whatever their number.
TEST(BitmapFont, FacesStayWithinTheirCost) {
  fontfix::strikeplan p;
  p.ascent = 1;
  for (int c = 0; c < 256; ++c) p.glyphs[c] = {{c % 2 ? "#" : "."}, 2, 0};
  const std::string font = fontfix::strike(p);
  std::vector<std::vector<int>> sizes;
  for (int size = 1; size <= 8000; ++size) sizes.push_back({size, 0, 1000});
  const std::string bomb = wrapfix::fork({{"FOND", 300, "Bomb", fontfix::fond(300, sizes)},
                                          {"NFNT", 1000, "", font}});
  const auto shared = render::bitmapfaces::fromfork(base::bytes(bomb));
  const render::bitmapfaces::face* one = shared->find("Bomb", 1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(shared->find("bomb", 700), one);
  EXPECT_EQ(shared->find("bomb", 8000), nullptr);  // past one size for 64 bytes of the fork
  EXPECT_EQ(shared->glyphof(*one, U'A')->ink, std::vector<std::uint8_t>{1});

  // Each of these strikes costs about 22 times its bytes once decoded (256
  // glyphs of one pixel): 100 of them claim more than the budget.
  std::vector<wrapfix::res> many;
  std::vector<std::vector<int>> each;
  for (int k = 0; k < 100; ++k) {
    many.push_back({"NFNT", 1000 + k, "", font});
    each.push_back({k + 1, 0, 1000 + k});
  }
  many.push_back({"FOND", 300, "Many", fontfix::fond(300, each)});
  const std::string fork = wrapfix::fork(many);
  const auto faces = render::bitmapfaces::fromfork(base::bytes(fork));
  const std::size_t cost = render::bitmapfaces::sizecost + 256 * (render::bitmapfaces::glyphcost + 1);
  const std::size_t budget = std::max(render::bitmapfaces::costfloor,
                                      render::bitmapfaces::costratio * fork.size());
  ASSERT_GT(100 * cost, budget);
  std::size_t found = 0;
  for (int size = 1; size <= 100; ++size) found += faces->find("Many", size) != nullptr;
  EXPECT_EQ(found, budget / cost);
  EXPECT_NE(faces->find("Many", 1), nullptr);  // the first ones are kept
}

}  // namespace
