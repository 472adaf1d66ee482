#include "render/draw.h"

#include <gtest/gtest.h>

#include "render/tests/ink.h"

namespace {

using render::box;
using render::shape;

TEST(Draw, FillsCoverTheirShapeAndNothingElse) {
  struct {
    const char* name;
    shape s;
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
    render::pen pen(p, {0, 0, 40, 64});
    pen.fill(c.s, render::black);
    EXPECT_EQ(inktest::outside(p, c.s.r), 0);
    if (c.want >= 0) {
      EXPECT_EQ(inktest::all(p), c.want);
    } else {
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
  EXPECT_EQ(inktest::all(p), 2 * 20 + 2 * 10 - 4);
  EXPECT_EQ(inktest::count(p, {6, 6, 14, 24}), 0);
  picture q(40, 40, 1, false);
  render::pen qen(q, {0, 0, 40, 40});
  qen.frame(box{5, 5, 15, 25}, 3);
  EXPECT_EQ(inktest::all(q), 20 * 10 - 14 * 4);
}

TEST(Draw, ClipsToThePenAndThePicture) {
  picture p(32, 32, 1, false);
  render::pen pen(p, {4, 4, 20, 20});
  pen.fill(box{-1000, -1000, 1000, 1000}, render::black);
  pen.hline(-50000, 50000, 10);
  pen.vline(10, -50000, 50000);
  EXPECT_EQ(inktest::all(p), 16 * 16);
  // A pen whose clip lies outside the picture draws nothing.
  picture q(8, 8, 1, false);
  render::pen off(q, {100, 100, 200, 200});
  off.fill(box{0, 0, 300, 300}, render::black);
  off.plot(150, 150, true);
  EXPECT_EQ(inktest::all(q), 0);
}

TEST(Draw, PatternsAlignToThePicture) {
  picture p(16, 16, 1, false);
  render::pen pen(p, {0, 0, 16, 16});
  pen.fill(box{3, 5, 11, 13}, render::gray);
  for (int y = 3; y < 11; ++y) {
    for (int x = 5; x < 13; ++x) EXPECT_EQ(p.getpixel(x, y) != 0, (x + y) % 2 == 0) << x << "," << y;
  }
  // paint leaves the pattern's white where it was; fill whitens it.
  pen.fill(box{0, 0, 16, 16}, render::black);
  pen.paint(shape{shape::rect, {0, 0, 16, 16}}, render::gray);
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
  pen.invert(s);
  picture q(20, 20, 1, false);
  render::pen qen(q, {0, 0, 20, 20});
  qen.fill(box{0, 0, 20, 20}, render::gray);
  EXPECT_TRUE(inktest::same(p, q));
}

}  // namespace
