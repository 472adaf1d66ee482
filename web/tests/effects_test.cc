/*
 * Tests the effect parser, the durations and the frame maker without a player or a stack. Texts go
 * through parseeffect into an effect and back through effectname; frames are made by effectframe
 * from two small images built here and read pixel by pixel. Colour patterns show where a moved
 * pixel came from, while flat images of 0 and 1 let a test count how much of the new image shows.
 */
#include "web/effects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using web::effect;
using web::effectkind;
using web::effectspeed;
using web::effecttarget;

// Uses EXPECT because a function that returns a value cannot use ASSERT; after a failed parse the
// caller still compares whatever the effect then holds.
effect parsed(const std::string& text) {
  effect e;
  std::string why;
  EXPECT_TRUE(web::parseeffect(text, e, why)) << text << ": " << why;
  return e;
}

// A speed or target left out of a row takes the struct's default. Several rows are second
// spellings of one kind: "cut" is plain, "zoom out" is zoomopen, "zoom in" is zoomclose, and
// "centre" and "grey" read as center and gray.
TEST(Effects, EveryNameSpeedAndImageParses) {
  struct {
    const char* text;
    effect want;
  } cases[] = {
      {"visual effect dissolve slowly to black", {effectkind::dissolve, effectspeed::slow, effecttarget::black}},
      {"visual iris open fast", {effectkind::irisopen, effectspeed::fast, effecttarget::card}},
      {"Visual Effect Iris Close Very Slowly", {effectkind::irisclose, effectspeed::veryslow, effecttarget::card}},
      {"plain", {effectkind::plain}},
      {"cut", {effectkind::plain}},
      {"checkerboard very fast", {effectkind::checkerboard, effectspeed::veryfast}},
      {"venetian blinds to gray", {effectkind::venetianblinds, effectspeed::normal, effecttarget::gray}},
      {"wipe left", {effectkind::wipeleft}},
      {"wipe right slow", {effectkind::wiperight, effectspeed::slow}},
      {"wipe up", {effectkind::wipeup}},
      {"wipe down", {effectkind::wipedown}},
      {"scroll left", {effectkind::scrollleft}},
      {"scroll right", {effectkind::scrollright}},
      {"scroll up", {effectkind::scrollup}},
      {"scroll down", {effectkind::scrolldown}},
      {"reveal left", {effectkind::revealleft}},
      {"reveal right", {effectkind::revealright}},
      {"reveal up", {effectkind::revealup}},
      {"reveal down", {effectkind::revealdown}},
      {"push left", {effectkind::pushleft}},
      {"push right", {effectkind::pushright}},
      {"push up", {effectkind::pushup}},
      {"push down", {effectkind::pushdown}},
      {"zoom open", {effectkind::zoomopen}},
      {"zoom out", {effectkind::zoomopen}},
      {"zoom close", {effectkind::zoomclose}},
      {"zoom in normal", {effectkind::zoomclose}},
      {"barn door open to white", {effectkind::barndooropen, effectspeed::normal, effecttarget::white}},
      {"barn door close", {effectkind::barndoorclose}},
      {"shrink to top", {effectkind::shrinktotop}},
      {"shrink to bottom", {effectkind::shrinktobottom}},
      {"shrink to center to inverse", {effectkind::shrinktocenter, effectspeed::normal, effecttarget::inverse}},
      {"stretch from top", {effectkind::stretchfromtop}},
      {"stretch from bottom", {effectkind::stretchfrombottom}},
      {"stretch from centre", {effectkind::stretchfromcenter}},
      {"effect \"dissolve\" to card very fast", {effectkind::dissolve, effectspeed::veryfast}},
      {"with visual effect scroll up to grey", {effectkind::scrollup, effectspeed::normal, effecttarget::gray}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parsed(c.text), c.want);
    // The name written back reads as the same effect.
    EXPECT_EQ(parsed(web::effectname(c.want)), c.want) << web::effectname(c.want);
  }
  // Each text fails for its own reason: no name at all, an unknown name, a missing or wrong
  // direction, an unknown target, a speed given twice, a "to" with nothing after it, a speed word
  // cut short.
  for (const char* bad : {"", "visual effect", "sparkle", "wipe", "wipe sideways",
                          "dissolve to purple", "dissolve slowly slowly", "iris open to",
                          "very"}) {
    SCOPED_TRACE(bad);
    // Starts from a known kind so that the last check can show that a refused text leaves the
    // caller's effect as it was.
    effect e{effectkind::irisopen};
    std::string why;
    EXPECT_FALSE(web::parseeffect(bad, e, why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(e.kind, effectkind::irisopen);
  }
}

// Walks from the slowest speed to the fastest and wants each duration strictly shorter than the
// one before; 1e9 is merely a start above any real duration.
TEST(Effects, SpeedsAreOrderedDurations) {
  double last = 1e9;
  for (auto s : {effectspeed::veryslow, effectspeed::slow, effectspeed::normal, effectspeed::fast,
                 effectspeed::veryfast}) {
    const double ticks = web::effectticks({effectkind::dissolve, s});
    EXPECT_LT(ticks, last);
    EXPECT_GT(ticks, 0);
    last = ticks;
  }
  // plain has no frames in between, so it takes no time even at the slowest speed.
  EXPECT_EQ(web::effectticks({effectkind::plain, effectspeed::veryslow}), 0);
}

// Both are multiples of 16, so the checkerboard squares and the blinds probed below fit the image
// whole, and halves and quarters fall on whole pixels.
constexpr int W = 64, H = 48;

// RGBA with every pixel its own colour, so a pixel moved shows.
web::image pattern(int seed) {
  web::image im{W, H, 4, {}};
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      // Red tells the column and green the row. With seed 101 the sums pass 255 and wrap (63 * 3 +
      // 101 = 290 becomes 34), but 64 columns span under 192 values and 48 rows under 240, so no
      // two columns or rows share a value. Blue holds the seed and so tells the two images apart.
      im.px.insert(im.px.end(), {static_cast<std::uint8_t>(x * 3 + seed),
                                 static_cast<std::uint8_t>(y * 5 + seed), static_cast<std::uint8_t>(seed), 255});
    }
  }
  return im;
}

// With one channel a pixel is one byte holding 0 or 1, not a packed bit.
web::image flat(int channels, std::uint8_t v) {
  return {W, H, channels, std::vector<std::uint8_t>(static_cast<std::size_t>(W) * H * channels, v)};
}

web::image frame(const effect& e, const web::image& a, const web::image& b, double t) {
  web::image out;
  EXPECT_TRUE(web::effectframe(e, a, b, t, out));
  return out;
}

// Relies on the kinds being numbered without gaps from 0 and on stretchfromcenter being the last;
// a kind added after it would go untested until this bound moves.
std::vector<effectkind> everykind() {
  std::vector<effectkind> out;
  for (int k = 0; k <= static_cast<int>(effectkind::stretchfromcenter); ++k) {
    out.push_back(static_cast<effectkind>(k));
  }
  return out;
}

TEST(Effects, EveryEffectStartsAtTheOldImageAndEndsAtTheTarget) {
  const web::image from = pattern(1), to = pattern(101);
  web::image inverse = to;
  for (std::size_t i = 0; i < inverse.px.size(); ++i) {
    // Every fourth byte is alpha, which inverse leaves opaque.
    if (i % 4 != 3) inverse.px[i] = static_cast<std::uint8_t>(255 - inverse.px[i]);
  }
  for (effectkind k : everykind()) {
    SCOPED_TRACE(web::effectname({k}));
    // The comparison is exact, so no effect may show even one pixel of the new image at time 0,
    // nor keep one of the old at time 1.
    EXPECT_EQ(frame({k}, from, to, 0).px, from.px);
    EXPECT_EQ(frame({k}, from, to, 1).px, to.px);
    EXPECT_EQ(frame({k}, from, to, 7).px, to.px);  // clamped
    EXPECT_EQ(frame({k, effectspeed::fast, effecttarget::inverse}, from, to, 1).px, inverse.px);
    web::image black = flat(4, 0);
    // flat gives a clear black with alpha 0; the target is opaque black, so alpha is set to 255.
    for (std::size_t i = 3; i < black.px.size(); i += 4) black.px[i] = 255;
    EXPECT_EQ(frame({k, effectspeed::fast, effecttarget::black}, from, to, 1).px, black.px);
  }
}

// The target's share of the card grows with t for every effect, between an
// all-white old image and an all-black new one, one bit a pixel.
TEST(Effects, CoverageGrowsWithTime) {
  const web::image white = flat(1, 0), black = flat(1, 1);
  for (effectkind k : everykind()) {
    SCOPED_TRACE(web::effectname({k}));
    int last = 0;
    for (int step = 0; step <= 20; ++step) {
      const web::image f = frame({k}, white, black, step / 20.0);
      int n = 0;
      // Black is 1, so the sum of the bytes is the number of pixels of the new image shown so far.
      for (auto v : f.px) n += v;
      // Equal counts pass, since a step may be too small to add a pixel and plain changes in one
      // jump.
      EXPECT_GE(n, last) << step;
      last = n;
    }
    EXPECT_EQ(last, W * H);
  }
}

TEST(Effects, HalfwayFramesOfEachFamily) {
  const web::image white = flat(1, 0), black = flat(1, 1);
  const web::image from = pattern(1), to = pattern(101);
  auto px1 = [](const web::image& im, int x, int y) { return im.px[y * W + x]; };
  auto px4 = [](const web::image& im, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * W + x) * 4;
    return std::vector<std::uint8_t>(im.px.begin() + at, im.px.begin() + at + 4);
  };
  const web::image wr = frame({effectkind::wiperight}, white, black, 0.5);
  // Half of 64 columns is 32, so the edge lies between columns 31 and 32, with the new image on
  // the left.
  EXPECT_EQ(px1(wr, 31, 10), 1);
  EXPECT_EQ(px1(wr, 32, 10), 0);
  const web::image wu = frame({effectkind::wipeup}, white, black, 0.25);
  // A quarter of 48 rows is 12, counted from the bottom: rows 36 to 47 are new and row 35 is still
  // old.
  EXPECT_EQ(px1(wu, 5, 35), 0);
  EXPECT_EQ(px1(wu, 5, 36), 1);
  // Motion: scroll slides the new image in, push moves both, reveal the old.
  EXPECT_EQ(px4(frame({effectkind::scrollleft}, from, to, 0.5), 32, 7), px4(to, 0, 7));
  // The old image lies still under a scroll, so column 31 keeps its own pixel. Under a push the
  // old image moves as well: column 0 then shows what was in column 32.
  EXPECT_EQ(px4(frame({effectkind::scrollleft}, from, to, 0.5), 31, 7), px4(from, 31, 7));
  EXPECT_EQ(px4(frame({effectkind::pushleft}, from, to, 0.5), 0, 7), px4(from, 32, 7));
  // The new image has come down 12 rows, so its last 12 are in view and the top row shows its row
  // 48 - 12 = 36.
  EXPECT_EQ(px4(frame({effectkind::pushdown}, from, to, 0.25), 3, 0), px4(to, 3, 36));
  // The old image has slid 32 columns to the right, so column 40 shows its column 8, and column 10
  // is uncovered to show the new image in place.
  EXPECT_EQ(px4(frame({effectkind::revealright}, from, to, 0.5), 40, 9), px4(from, 8, 9));
  EXPECT_EQ(px4(frame({effectkind::revealright}, from, to, 0.5), 10, 9), px4(to, 10, 9));
  // Squeezed: the old image in the top half, each row from two rows down.
  const web::image st = frame({effectkind::shrinktotop}, from, to, 0.5);
  EXPECT_EQ(px4(st, 5, 10), px4(from, 5, 20));
  EXPECT_EQ(px4(st, 5, 30), px4(to, 5, 30));
  const web::image sb = frame({effectkind::stretchfrombottom}, from, to, 0.5);
  // The new image is squeezed into rows 24 to 47, so its row 0 is at row 24; the old image above
  // is not squeezed.
  EXPECT_EQ(px4(sb, 5, 24), px4(to, 5, 0));
  EXPECT_EQ(px4(sb, 5, 23), px4(from, 5, 23));
  // From the middle: the centre first, the corners last; close the other way.
  for (effectkind k : {effectkind::irisopen, effectkind::zoomopen, effectkind::barndooropen}) {
    SCOPED_TRACE(web::effectname({k}));
    // At 0.4 an opening effect has covered the centre but not reached the corner; a closing one,
    // tested next, has covered the corner but not reached the centre.
    const web::image f = frame({k}, white, black, 0.4);
    EXPECT_EQ(px1(f, W / 2, H / 2), 1);
    EXPECT_EQ(px1(f, 0, 0), 0);
  }
  for (effectkind k : {effectkind::irisclose, effectkind::zoomclose, effectkind::barndoorclose}) {
    SCOPED_TRACE(web::effectname({k}));
    const web::image f = frame({k}, white, black, 0.4);
    EXPECT_EQ(px1(f, W / 2, H / 2), 0);
    EXPECT_EQ(px1(f, 0, 0), 1);
  }
  // Checkerboard: half its squares whole at t = 1/2, the others untouched.
  const web::image cb = frame({effectkind::checkerboard}, white, black, 0.5);
  // The squares are 16 pixels wide. Row 15 is the last of the first square, so that one is whole;
  // its right neighbour is untouched, and the square below that neighbour is whole again.
  EXPECT_EQ(px1(cb, 3, 15), 1);
  EXPECT_EQ(px1(cb, 19, 15), 0);
  EXPECT_EQ(px1(cb, 19, 16), 1);
  const web::image vb = frame({effectkind::venetianblinds}, white, black, 0.5);
  // Each blind is 16 rows high and half open at 0.5: in the second one the new image reaches row
  // 16 + 7 and stops before row 16 + 8.
  EXPECT_EQ(px1(vb, 3, 16 + 7), 1);
  EXPECT_EQ(px1(vb, 3, 16 + 8), 0);
  // Gray is the 50% pattern.
  const web::image gray = frame({effectkind::plain, effectspeed::normal, effecttarget::gray}, white, white, 1);
  // Both images are white, so a black pixel can come only from the gray pattern.
  EXPECT_EQ(px1(gray, 0, 0), 0);
  EXPECT_EQ(px1(gray, 1, 0), 1);
  EXPECT_EQ(px1(gray, 1, 1), 0);
}

TEST(Effects, DissolveIsOneFixedOrder) {
  const web::image white = flat(1, 0), black = flat(1, 1);
  const web::image a = frame({effectkind::dissolve}, white, black, 0.3);
  const web::image b = frame({effectkind::dissolve}, white, black, 0.6);
  // Made again after a later frame, the same time must give the same pixels: the order may not
  // depend on chance or on earlier calls.
  EXPECT_EQ(frame({effectkind::dissolve}, white, black, 0.3).px, a.px);
  int na = 0, nb = 0;
  for (std::size_t i = 0; i < a.px.size(); ++i) {
    na += a.px[i];
    nb += b.px[i];
    EXPECT_LE(a.px[i], b.px[i]) << i;  // once shown, shown for good
  }
  // The tolerance is 5% of the 3072 pixels, about 154 either way, so the order need not hit the
  // exact share: at 0.3 roughly 768 to 1075 may show.
  EXPECT_NEAR(na, 0.3 * W * H, 0.05 * W * H);
  EXPECT_NEAR(nb, 0.6 * W * H, 0.05 * W * H);
  // Scattered: no row is all shown or all hidden at t = 0.6.
  for (int y = 0; y < H; ++y) {
    int n = 0;
    for (int x = 0; x < W; ++x) n += b.px[y * W + x];
    EXPECT_GT(n, 0);
    EXPECT_LT(n, W);
  }
}

TEST(Effects, ImagesThatDoNotMatchAreRefused) {
  // Filled beforehand so that the check after the three refusals can prove that none of them
  // touched the output.
  web::image out = flat(1, 0);
  const web::image small{2, 2, 1, {0, 0, 0, 0}};
  EXPECT_FALSE(web::effectframe({effectkind::dissolve}, flat(1, 0), small, 0.5, out));
  EXPECT_FALSE(web::effectframe({effectkind::dissolve}, flat(1, 0), flat(4, 0), 0.5, out));
  // The sizes agree here, but two bytes cannot hold 64 * 48 pixels, so the length of px is checked
  // too.
  EXPECT_FALSE(web::effectframe({effectkind::dissolve}, web::image{W, H, 1, {1, 2}}, flat(1, 0), 0.5, out));
  EXPECT_EQ(out.px, flat(1, 0).px);
  // Empty images do match each other: the call succeeds and clears what out held.
  EXPECT_TRUE(web::effectframe({effectkind::irisopen}, web::image{0, 0, 4, {}}, web::image{0, 0, 4, {}}, 0.5, out));
  EXPECT_TRUE(out.px.empty());
}

}  // namespace
