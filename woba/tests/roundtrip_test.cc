// Encoded pictures decode back to their pixels, in every opcode family and
// delta mode, on rectangles that start anywhere and have any width.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "testing/woba_encoder.h"
#include "woba/plane.h"
#include "woba/woba.h"

namespace {

// Both sides hold at least one pixel and stay within the picture: with width 300 and left 299, the
// remainder is taken by 1, so right is 300. Width and height must be at least 1, or the first
// remainder divides by zero.
hcfix::rect randomrect(std::mt19937& rng, int width, int height) {
  int left = int(rng() % unsigned(width));
  int right = left + 1 + int(rng() % unsigned(width - left));
  int top = int(rng() % unsigned(height));
  int bottom = top + 1 + int(rng() % unsigned(height - top));
  return {top, left, bottom, right};
}

TEST(RoundTripTest, EveryModeDecodesBack) {
  // One generator with a fixed seed feeds every case, so a failing round comes back on each run;
  // adding or dropping a draw changes all the cases after it.
  std::mt19937 rng(2024);
  const hcfix::maskkind kinds[] = {hcfix::maskkind::none, hcfix::maskkind::rectangle,
                                   hcfix::maskkind::data};
  int n = 0;
  long pixels = 0;
  for (hcfix::wobamode mode : hcfix::allwobamodes()) {
    // 60 is the least common multiple of the 2, 3, 4 and 5 used on round below, so each mode goes
    // through one whole cycle of their combinations.
    for (int round = 0; round < 60; ++round, ++n) {
      hcfix::bmapinput in;
      int width = 1 + int(rng() % 300);
      int height = 1 + int(rng() % 50);
      in.id = n;
      in.card = {int(rng() % 40), int(rng() % 40), 0, 0};
      in.card.bottom = in.card.top + height;
      in.card.right = in.card.left + width;
      in.image = round % 2 ? hcfix::randomimage(width, height, rng(), 0.4)
                           : hcfix::structuredimage(width, height, rng());
      in.imagerect = round % 5 == 4 ? hcfix::rect{0, 0, height, width} : randomrect(rng, width, height);
      in.mask = kinds[round % 3];
      in.maskrect = randomrect(rng, width, height);
      in.maskimage = hcfix::structuredimage(width, height, rng());
      in.opts.seed = rng();
      in.opts.mode = mode;
      // 0x82 and 0x40 are opcodes to the decoder, one filling a row and the other taking four
      // literal bytes, so padding read as data would disturb the row and left checks below.
      in.opts.padbyte = (unsigned char)(round % 4 == 1 ? 0x82 : round % 4 == 2 ? 0x40 : 0x00);

      SCOPED_TRACE(testing::Message() << hcfix::wobamodename(mode) << " round " << round << " card "
                                      << width << "x" << height << " image rect " << in.imagerect.top
                                      << "," << in.imagerect.left << "," << in.imagerect.bottom
                                      << "," << in.imagerect.right);
      std::string block = hcfix::buildbmap(in);
      picture p;
      wobadetail d = woba_decodedetail(p, block.data(), block.size());
      ASSERT_TRUE(d.result.ok()) << wobaproblemtext(d.result.problem) << " at " << d.result.offset;
      ASSERT_EQ(p.gwidth(), width);
      ASSERT_EQ(p.gheight(), height);
      // The whole picture is compared, so stray pixels outside the image rectangle fail too.
      EXPECT_EQ(hcfix::bitimage::fromrows(p.gbitmap(), p.growbytes(), width, height),
                hcfix::expectedbitmap(in));
      EXPECT_EQ(hcfix::bitimage::fromrows(p.gmask(), p.gmaskrowbytes(), width, height),
                hcfix::expectedmask(in));
      pixels += hcfix::expectedbitmap(in).count();
      ASSERT_TRUE(d.imageplane);
      EXPECT_EQ(d.image.row, in.imagerect.bottom);
      EXPECT_GE(d.image.left, 0);
      EXPECT_LE(d.image.left, 3);
      // A rectangle mask carries no stream, so only the data kind may report a mask plane.
      EXPECT_EQ(d.maskplane, in.mask == hcfix::maskkind::data);
      if (d.maskplane) {
        EXPECT_EQ(d.mask.row, in.maskrect.bottom);
        EXPECT_GE(d.mask.left, 0);
        EXPECT_LE(d.mask.left, 3);
      }
    }
  }
  EXPECT_GT(pixels, 100000);
}

}  // namespace
