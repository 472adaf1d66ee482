// stack2png --resources: icons and bitmap fonts the stack's own fork lacks,
// found in the forks named after it, in the order given; the stack's own
// resource of an id wins over theirs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "picture/tests/png_readback.h"
#include "render/icons.h"
#include "resource/tests/fontswriter.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"
#include "testing/wrapwriters.h"

namespace pngresourcestest {

// An icon whose every row differs; `seed` makes another.
std::string icon(unsigned seed) {
  std::string bits(128, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i)
    bits[i] = static_cast<char>((i * 37 + (i >> 2) * 11 + seed * 101) ^ 0x5A);
  return bits;
}

// Pixels of the 32 x 32 square at (left, top) that differ from `bits`.
int wrongpixels(const pngcheck::image& im, const std::string& bits, int left, int top) {
  int wrong = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool ink = (static_cast<unsigned char>(bits[static_cast<std::size_t>(y * 4 + x / 8)]) >>
                        (7 - x % 8)) & 1;
      wrong += im.black(left + x, top + y) != ink;
    }
  }
  return wrong;
}

hcfix::cpart button(int id, int left, int iconid) {
  hcfix::cpart p;
  p.id = id;
  p.type = 1;
  p.top = 10;
  p.left = left;
  p.bottom = 50;
  p.right = left + 50;
  p.icon = static_cast<std::int16_t>(iconid);
  p.flags2 = 0;  // transparent, no name shown
  return p;
}

// A 200 x 100 card: buttons with icons 128 and 200 and a transparent field
// in font 300 ("Tiny") at 9, holding "AC".
std::string buildstack() {
  hcfix::contentplan plan;
  plan.cardwidth = 200;
  plan.cardheight = 100;
  plan.fonts = {{3, "Geneva"}, {300, "Tiny"}};
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::ccard c;
  c.id = 3000;
  c.background = 2000;
  hcfix::cpart field;
  field.id = 3;
  field.type = 2;
  field.top = 60;
  field.left = 20;
  field.bottom = 90;
  field.right = 120;
  field.font = 300;
  field.size = 9;
  field.lineheight = 5;
  c.parts = {button(1, 10, 128), button(2, 100, 200), field};
  c.texts = {{-3, "AC", false, {}}};
  plan.cards = {c};
  plan.backgrounds = {bg};
  return hcfix::buildcontent(plan);
}

// The field's first four rows of text, as '#' and '.'.
std::vector<std::string> fieldink(const pngcheck::image& im) {
  std::vector<std::string> got;
  for (int y = 62; y < 66; ++y) {
    std::string row;
    for (int x = 24; x < 29; ++x) row += im.black(x, y) ? '#' : '.';
    got.push_back(row);
  }
  return got;
}

TEST(Stack2pngResources, IconsAndFontsFromTheNamedForksInOrder) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), buildstack());
  // The stack's own fork has icon 128; the Home fork another 128, icon 200
  // and the font; a later fork a third 200.
  hctest::writeall(dir.file("s.rsrc"), wrapfix::fork({{"ICON", 128, "", icon(1)}}));
  std::vector<wrapfix::res> home = {{"ICON", 128, "", icon(2)}, {"ICON", 200, "", icon(3)}};
  for (wrapfix::res& font : fontfix::tinyfamily()) home.push_back(std::move(font));
  hctest::writeall(dir.file("Home.rsrc"), wrapfix::fork(home));
  ASSERT_EQ(::mkdir(dir.file("more").c_str(), 0777), 0);
  hctest::writeall(dir.file("more/icons"), wrapfix::fork({{"ICON", 200, "", icon(4)}}));
  hctest::writeall(dir.file("more/notes.txt"), "not a fork");
  struct {
    const char* name;
    std::vector<std::string> args;
    std::string icon200;  // "" when it is not drawn
    bool font;
  } cases[] = {
      {"none", {}, "", false},
      {"Home", {"--resources", "Home.rsrc"}, icon(3), true},
      {"Home first", {"--resources", "Home.rsrc", "--resources", "more"}, icon(3), true},
      {"folder first", {"--resources", "more", "--resources", "Home.rsrc"}, icon(4), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"s.stak", std::string("out-") + c.name});
    const hctest::runresult r = hctest::run(STACK2PNG_PATH, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    pngcheck::image im;
    std::string error;
    ASSERT_TRUE(pngcheck::decode(dir.file(std::string("out-") + c.name + "/CARD #3000.png"), im,
                                 error))
        << error;
    // Centred in the 50 x 40 buttons.
    EXPECT_EQ(wrongpixels(im, icon(1), 19, 14), 0);  // the stack's own 128 wins
    if (!c.icon200.empty()) {
      EXPECT_EQ(wrongpixels(im, c.icon200, 109, 14), 0);
    }
    const std::string html =
        hctest::readall(dir.file(std::string("out-") + c.name + "/index.html"));
    EXPECT_EQ(html.find("icon 200 not available") == std::string::npos, !c.icon200.empty());
    const std::vector<std::string> tiny = {".#.##", "#.##.", "#####", "#.#.."};
    EXPECT_EQ(fieldink(im) == tiny, c.font);
  }
}

TEST(Stack2pngResources, AFileWithNoForkIsRefusedBeforeAnythingIsWritten) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), buildstack());
  hctest::writeall(dir.file("notes.txt"), "not a fork");
  ASSERT_EQ(::mkdir(dir.file("empty").c_str(), 0777), 0);
  struct {
    const char* file;
    std::string reason;
  } cases[] = {
      {"missing", "No such file or directory"},
      {"notes.txt", "holds no resource fork"},
      {"empty", "holds no resource fork (a folder: nor does any file in it)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const hctest::runresult r =
        hctest::run(STACK2PNG_PATH, {"--resources", c.file, "s.stak", "out"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("stack2png: ") + c.file + ": " + c.reason + "\n");
    EXPECT_FALSE(hctest::exists(dir.file("out")));
  }
}

}  // namespace pngresourcestest
