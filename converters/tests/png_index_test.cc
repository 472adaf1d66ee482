// The index page in a real browser (headless Chromium): every picture on it
// loads, the cards appear in the stack's order, and a screenshot shows every
// card that fits the window as a picture, not an empty box.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "converters/tests/browser.h"
#include "picture/tests/png_readback.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"

namespace pngindextest {

const std::string stack2png = STACK2PNG_PATH;

class Browser : public testing::Test {
 protected:
  void SetUp() override { HC_NEED_CHROMIUM(chromium_); }

  // Runs headless Chromium on url with `extra` flags; its own profile lives
  // in a fresh directory so nothing of an earlier run leaks in.
  // The window is always the screenshot's, one pixel to a CSS pixel.
  static constexpr int windowwidth = 1280, windowheight = 900;
  hctest::runresult browse(const std::vector<std::string>& extra, const std::string& url) {
    return chromium_.run(extra, url, windowwidth, windowheight);
  }

  // Every image on the index page, in page order, as the browser loaded and
  // laid it out in a window of the screenshot's size: a copy of the page,
  // check.html, gets a script that writes them into the DOM once loading is
  // over (below everything else, so nothing moves), and the DOM is dumped.
  struct shown {
    int naturalwidth = 0;  // 0: the image did not load
    int left = 0, top = 0, width = 0, height = 0;  // its box in the window
    std::string src;
  };
  std::vector<shown> loadedimages(const std::string& outdir) {
    std::string html = hctest::readall(outdir + "/index.html");
    const std::string script =
        "<script>addEventListener('load',()=>{const p=document.createElement('pre');"
        "p.id='imgcheck';p.textContent=Array.from(document.images).map(i=>{"
        "const r=i.getBoundingClientRect();return [i.naturalWidth,Math.round(r.left),"
        "Math.round(r.top),Math.round(r.width),Math.round(r.height),"
        "i.getAttribute('src')].join(' ')}).join('\\n');"
        "document.body.appendChild(p);});</script>";
    // Images loaded lazily would not all be there when the DOM is dumped;
    // the copy loads every one at once.
    const std::string lazy = " loading=\"lazy\"";
    for (std::size_t at; (at = html.find(lazy)) != std::string::npos;) html.erase(at, lazy.size());
    std::size_t body = html.rfind("</body>");
    EXPECT_NE(body, std::string::npos);
    html.insert(body, script);
    hctest::writeall(outdir + "/check.html", html);
    hctest::runresult r = browse({"--dump-dom"}, browsertest::fileurl(outdir + "/check.html"));
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<shown> images;
    std::size_t from = r.out.find("<pre id=\"imgcheck\">");
    std::size_t to = r.out.find("</pre>", from);
    EXPECT_NE(from, std::string::npos) << r.out;
    if (from == std::string::npos || to == std::string::npos) return images;
    from += std::string("<pre id=\"imgcheck\">").size();
    std::istringstream lines(r.out.substr(from, to - from));
    std::string line;
    while (std::getline(lines, line)) {
      shown s;
      std::istringstream fields(line);
      if (fields >> s.naturalwidth >> s.left >> s.top >> s.width >> s.height >> s.src) {
        images.push_back(s);
      }
    }
    return images;
  }

  // A screenshot of the window that loadedimages() measured, decoded.
  pngcheck::image screenshot(const std::string& outdir) {
    const std::string shot = outdir + "/shot.png";
    hctest::runresult r = browse({"--screenshot=" + shot}, browsertest::fileurl(outdir + "/check.html"));
    EXPECT_EQ(r.status, 0) << r.err;
    pngcheck::image img;
    std::string error;
    EXPECT_TRUE(pngcheck::decode(shot, img, error)) << error;
    if (const char* keep = std::getenv("HC_KEEP_SCREENSHOT")) {
      hctest::writeall(keep, hctest::readall(shot));
    }
    return img;
  }

  browsertest::headless chromium_;
};

hcfix::bmapinput paintedlayer(std::int32_t id, int w, int h, std::uint32_t seed) {
  hcfix::bmapinput in;
  in.id = id;
  in.card = {0, 0, h, w};
  in.image = hcfix::randomimage(w, h, seed, 0.3);
  in.image.fill({h / 4, w / 4, h / 2, w / 2});
  in.imagerect = {0, 0, h, w};
  in.mask = hcfix::maskkind::data;
  in.maskimage = hcfix::randomimage(w, h, seed + 1, 0.9);
  in.maskrect = in.imagerect;
  return in;
}

// Nine cards (some with negative ids, one without a picture) in a stack whose
// name needs escaping in a page and encoding in a URL.
struct generated {
  std::string name = "My stack #2 & more.stak";
  std::vector<std::int32_t> order = {5, -7, 9, -1, 12, 3, 44, 8, 6};
  std::string bytes;
  generated() {
    hcfix::stackplan plan;
    plan.cardwidth = 192;
    plan.cardheight = 128;
    plan.bitmaps.push_back(hcfix::buildbmap(paintedlayer(900, 192, 128, 1)));
    plan.backgrounds = {{50, 900}};
    for (std::size_t i = 0; i < order.size(); ++i) {
      std::int32_t bitmap = order[i] == 44 ? 0 : 1000 + static_cast<std::int32_t>(i);
      plan.cards.push_back({order[i], 50, bitmap});
      if (bitmap != 0) plan.bitmaps.push_back(hcfix::buildbmap(paintedlayer(bitmap, 192, 128, 10 + i)));
    }
    plan.bitmaps.push_back(hcfix::buildbmap(paintedlayer(-3, 64, 64, 99)));  // used by nothing
    plan.fileorder = {8, 7, 6, 5, 4, 3, 2, 1, 0};
    plan.cardsperpage = 4;
    bytes = hcfix::buildstack(plan);
  }
};

std::string cardsrc(std::int32_t id) {
  std::string n = std::to_string(id);
  return "CARD%20%23" + n + ".png";
}

TEST_F(Browser, EveryImageLoadsAndCardsAreInOrder) {
  generated g;
  hctest::tempdir dir;
  hctest::writeall(dir.file(g.name), g.bytes);
  hctest::runresult r = hctest::run(stack2png, {g.name}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string out = dir.file(g.name + ".pictures");
  auto images = loadedimages(out);
  // The cards, then the background's picture and the unused bitmap.
  ASSERT_EQ(images.size(), g.order.size() + 2);
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(images[i].src);
    EXPECT_GT(images[i].naturalwidth, 0) << "broken image";
    if (i < g.order.size()) {
      EXPECT_EQ(images[i].src, cardsrc(g.order[i]));
    }
  }
  EXPECT_EQ(images[g.order.size()].src, "BMAP%20%23900.png");
  EXPECT_EQ(images[g.order.size() + 1].src, "BMAP%20%23-3.png");
}

TEST_F(Browser, ABrokenImageIsSeen) {
  generated g;
  hctest::tempdir dir;
  hctest::writeall(dir.file("s"), g.bytes);
  ASSERT_EQ(hctest::run(stack2png, {"s", "out"}, dir.path()).status, 0);
  ASSERT_EQ(::unlink(dir.file("out/CARD #-1.png").c_str()), 0);
  auto images = loadedimages(dir.file("out"));
  ASSERT_EQ(images.size(), g.order.size() + 2);
  for (const auto& image : images) {
    SCOPED_TRACE(image.src);
    EXPECT_EQ(image.naturalwidth == 0, image.src == cardsrc(-1));
  }
}

// What the screenshot shows inside a card's box: the cards are noise over
// filled rectangles, so a card drawn there has many dark and many light
// pixels; an empty or broken box is nearly all one shade.
bool drawn(const pngcheck::image& shot, int left, int top, int width, int height) {
  std::size_t dark = 0, light = 0, all = 0;
  const unsigned half = static_cast<unsigned>(shot.maxval) / 2;
  for (int y = top + 1; y < top + height - 1; ++y) {
    for (int x = left + 1; x < left + width - 1; ++x) {
      ++all;
      (shot.sample(x, y, 0) < half ? dark : light) += 1;
    }
  }
  return all > 0 && dark * 10 >= all && light * 10 >= all;
}

// Each card whose box fits the window is drawn in the screenshot, except a
// card whose file was taken away, which the same check finds empty.
TEST_F(Browser, ScreenshotShowsEveryCardInTheWindow) {
  generated g;
  hctest::tempdir dir;
  hctest::writeall(dir.file(g.name), g.bytes);
  ASSERT_EQ(hctest::run(stack2png, {g.name, "out"}, dir.path()).status, 0);
  const std::string gone = cardsrc(-1);
  for (bool takeaway : {false, true}) {
    SCOPED_TRACE(takeaway ? "CARD #-1.png taken away" : "every card there");
    if (takeaway) {
      ASSERT_EQ(::unlink(dir.file("out/CARD #-1.png").c_str()), 0);
    }
    const auto images = loadedimages(dir.file("out"));
    const pngcheck::image shot = screenshot(dir.file("out"));
    ASSERT_EQ(shot.width, windowwidth);
    ASSERT_EQ(shot.height, windowheight);
    int checked = 0;
    bool sawgone = false;
    for (const auto& image : images) {
      if (image.src.rfind("CARD", 0) != 0) continue;
      if (image.left < 0 || image.top < 0 || image.width < 3 || image.height < 3 ||
          image.left + image.width > shot.width || image.top + image.height > shot.height) {
        continue;
      }
      SCOPED_TRACE(image.src);
      ++checked;
      const bool missing = takeaway && image.src == gone;
      sawgone |= missing;
      EXPECT_EQ(drawn(shot, image.left, image.top, image.width, image.height), !missing);
    }
    // The first row of cards fits any window this wide.
    EXPECT_GE(checked, 4);
    EXPECT_EQ(sawgone, takeaway);
  }
}

}  // namespace pngindextest
