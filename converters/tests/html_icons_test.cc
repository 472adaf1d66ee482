// stack2html with the stack's own icons: drawn into the cards' pictures and
// no longer listed as missing; the icons the fork lacks still are.
#include <gtest/gtest.h>

#include <string>

#include "picture/tests/png_readback.h"
#include "render/site.h"
#include "resource/tests/wrapwriters.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"

namespace {

// The program runs as a separate process, from the path the build passes in as a macro.
const std::string stack2html = STACK2HTML_PATH;

// Button 1 asks for icon 128, which the fork holds, and button 2 for 999, which it lacks. The
// lists must then name 999 alone, and the first button's pixels must match the icon's bits.
TEST(Stack2htmlIcons, DrawsTheForksIconsAndListsTheRest) {
  if (pngcheck::findprogram("pngtopam").empty()) GTEST_SKIP() << "pngtopam not installed";
  hcfix::contentplan plan;
  plan.cardwidth = 240;
  plan.cardheight = 160;
  plan.fonts = {{3, "Geneva"}};
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::ccard c;
  c.id = 3000;
  c.background = 2000;
  for (int k = 0; k < 2; ++k) {
    hcfix::cpart b;
    b.id = k + 1;
    b.type = 1;
    b.top = 20;
    b.left = 20 + 100 * k;
    b.bottom = 60;
    b.right = b.left + 50;
    b.icon = static_cast<std::int16_t>(k == 0 ? 128 : 999);
    c.parts.push_back(b);
  }
  plan.cards = {c};
  plan.backgrounds = {bg};
  // Icon 128: a frame one pixel in from the square's edge.
  std::string icon(128, '\0');
  // Each row is 4 bytes, the high bit leftmost. 7F FF FF FE sets pixels 1 to 30, the frame's top
  // and bottom; 40 00 00 02 sets only pixels 1 and 30, its sides. Rows 0 and 31 stay blank.
  for (int y = 1; y < 31; ++y) {
    const bool edge = y == 1 || y == 30;
    icon[static_cast<std::size_t>(y * 4)] = edge ? '\x7F' : '\x40';
    icon[static_cast<std::size_t>(y * 4 + 1)] = edge ? '\xFF' : '\0';
    icon[static_cast<std::size_t>(y * 4 + 2)] = edge ? '\xFF' : '\0';
    icon[static_cast<std::size_t>(y * 4 + 3)] = edge ? '\xFE' : '\x02';
  }
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), hcfix::buildcontent(plan));
  // No argument names the fork: the program has to find s.rsrc beside s.stak by itself.
  hctest::writeall(dir.file("s.rsrc"), wrapfix::fork({{"ICON", 128, "", icon}}));
  const hctest::runresult r = hctest::run(stack2html, {"s.stak", "site"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;

  const std::string index = hctest::readall(dir.file("site/index.html"));
  EXPECT_NE(index.find("button 2: icon 999 not available"), std::string::npos);
  EXPECT_EQ(index.find("icon 128 not available"), std::string::npos);
  const std::string page = hctest::readall(dir.file("site/" + render::pagename(0, 1)));
  EXPECT_EQ(page.find("icon 128 not available"), std::string::npos);
  EXPECT_NE(page.find("icon 999 not available"), std::string::npos);

  pngcheck::image im;
  std::string error;
  ASSERT_TRUE(pngcheck::decode(dir.file("site/" + render::drawnname(0, 1)), im, error)) << error;
  // The square at (29, 24), centred in the 50 x 40 button.
  int wrong = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // Pixel x is bit 7 - x % 8 of byte x / 8 in its row: x = 9 is bit 6 of the second byte.
      const bool ink = (static_cast<unsigned char>(icon[static_cast<std::size_t>(y * 4 + x / 8)]) >>
                        (7 - x % 8)) & 1;
      // 29 is 20 + (50 - 32) / 2 and 24 is 20 + (40 - 32) / 2. Blank pixels are compared too, so
      // stray ink inside the square counts as wrong.
      wrong += im.black(29 + x, 24 + y) != ink;
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
