/*
 * Draws rectangles, rounded rectangles, ovals and lines on one-bit pictures and checks which
 * pixels end up black. Each test makes its own picture, binds a pen to it with a clip box, draws,
 * and reads the result back with getpixel or the inktest counters. The earlier tests use small
 * shapes whose ink can be worked out by hand; the last one redoes each operation a pixel at a time
 * and compares whole pictures. Boxes are written top, left, bottom, right, with the bottom row and
 * right column just outside, while pixels are addressed as x, y.
 */
#include "render/draw.h"

#include <gtest/gtest.h>

#include <string>

#include "render/tests/ink.h"

namespace {

using render::box;
using render::shape;

TEST(Draw, FillsCoverTheirShapeAndNothingElse) {
  struct {
    const char* name;
    shape s;
    // -1 marks a curved shape, whose exact count is not fixed here; a few telling pixels are
    // probed instead.
    int want;  // pixels inked
  } cases[] = {
      {"rect", {shape::rect, {10, 10, 20, 30}}, 10 * 20},
      {"round leaves its corners", {shape::round, {10, 10, 30, 40}, 8, 8}, -1},
      {"oval", {shape::oval, {10, 10, 30, 50}}, -1},
      {"empty", {shape::rect, {10, 10, 10, 30}}, 0},
      {"upside down", {shape::rect, {20, 10, 10, 30}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture p(64, 40, 1, false);
    // The clip is the whole picture, so ink that strays outside the shape is not hidden by it.
    render::pen pen(p, {0, 0, 40, 64});
    pen.fill(c.s, render::black);
    EXPECT_EQ(inktest::outside(p, c.s.r), 0);
    if (c.want >= 0) {
      EXPECT_EQ(inktest::all(p), c.want);
    } else {
      // For the round case, {10, 10, 30, 40}, the corners (10, 10) and (39, 29) must be white,
      // while the centre (25, 20) and the middles of the left and top edges, (10, 20) and (25,
      // 10), must be black.
      const box& r = c.s.r;
      EXPECT_FALSE(p.getpixel(r.left, r.top));
      EXPECT_FALSE(p.getpixel(r.right - 1, r.bottom - 1));
      EXPECT_TRUE(p.getpixel((r.left + r.right) / 2, (r.top + r.bottom) / 2));
      EXPECT_TRUE(p.getpixel(r.left, (r.top + r.bottom) / 2));
      EXPECT_TRUE(p.getpixel((r.left + r.right) / 2, r.top));
    }
  }
}

TEST(Draw, FrameIsARingOfItsThickness) {
  picture p(40, 40, 1, false);
  render::pen pen(p, {0, 0, 40, 40});
  pen.frame(box{5, 5, 15, 25});
  // The box is 20 wide and 10 high: two rows of 20 and two columns of 10, less the four corners
  // counted twice, give 56.
  EXPECT_EQ(inktest::all(p), 2 * 20 + 2 * 10 - 4);
  EXPECT_EQ(inktest::count(p, {6, 6, 14, 24}), 0);
  picture q(40, 40, 1, false);
  render::pen qen(q, {0, 0, 40, 40});
  qen.frame(box{5, 5, 15, 25}, 3);
  // Three pixels off each side leave a hole of 14 by 4, so 200 - 56 = 144 are inked.
  EXPECT_EQ(inktest::all(q), 20 * 10 - 14 * 4);
}

TEST(Draw, ClipsToThePenAndThePicture) {
  picture p(32, 32, 1, false);
  render::pen pen(p, {4, 4, 20, 20});
  pen.fill(box{-1000, -1000, 1000, 1000}, render::black);
  // Row 10 and column 10 are already black within the clip, so the lines change the count only if
  // they leave it. Their far ends also check that huge coordinates are cut before drawing.
  pen.hline(-50000, 50000, 10);
  pen.vline(10, -50000, 50000);
  EXPECT_EQ(inktest::all(p), 16 * 16);
  // A pen whose clip lies outside the picture draws nothing.
  picture q(8, 8, 1, false);
  render::pen off(q, {100, 100, 200, 200});
  off.fill(box{0, 0, 300, 300}, render::black);
  // This point is inside the clip but outside the 8 x 8 picture, so the clip alone would not stop
  // it.
  off.plot(150, 150, true);
  EXPECT_EQ(inktest::all(q), 0);
}

TEST(Draw, PatternsAlignToThePicture) {
  picture p(16, 16, 1, false);
  render::pen pen(p, {0, 0, 16, 16});
  pen.fill(box{3, 5, 11, 13}, render::gray);
  for (int y = 3; y < 11; ++y) {
    // Black falls where x + y is even in the picture's own coordinates: (5, 3) is black, (6, 3)
    // white.
    for (int x = 5; x < 13; ++x) EXPECT_EQ(p.getpixel(x, y) != 0, (x + y) % 2 == 0) << x << "," << y;
  }
  // paint leaves the pattern's white where it was; fill whitens it.
  pen.fill(box{0, 0, 16, 16}, render::black);
  pen.paint(shape{shape::rect, {0, 0, 16, 16}}, render::gray);
  // Painting grey over solid black changes nothing, so all 16 x 16 stay; the fill after it leaves
  // half of them.
  EXPECT_EQ(inktest::all(p), 256);
  pen.fill(box{0, 0, 16, 16}, render::gray);
  EXPECT_EQ(inktest::all(p), 128);
}

TEST(Draw, InvertTwiceRestores) {
  picture p(20, 20, 1, false);
  render::pen pen(p, {0, 0, 20, 20});
  pen.fill(box{0, 0, 20, 20}, render::gray);
  const shape s{shape::round, {2, 2, 18, 18}, 4, 4};
  pen.invert(s);
  EXPECT_EQ(p.getpixel(10, 10), 0u);  // grey's ink at (even, even), now white
  EXPECT_EQ(p.getpixel(1, 0), 0u);    // outside the shape: as it was
  // The second pass has to reach exactly the pixels of the first, rounded corners included, or the
  // picture differs from q, which only had the grey.
  pen.invert(s);
  picture q(20, 20, 1, false);
  render::pen qen(q, {0, 0, 20, 20});
  qen.fill(box{0, 0, 20, 20}, render::gray);
  EXPECT_TRUE(inktest::same(p, q));
}

// The pen draws rows a byte at a time; every operation must give what
// drawing it pixel by pixel from the shapes' own rules gives, at any
// alignment to the bytes, clipped anywhere, on a picture already inked.
TEST(Draw, RowsDrawnWholeMatchPixelByPixel) {
  const int w = 45, h = 30;  // rows of 6 bytes, the last one partly used
  // Eight differing rows, so that a wrong row or a shifted byte shows up in the result.
  const render::pattern stripes{0xF0, 0x0F, 0xCC, 0x33, 0x81, 0x42, 0x24, 0x18};
  // Among these are shapes one row high, one column wide and larger than the picture, with edges
  // both on and off byte boundaries.
  const shape shapes[] = {
      {shape::rect, {3, 1, 17, 9}},     {shape::rect, {0, 7, 30, 8}},
      {shape::rect, {2, 13, 3, 45}},    {shape::rect, {-5, -9, 40, 60}},
      {shape::round, {1, 3, 28, 42}, 9, 6}, {shape::round, {4, 5, 12, 19}, 2, 2},
      {shape::oval, {0, 0, 30, 45}},    {shape::oval, {5, 9, 14, 16}},
      {shape::oval, {10, 20, 11, 31}},
  };
  // The whole picture, a box off the byte boundaries, exactly the second byte of two rows, and the
  // single column 17.
  const box clips[] = {{0, 0, h, w}, {2, 3, 25, 38}, {7, 8, 9, 16}, {0, 17, h, 18}};
  // The order matters: names is indexed by it, and from hline on an operation draws a line instead
  // of a shape.
  enum op { fill, paint, frame1, frame3, invert, hline, dotted };
  const char* names[] = {"fill", "paint", "frame", "frame 3", "invert", "hline", "dotted hline"};
  for (const box& clip : clips) {
    for (const shape& s : shapes) {
      for (int o = fill; o <= dotted; ++o) {
        SCOPED_TRACE(std::string(names[o]) + " of " + std::to_string(s.k) + " at " +
                     std::to_string(s.r.left) + "," + std::to_string(s.r.top) + " clipped at " +
                     std::to_string(clip.left) + "," + std::to_string(clip.top));
        picture got(w, h, 1, false), want(w, h, 1, false);
        render::pen start(got, {0, 0, h, w});
        // Both pictures start grey, so pixels left alone can be told from pixels set black or
        // white.
        start.fill(box{0, 0, h, w}, render::gray);
        render::pen wstart(want, {0, 0, h, w});
        wstart.fill(box{0, 0, h, w}, render::gray);
        render::pen pen(got, clip);
        // A frame is the shape without this inner one, which is shrunk by the frame's thickness;
        // the other operations do not use it.
        const shape inner = s.shrunk(o == frame3 ? 3 : 1);
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            if (!clip.contains(x, y)) continue;
            // The lines take only the top row and the left to right span of the shape's rectangle,
            // whatever its kind.
            const bool in = o >= hline ? y == s.r.top && x >= s.r.left && x < s.r.right
                                       : s.contains(x, y);
            if (!in) continue;
            // The pattern repeats every 8 pixels, with the high bit leftmost: row 0, 0xF0, is
            // black at x 0 to 3 and white at 4 to 7.
            const bool bit = (stripes[y & 7] >> (7 - (x & 7))) & 1;
            const unsigned was = want.getpixel(x, y);
            switch (o) {
              case fill: want.setpixel(x, y, bit); break;
              case paint: want.setpixel(x, y, was | bit); break;
              case frame1:
              case frame3: want.setpixel(x, y, inner.contains(x, y) ? was : 1); break;
              case invert: want.setpixel(x, y, was ^ 1); break;
              case hline: want.setpixel(x, y, 1); break;
              case dotted: want.setpixel(x, y, x % 2 == 0 ? 1 : was); break;
            }
          }
        }
        switch (o) {
          case fill: pen.fill(s, stripes); break;
          case paint: pen.paint(s, stripes); break;
          case frame1: pen.frame(s); break;
          case frame3: pen.frame(s, 3); break;
          case invert: pen.invert(s); break;
          case hline: pen.hline(s.r.left, s.r.right, s.r.top); break;
          case dotted: pen.hline(s.r.left, s.r.right, s.r.top, true); break;
        }
        EXPECT_TRUE(inktest::same(got, want));
        // Nothing past the picture's last column changes in the row's last byte.
        for (int y = 0; y < h; ++y) {
          // 45 columns fill five bytes and five bits of the sixth, so the mask 0x07 picks the
          // three spare bits. same() stops at the picture's width and would miss a change there.
          const unsigned char last = static_cast<unsigned char>(got.gbitmap()[y * got.growbytes() + 5]);
          EXPECT_EQ(last & 0x07, static_cast<unsigned char>(want.gbitmap()[y * want.growbytes() + 5]) & 0x07);
        }
      }
    }
  }
}

}  // namespace
