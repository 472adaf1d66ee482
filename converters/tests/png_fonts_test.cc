// stack2png draws a field's text in the stack's own bitmap font when the
// resource fork beside the stack has the field's font at its size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "picture/tests/png_readback.h"
#include "resource/tests/fontswriter.h"
#include "testing/wrapwriters.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"

namespace {

TEST(Stack2pngFonts, FieldTextInTheStacksOwnFont) {
  hcfix::contentplan plan;
  plan.cardwidth = 160;
  plan.cardheight = 100;
  plan.fonts = {{300, "Tiny"}};
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::ccard c;
  c.id = 3000;
  c.background = 2000;
  hcfix::cpart field;
  field.id = 1;
  field.type = 2;
  field.top = 20;
  field.left = 20;
  field.bottom = 60;
  field.right = 120;
  field.font = 300;
  field.size = 9;
  field.lineheight = 5;
  c.parts = {field};
  c.texts = {{-1, "AC", false, {}}};
  plan.cards = {c};
  plan.backgrounds = {bg};

  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), hcfix::buildcontent(plan));
  hctest::writeall(dir.file("s.rsrc"), wrapfix::fork(fontfix::tinyfamily()));
  const hctest::runresult r = hctest::run(STACK2PNG_PATH, {"s.stak", "out"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  pngcheck::image im;
  std::string error;
  ASSERT_TRUE(pngcheck::decode(dir.file("out/CARD #3000.png"), im, error)) << error;
  // The text starts inside the frame and margins: 1 + 3 across, 1 + 1 down.
  const std::vector<std::string> want = {".#.##", "#.##.", "#####", "#.#.."};
  std::vector<std::string> got;
  int ink = 0;
  for (int y = 0; y < im.height; ++y) {
    for (int x = 0; x < im.width; ++x) ink += im.black(x, y) ? 1 : 0;
  }
  for (int y = 22; y < 26; ++y) {
    std::string row;
    for (int x = 24; x < 29; ++x) row += im.black(x, y) ? '#' : '.';
    got.push_back(row);
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(ink, 13);  // the two glyphs and nothing else (a transparent field)
}

}  // namespace
