// Button icons from the stack's own resource fork in stack2png's cards:
// found wherever the fork is kept, drawn pixel-exact where the button puts
// them, inverted by hilite, and still listed when the fork lacks them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "picture/tests/png_readback.h"
#include "render/icons.h"
#include "resource/icons.h"
#include "resource/input.h"
#include "testing/wrapwriters.h"
#include "stack/stack.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"

namespace pngiconstest {

const std::string stack2png = STACK2PNG_PATH;

// An icon no symmetry or shift could pass for: every row differs.
render::iconimage testicon() {
  render::iconimage bits;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    bits[i] = static_cast<std::uint8_t>((i * 37 + (i >> 2) * 11) ^ 0x5A);
  }
  return bits;
}

bool iconpixel(const render::iconimage& icon, int x, int y) {
  return (icon[static_cast<std::size_t>(y * 4 + x / 8)] >> (7 - x % 8)) & 1;
}

// Pixels of the 32 x 32 square at (left, top) that differ from `icon`
// (inverted when `hilite`).
int wrongpixels(const pngcheck::image& im, const render::iconimage& icon, int left, int top,
                bool hilite) {
  int wrong = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      wrong += im.black(left + x, top + y) != (iconpixel(icon, x, y) != hilite);
    }
  }
  return wrong;
}

hcfix::cpart button(int id, int style, int top, int left, int icon, bool hilite) {
  hcfix::cpart p;
  p.id = id;
  p.type = 1;
  p.style = static_cast<std::uint8_t>(style);
  p.top = top;
  p.left = left;
  p.bottom = top + 40;
  p.right = left + 50;
  p.icon = static_cast<std::int16_t>(icon);
  p.flags2 = hilite ? 0x40 : 0;  // no name shown
  return p;
}

// One 240 x 160 card with three nameless buttons: a transparent one with
// icon 128, a hilited rectangle with icon 128 and one with icon 999, which
// no fork here holds.
std::string buildstack() {
  hcfix::contentplan p;
  p.cardwidth = 240;
  p.cardheight = 160;
  p.fonts = {{3, "Geneva"}};  // the buttons' font
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::ccard c;
  c.id = 3000;
  c.background = 2000;
  c.parts = {button(1, 0, 20, 20, 128, false), button(2, 2, 20, 100, 128, true),
             button(3, 0, 90, 20, 999, false)};
  p.cards = {c};
  p.backgrounds = {bg};
  return hcfix::buildcontent(p);
}

std::string testfork() {
  const render::iconimage icon = testicon();
  return wrapfix::fork({{"ICON", 128, "", std::string(icon.begin(), icon.end())},
                        {"ICON", 999, "short", std::string(100, '\xFF')}});  // too short: unusable
}

TEST(Stack2pngIcons, DrawsTheForksIconsWhereverTheForkIsKept) {
  const std::string stack = buildstack();
  const std::string fork = testfork();
  struct {
    const char* name;
    std::string file;  // written as the input
    std::string beside;  // "NAME.rsrc" beside it, when not empty
    std::vector<std::string> options;
    bool drawn;
  } cases[] = {
      {"no fork", stack, "", {}, false},
      {"beside", stack, fork, {}, true},
      {"named", stack, "", {"--rsrc", "other.res"}, true},
      {"MacBinary", wrapfix::macbinary("s.stak", stack, fork, 2), "", {}, true},
  };
  const render::iconimage icon = testicon();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file("s.stak"), c.file);
    hctest::writeall(dir.file("other.res"), fork);
    if (!c.beside.empty()) hctest::writeall(dir.file("s.rsrc"), c.beside);
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"s.stak", "out"});
    const hctest::runresult r = hctest::run(stack2png, args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    pngcheck::image im;
    std::string error;
    ASSERT_TRUE(pngcheck::decode(dir.file("out/CARD #3000.png"), im, error)) << error;
    // Centred in the 50 x 40 buttons: (50 - 32) / 2 across, (40 - 32) / 2 down.
    if (c.drawn) {
      EXPECT_EQ(wrongpixels(im, icon, 29, 24, false), 0);
      EXPECT_EQ(wrongpixels(im, icon, 109, 24, true), 0);
    } else {
      // The stand-in: a dotted square, its corner and centre black.
      EXPECT_TRUE(im.black(29, 24));
      EXPECT_FALSE(im.black(30, 24));
      EXPECT_TRUE(im.black(29 + 16, 24 + 16));
    }
    // Icon 999 (too short to be one) is the stand-in too.
    EXPECT_TRUE(im.black(29, 94));
    EXPECT_TRUE(im.black(29 + 16, 94 + 16));
    const std::string html = hctest::readall(dir.file("out/index.html"));
    EXPECT_NE(html.find("button id 3: icon 999 not available"), std::string::npos);
    // The list comes after the cards, not before them.
    EXPECT_GT(html.find("<h2>Icons not drawn"), html.rfind("CARD%20%233000.png"));
    EXPECT_EQ(html.find("icon 128 not available") == std::string::npos, c.drawn);
  }
}

// The real stacks with a resource fork beside them: every button whose icon
// the fork holds shows it pixel-exact inside the button, centred across it
// (a shown name moves it up, so it is looked for down the button).
TEST(Stack2pngIcons, RealStacksShowTheirOwnIcons) {
  const std::string shared = hctest::sharedstacks();
  if (shared.empty()) GTEST_SKIP() << "no real stacks configured";
  int checked = 0;
  for (const std::string& name : hctest::listdir(shared)) {
    if (name.size() < 6 || name.substr(name.size() - 5) != ".rsrc") continue;
    const std::string path = shared + "/" + name.substr(0, name.size() - 5) + ".stak";
    if (!hctest::exists(path)) continue;
    SCOPED_TRACE(path);
    const resource::opened in = resource::openstack(path);
    ASSERT_TRUE(in.hasdata && in.hasrsrc);
    const hcstack::stack st = hcstack::read(base::bytes(in.data));
    const render::iconset icons = resource::buttonicons(base::bytes(in.rsrc));
    hctest::tempdir dir;
    const hctest::runresult r = hctest::run(stack2png, {path, "out"}, dir.path());
    ASSERT_LE(r.status, 1) << r.err;
    for (const hcstack::card& c : st.cards) {
      const std::string png = dir.file("out/CARD #" + std::to_string(c.id) + ".png");
      if (!hctest::exists(png)) continue;
      pngcheck::image im;
      std::string error;
      ASSERT_TRUE(pngcheck::decode(png, im, error)) << error;
      // The card's own buttons: nothing but later parts is drawn over them.
      for (std::size_t k = 0; k < c.parts.size(); ++k) {
        const hcstack::part& b = c.parts[k];
        if (!b.visible || b.type != hcstack::parttype::button || b.style == 11) continue;
        const auto found = icons.find(b.icon);
        if (found == icons.end()) continue;
        bool covered = false;
        for (std::size_t j = k + 1; j < c.parts.size(); ++j) {
          const hcstack::rect& o = c.parts[j].r;
          covered |= c.parts[j].visible && o.left < b.r.right && b.r.left < o.right &&
                     o.top < b.r.bottom && b.r.top < o.bottom;
        }
        if (covered) continue;
        SCOPED_TRACE("card " + std::to_string(c.id) + " button " + std::to_string(b.id));
        const int left = b.r.left + (b.r.right - b.r.left - 32) / 2;
        // Over the card's edges or more than half outside the button, a
        // match would say little.
        const render::box clip{std::max(b.r.top, 0), std::max(b.r.left, 0),
                               std::min(b.r.bottom, im.height), std::min(b.r.right, im.width)};
        if (left < clip.left || left + 32 > clip.right || clip.height() < 16) continue;
        // The name may be drawn over the icon's blank rows: its ink must
        // all be there, its blank mostly.
        bool seen = false;
        for (int top = clip.top - 16; !seen && top + 16 <= clip.bottom; ++top) {
          int inkwrong = 0, blank = 0, blankright = 0;
          for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
              if (!clip.contains(left + x, top + y)) continue;
              const bool ink = iconpixel(found->second, x, y);
              const bool right = im.black(left + x, top + y) == (ink != b.hilite);
              if (ink) {
                inkwrong += !right;
              } else {
                ++blank;
                blankright += right;
              }
            }
          }
          seen = inkwrong == 0 && blankright * 4 >= blank * 3;
        }
        EXPECT_TRUE(seen) << "icon " << b.icon;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace pngiconstest
