// A card's page in a real browser (headless Chromium, driven through the
// pages of one stack by web/browser/drive.js) against the card as
// stack2png draws it: a screenshot of the page's card equals the PNG pixel
// for pixel (the page's text lies transparent over the drawn text, so no
// pixel may differ, text edges included), and each line of a field's text
// in the DOM has the text, place and width the renderer gave it. On fixtures
// with every button style with and without icons and fields of every
// alignment, lined and scrolling; and on the first cards of every real
// stack.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "converters/tests/browser.h"
#include "picture/tests/png_readback.h"
#include "render/card.h"
#include "render/fonts.h"
#include "render/site.h"
#include "render/text.h"
#include "stack/stack.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"
#include "testing/wrapwriters.h"

namespace htmlcardpagetest {

using json = nlohmann::json;

const std::string stack2html = STACK2HTML_PATH;
const std::string stack2png = STACK2PNG_PATH;

// One line of a field's text as the browser placed it (from the card's top
// left), or as the renderer did.
struct linebox {
  std::string part;
  int left = 0, top = 0, width = 0, height = 0;
  std::string text;
};

// The card's box in the window and its fields' lines, after page.js ran.
struct pageview {
  int left = -1, top = -1, width = 0, height = 0;
  std::vector<linebox> lines;
};

std::string unpercent(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The boxes of the card and of its fields' lines, one a line (a function
// of no arguments).
const char* const boxesscript =
    "(()=>{const c=document.querySelector('.card>img');"
    "const o=c.getBoundingClientRect();const out=[[o.left,o.top,o.width,o.height]"
    ".map(Math.round).join(' ')];document.querySelectorAll('.field .l').forEach(l=>{"
    "const r=l.getBoundingClientRect();out.push([l.closest('.field').dataset.part,"
    "Math.round(r.left-o.left),Math.round(r.top-o.top),Math.round(r.width),"
    "Math.round(r.height),encodeURIComponent(l.textContent)].join(' '))});"
    "return out.join('\\n');})";

pageview parseview(const std::string& boxes) {
  pageview v;
  std::istringstream lines(boxes);
  std::string line;
  std::getline(lines, line);
  std::istringstream(line) >> v.left >> v.top >> v.width >> v.height;
  while (std::getline(lines, line)) {
    linebox b;
    std::string text;
    std::istringstream(line) >> b.part >> b.left >> b.top >> b.width >> b.height >> text;
    b.text = unpercent(text);
    v.lines.push_back(b);
  }
  return v;
}

class CardPage : public ::testing::Test {
 protected:
  void SetUp() override {
    HC_NEED_CHROMIUM(chromium_);
    HC_NEED_DRIVER();
  }

  // Runs web/browser/drive.js on the site of `pages` with the steps; the
  // results, one for each step.
  json drive(const std::vector<std::string>& pages, const json& steps) {
    hctest::tempdir dir;
    hctest::writeall(dir.file("steps.json"), steps.dump());
    const hctest::runresult r = hctest::run(pngcheck::findprogram("node"),
                                            {browsertest::drivejs(), pages.at(0), dir.file("steps.json")},
                                            dir.path());
    json answer = json::parse(r.out, nullptr, false);
    EXPECT_EQ(r.status, 0) << r.out.substr(0, 2000) << r.err;
    if (answer.is_discarded() || !answer.contains("results") ||
        answer["results"].size() != steps.size()) {
      ADD_FAILURE() << "the driver's answer: " << r.out.substr(0, 2000) << r.err;
      return json::array();
    }
    for (const auto& m : answer.value("errors", json::array())) ADD_FAILURE() << "error: " << m;
    return answer["results"];
  }

  // The pages loaded one after the other in one browser, in a window of
  // windowwidth x windowheight: each card's box and its fields' lines, and
  // a screenshot of the window, pages[i] + ".png". A card that reaches below
  // the window is taken again in a window tall enough.
  std::vector<pageview> views(const std::vector<std::string>& pages) {
    json steps = json::array({{{"viewport", {windowwidth, windowheight}}}});
    for (const std::string& page : pages) {
      steps.push_back({{"load", page}});
      steps.push_back({{"eval", boxesscript + std::string("()")}});
      steps.push_back({{"screenshot", page + ".png"}});
    }
    const json results = drive(pages, steps);
    std::vector<pageview> views(pages.size());
    if (results.empty()) return views;
    json taller = json::array();
    for (std::size_t i = 0; i < pages.size(); ++i) {
      const json& boxes = results[2 + 3 * i];
      EXPECT_TRUE(boxes.is_string()) << pages[i] << ": " << boxes;
      if (boxes.is_string()) views[i] = parseview(boxes.get<std::string>());
      if (const int height = views[i].top + views[i].height + 8; height > windowheight) {
        taller.push_back({{"viewport", {windowwidth, height}}});
        taller.push_back({{"load", pages[i]}});
        taller.push_back({{"screenshot", pages[i] + ".png"}});
      }
    }
    if (!taller.empty()) drive(pages, taller);
    return views;
  }

  // The pixels of the screenshot of `page` where the card is, against the
  // PNG: the number that differ (the first few said in the failure).
  int differing(const pageview& v, const std::string& page, const std::string& png) {
    pngcheck::image want, shot;
    std::string error;
    EXPECT_TRUE(pngcheck::decode(png, want, error)) << error;
    EXPECT_EQ(v.width, want.width);
    EXPECT_EQ(v.height, want.height);
    const std::string file = page + ".png";
    EXPECT_TRUE(pngcheck::decode(file, shot, error)) << error;
    if (const char* keep = std::getenv("HC_KEEP_SCREENSHOT")) {
      hctest::writeall(keep, hctest::readall(file));
    }
    if (shot.width < v.left + want.width || shot.height < v.top + want.height || v.left < 0) {
      ADD_FAILURE() << "the card is not inside the screenshot";
      return -1;
    }
    int wrong = 0;
    std::string where;
    const unsigned half = static_cast<unsigned>(shot.maxval) / 2;
    for (int y = 0; y < want.height; ++y) {
      for (int x = 0; x < want.width; ++x) {
        const bool dark = shot.sample(v.left + x, v.top + y, 0) < half;
        if (dark == want.black(x, y)) continue;
        if (++wrong <= 5) where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
      }
    }
    EXPECT_EQ(wrong, 0) << "first at" << where;
    return wrong;
  }

  static constexpr int windowwidth = 1280, windowheight = 900;
  browsertest::headless chromium_;
};

// ---- fixtures --------------------------------------------------------------

hcfix::cpart button(int id, int style, int icon, bool hilite) {
  hcfix::cpart b;
  b.id = id;
  b.type = 1;
  b.style = static_cast<std::uint8_t>(style);
  b.name = "Knopf " + std::to_string(style);
  b.flags2 = static_cast<std::uint8_t>(0x80 | (hilite ? 0x40 : 0));
  b.icon = static_cast<std::int16_t>(icon);
  b.left = 8 + (style % 4) * 124;
  b.right = b.left + 112;
  b.top = 6 + (style / 4) * 52;
  b.bottom = b.top + 46;
  if (style == 11) b.titlewidth = 44;
  return b;
}

// Text in MacRoman: "müssen", "Mäuse"; paragraphs end in \r.
const char* const words =
    "Info: Es m\x9Fssen 3 M\x8Ause gefunden werden. Eine der beiden M\x8Ause kann nicht "
    "direkt gesehen werden.\rEs muss etwas ge\x9A" "ffnet werden.\r\rMehr sage ich nicht, "
    "auch wenn noch viel Platz w\x8Are: rechts, in der Mitte und unten.";

hcfix::cpart field(int id, int style, int align, int left, std::uint8_t flags1,
                   std::uint8_t flags2) {
  hcfix::cpart f;
  f.id = id;
  f.type = 2;
  f.style = static_cast<std::uint8_t>(style);
  f.align = static_cast<std::int16_t>(align);
  f.left = left;
  f.right = left + 160;
  f.top = 166;
  f.bottom = 336;
  f.flags1 = flags1;
  f.flags2 = flags2;
  return f;
}

// Three cards: every button style without an icon, with one the fork has,
// with one it lacks (some hilited); below them fields aligned left, centre
// and right, lined, shadowed, scrolling, wide-margined, unwrapped, in
// several faces and sizes.
std::string fixture() {
  hcfix::contentplan plan;
  plan.fonts = {{3, "Geneva"}, {4, "Monaco"}, {20, "Times"}, {22, "Courier"}};
  hcfix::clayer bg;
  bg.id = 2000;
  plan.backgrounds = {bg};
  const int icons[3] = {0, 128, 999};
  for (int k = 0; k < 3; ++k) {
    hcfix::ccard c;
    c.id = 3000 + k;
    c.background = 2000;
    for (int style = 0; style < 12; ++style) {
      c.parts.push_back(button(1 + style, style, icons[k], k == 2 && style % 2 == 1));
    }
    c.texts.push_back({-12, "Erste\rZweite\rDritte", false, {}});
    c.parts[11].icon = 2;  // a popup's selected line
    const std::int16_t faces[3] = {3, 20, 22};
    const std::uint16_t sizes[3] = {12, 14, 10};
    // Lined, left; shadowed, centred, its lines as tall as their fonts;
    // scrolling, right.
    std::vector<hcfix::cpart> fields = {
        field(20, k == 1 ? 0 : 2, 0, 8, k == 2 ? 0x20 : 0, 0x40),
        field(21, 4, 1, 176, k == 1 ? 0x04 : 0, k == 2 ? 0x20 : 0),
        field(22, 7, -1, 344, 0, k == 1 ? 0x60 : 0)};
    for (hcfix::cpart& f : fields) {
      f.font = faces[k];
      f.size = sizes[k];
      f.lineheight = static_cast<std::uint16_t>(sizes[k] + 4);
      if (k == 1 && f.id == 21) f.textstyle = 1;  // bold
      c.texts.push_back({static_cast<std::int16_t>(-f.id), words, false, {}});
      c.parts.push_back(f);
    }
    plan.cards.push_back(c);
  }
  return hcfix::buildcontent(plan);
}

// Icon 128: a frame one pixel in from the square's edge, a cross inside.
std::string icon128() {
  std::string icon(128, '\0');
  for (int y = 1; y < 31; ++y) {
    for (int x = 1; x < 31; ++x) {
      if (y == 1 || y == 30 || x == 1 || x == 30 || x == y) {
        icon[static_cast<std::size_t>(y * 4 + x / 8)] |= static_cast<char>(0x80 >> (x % 8));
      }
    }
  }
  return icon;
}

std::string utf8of(const render::layout& l, const render::textline& line) {
  std::string out;
  for (std::size_t i = line.first; i < line.end; ++i) {
    const char32_t c = l.chars[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The lines the renderer lays out for the visible fields of card i.
std::vector<linebox> rendered(const hcstack::stack& st, std::size_t i) {
  render::fonts f;
  std::vector<linebox> out;
  const hcstack::card& c = st.cards[i];
  for (const hcstack::part& p : c.parts) {
    if (p.type != hcstack::parttype::field || !p.visible) continue;
    const render::fieldlook fl = render::fieldof(p, render::showntext(p, false, c));
    const render::layout l = render::laytext(f, fl.text, render::fieldlayout(fl));
    const render::box tb = render::fieldtextbox(fl);
    for (const render::textline& line : l.lines) {
      out.push_back({"cd-" + std::to_string(p.id), tb.left + line.x, tb.top + line.top,
                     line.advance, line.height, utf8of(l, line)});
    }
  }
  return out;
}

TEST_F(CardPage, ScreenshotIsThePngAndLinesAreTheRenderers) {
  hctest::tempdir dir;
  const std::string bytes = fixture();
  hctest::writeall(dir.file("s.stak"), bytes);
  hctest::writeall(dir.file("s.rsrc"), wrapfix::fork({{"ICON", 128, "", icon128()}}));
  ASSERT_EQ(hctest::run(stack2html, {"s.stak", "site"}, dir.path()).status, 0);
  ASSERT_EQ(hctest::run(stack2png, {"s.stak", "png"}, dir.path()).status, 0);
  const hcstack::stack st = hcstack::read(base::bytes(bytes.data(), bytes.size()));
  ASSERT_EQ(st.cards.size(), 3u);
  std::vector<std::string> pages;
  for (std::size_t i = 0; i < st.cards.size(); ++i) pages.push_back(dir.file("site/" + render::pagename(i, 3)));
  const std::vector<pageview> seen = views(pages);
  for (std::size_t i = 0; i < st.cards.size(); ++i) {
    SCOPED_TRACE("card " + std::to_string(i + 1));
    const pageview& v = seen[i];
    differing(v, pages[i], dir.file("png/CARD #" + std::to_string(st.cards[i].id) + ".png"));
    const std::vector<linebox> want = rendered(st, i);
    ASSERT_EQ(v.lines.size(), want.size());
    EXPECT_GT(want.size(), 12u);
    for (std::size_t k = 0; k < want.size(); ++k) {
      SCOPED_TRACE(want[k].part + " line " + std::to_string(k) + ": " + want[k].text);
      EXPECT_EQ(v.lines[k].part, want[k].part);
      EXPECT_EQ(v.lines[k].text, want[k].text);
      EXPECT_EQ(v.lines[k].left, want[k].left);
      EXPECT_EQ(v.lines[k].top, want[k].top);
      EXPECT_NEAR(v.lines[k].width, want[k].width, 1);
      EXPECT_EQ(v.lines[k].height, want[k].height);
    }
  }
}

// The first cards of every real stack: the screenshot of the page's card is
// stack2png's picture of it.
constexpr std::size_t realcards = 3;

class RealCardPage : public CardPage, public ::testing::WithParamInterface<std::string> {};

TEST_P(RealCardPage, ScreenshotIsThePng) {
  const std::string path = GetParam();
  const std::string bytes = hctest::readall(path);
  const hcstack::stack st = hcstack::read(base::bytes(bytes.data(), bytes.size()));
  ASSERT_TRUE(st.isstack);
  hctest::tempdir dir;
  hctest::run(stack2html, {path, dir.file("site")}, dir.path());
  hctest::run(stack2png, {path, dir.file("png")}, dir.path());
  std::vector<std::string> pages, pngs;
  for (std::size_t i = 0; i < std::min(realcards, st.cards.size()); ++i) {
    const std::string png = dir.file("png/CARD #" + std::to_string(st.cards[i].id) + ".png");
    if (!hctest::exists(png)) continue;  // a card that could not be drawn
    pages.push_back(dir.file("site/" + render::pagename(i, st.cards.size())));
    pngs.push_back(png);
  }
  EXPECT_EQ(pages.size(), std::min(realcards, st.cards.size()));
  if (pages.empty()) return;
  const std::vector<pageview> seen = views(pages);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(pages[i]);
    differing(seen[i], pages[i], pngs[i]);
  }
}

std::string stackname(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.find_last_of('/') + 1);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Stacks, RealCardPage, testing::ValuesIn(hctest::realstacks()),
                         stackname);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RealCardPage);

}  // namespace htmlcardpagetest
