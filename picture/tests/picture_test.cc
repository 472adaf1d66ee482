// The in-memory raster: sizes, coordinates, block and row operations, pixels.
#include "picture/picture.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A plane of no bytes is a null pointer, so it is turned into an empty string without being
// touched. Passing the length keeps zero bytes in the copy.
std::string bitmapbytes(const picture& p) {
  return p.bitmapsize() > 0 ? std::string(p.gbitmap(), p.bitmapsize()) : std::string();
}

std::string maskbytes(const picture& p) {
  return p.masksize() > 0 ? std::string(p.gmask(), p.masksize()) : std::string();
}

// Every plane byte set to a value of its position, so a stray write shows.
void pattern(picture& p) {
  // The multipliers are odd, so values repeat only after 256 bytes, and they differ between the
  // planes: the bitmap starts 11, 48, 85 and the mask 7, 60, 113.
  for (int i = 0; i < p.bitmapsize(); ++i) p.memfill(static_cast<char>(i * 37 + 11), i, 1);
  for (int i = 0; i < p.masksize(); ++i) p.maskmemfill(static_cast<char>(i * 53 + 7), i, 1);
}

const int depths[] = {1, 2, 4, 8, 16, 24, 32};

TEST(PictureArithmetic, RowWidthSizeAndPowers) {
  struct {
    // Bits are rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes.
    int width, depth, want;
  } rows[] = {
      {0, 1, 0},  {7, 1, 1},  {8, 1, 1},    {9, 1, 2},   {3, 2, 1},
      {5, 4, 3},  {576, 1, 72}, {13, 8, 13}, {10, 24, 30}, {3, 32, 12},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.depth));
    // The height of 99 must have no influence on the width of a row.
    EXPECT_EQ(__bitmap_row_width(c.width, 99, c.depth), c.want);
    EXPECT_EQ(__bitmap_size(c.width, 5, c.depth), c.want * 5);
  }

  struct {
    // Exponents below 0 count as 0, and from 32 on the power is 0. The second function is the
    // power less one, wrapped to 32 bits, so 32 gives -1, every bit set; the pixel tests below
    // rely on that for depth 32.
    int n, pow2, pow21;
  } powers[] = {
      {-3, 1, 0}, {0, 1, 0},   {1, 2, 1},          {8, 256, 255},
      {16, 65536, 65535},      {31, INT_MIN, INT_MAX}, {32, 0, -1}, {40, 0, -1},
  };
  for (const auto& c : powers) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(__pow2(c.n), c.pow2);
    EXPECT_EQ(__pow21(c.n), c.pow21);
  }
}

TEST(Picture, DefaultHoldsNothing) {
  picture p;
  EXPECT_EQ(p.gwidth(), 0);
  EXPECT_EQ(p.gheight(), 0);
  EXPECT_EQ(p.gdepth(), 0);
  EXPECT_EQ(p.gmaskdepth(), 1);
  EXPECT_EQ(p.bitmapsize(), 0);
  EXPECT_EQ(p.masksize(), 0);
  EXPECT_EQ(p.growbytes(), 0);
  EXPECT_EQ(p.gmaskrowbytes(), 0);
  EXPECT_EQ(p.gbitmap(), nullptr);
  EXPECT_EQ(p.gmask(), nullptr);
  // Zero-byte operations at offset 0 == length are within the limits.
  char c = 0;
  p.memcopyin(&c, 0, 0);
  p.memcopyout(&c, 0, 0);
  p.maskmemfill(1, 0, 0);
  // Both planes are null here, so the copy has to cope with a length of 0.
  p.__directcopybmptomask();
}

TEST(Picture, GeometryAndFreshPlanes) {
  struct {
    int width, height, depth;
    bool mask8bit;
    // Expected sizes. The two planes are measured apart: 13 pixels take 2 bytes a row in a 1-bit
    // plane but 13 in an 8-bit mask. With height 0 the row widths are still worked out (7 pixels
    // of 32 bits are 28 bytes) though the planes are empty.
    int rowbytes, maskrowbytes, bitmaplen, masklen;
  } cases[] = {
      {13, 2, 1, false, 2, 2, 4, 4},
      {13, 2, 1, true, 2, 13, 4, 26},
      {10, 3, 24, false, 30, 2, 90, 6},
      {576, 720, 1, false, 72, 72, 51840, 51840},
      {0, 5, 8, false, 0, 0, 0, 0},
      {7, 0, 32, true, 28, 7, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                 std::to_string(c.depth) + (c.mask8bit ? " mask8" : ""));
    picture p(c.width, c.height, c.depth, c.mask8bit);
    EXPECT_EQ(p.gwidth(), c.width);
    EXPECT_EQ(p.gheight(), c.height);
    EXPECT_EQ(p.gdepth(), c.depth);
    EXPECT_EQ(p.gmaskdepth(), c.mask8bit ? 8 : 1);
    EXPECT_EQ(p.growbytes(), c.rowbytes);
    EXPECT_EQ(p.gmaskrowbytes(), c.maskrowbytes);
    ASSERT_EQ(p.bitmapsize(), c.bitmaplen);
    ASSERT_EQ(p.masksize(), c.masklen);
    // A fresh bitmap is all zeros and a fresh mask all ones.
    EXPECT_EQ(bitmapbytes(p), std::string(c.bitmaplen, '\x00'));
    EXPECT_EQ(maskbytes(p), std::string(c.masklen, '\xFF'));
    EXPECT_EQ(p.gbitmap() == nullptr, c.bitmaplen == 0);
    EXPECT_EQ(p.gmask() == nullptr, c.masklen == 0);
  }
}

TEST(Picture, ReinitReplacesEverything) {
  // Starts larger, deeper and with the other mask kind, so anything left over from the old
  // geometry shows after the reinit.
  picture p(40, 9, 8, true);
  pattern(p);
  p.reinit(13, 2, 1, false);
  EXPECT_EQ(p.gdepth(), 1);
  EXPECT_EQ(p.gmaskdepth(), 1);
  EXPECT_EQ(bitmapbytes(p), std::string(4, '\x00'));
  EXPECT_EQ(maskbytes(p), std::string(4, '\xFF'));
  pattern(p);
  p.reinit(13, 2, 1, false);  // same size: contents still fresh
  EXPECT_EQ(bitmapbytes(p), std::string(4, '\x00'));
  EXPECT_EQ(maskbytes(p), std::string(4, '\xFF'));
  p.reinit(0, 0, 1, false);
  EXPECT_EQ(p.gbitmap(), nullptr);
  EXPECT_EQ(p.gmask(), nullptr);
}

TEST(Picture, CoordinatesAndBitMasks) {
  picture p(16, 4, 1, false);
  // Rows are 2 bytes: 2 * 2 + 9 / 8 = 5. The leftmost pixel is the highest bit, so x 9, second in
  // its byte, has mask 0x80 >> 1 = 0x40.
  EXPECT_EQ(p.coordbyteoffset(9, 2), 5);
  EXPECT_EQ(p.coordbitmask(9, 2), 0x40);
  EXPECT_EQ(p.coordbitmask(0, 0), 0x80);
  EXPECT_EQ(p.coordbitmask(7, 0), 0x01);

  struct {
    // Below 8 bits the mask picks the pixel's bits within its byte: at depth 2, x 7 starts at bit
    // 14, the lowest pair of byte 1. From 8 bits up it covers the whole pixel value, which at
    // depth 32 is -1 as an int.
    int depth, x, offset, mask;
  } bitmap[] = {
      {2, 0, 0, 0xC0},  {2, 1, 0, 0x30},     {2, 2, 0, 0x0C},       {2, 7, 1, 0x03},
      {4, 0, 0, 0xF0},  {4, 3, 1, 0x0F},     {8, 5, 5, 0xFF},       {16, 3, 6, 0xFFFF},
      {24, 2, 6, 0xFFFFFF}, {32, 1, 4, -1},
  };
  for (const auto& c : bitmap) {
    SCOPED_TRACE("depth " + std::to_string(c.depth) + " x " + std::to_string(c.x));
    picture q(16, 3, c.depth, false);
    EXPECT_EQ(q.coordbyteoffset(c.x, 0), c.offset);
    // A row further down moves the offset by whole rows and leaves the bit mask alone.
    EXPECT_EQ(q.coordbyteoffset(c.x, 2), c.offset + 2 * q.growbytes());
    EXPECT_EQ(q.coordbitmask(c.x, 2), c.mask);
  }

  picture one(13, 2, 1, false);
  EXPECT_EQ(one.maskcoordbyteoffset(9, 1), 3);
  EXPECT_EQ(one.maskcoordbitmask(9, 1), 0x40);
  picture eight(13, 2, 1, true);
  // An 8-bit mask has one byte per pixel: 13 + 5 = 18.
  EXPECT_EQ(eight.maskcoordbyteoffset(5, 1), 18);
  EXPECT_EQ(eight.maskcoordbitmask(5, 1), 0xFF);
}

TEST(Picture, BlockOperationsTouchOnlyTheirBytes) {
  picture p(16, 4, 1, false);
  // The four-argument form takes x in pixels, then y, then a count of bytes: x 8 in row 1 is byte
  // 2 + 1 = 3. The three-argument form takes a plain byte offset and a count.
  p.memfill('\x5A', 8, 1, 1);
  std::string want(8, '\x00');
  want[3] = '\x5A';
  EXPECT_EQ(bitmapbytes(p), want);

  const char src[] = "\x01\x02\x03";
  p.memcopyin(src, 5, 3);  // up to the last byte of the plane
  p.memcopyin(src, 0, 1, 1);
  want.replace(5, 3, src, 3);
  want[2] = '\x01';
  EXPECT_EQ(bitmapbytes(p), want);
  char out[4] = {};
  // x 8 in row 2 is byte 4 + 1 = 5, so this reads back the first two bytes copied in above.
  p.memcopyout(out, 8, 2, 2);
  EXPECT_EQ(std::string(out, 2), want.substr(5, 2));
  p.memcopyout(out, 2, 3);
  EXPECT_EQ(std::string(out, 3), want.substr(2, 3));
  p.memfill('\x77', 8, 0);  // count 0 at offset == length
  EXPECT_EQ(bitmapbytes(p), want);
  EXPECT_EQ(maskbytes(p), std::string(8, '\xFF'));  // bitmap operations leave the mask alone

  picture m(13, 2, 4, true);  // mask rows of 13 bytes, bitmap rows of 7
  // Mask offsets must use the mask's own row width: 13 + 5 = 18. With the bitmap's 7 the fill
  // would land at another place.
  m.maskmemfill('\x00', 5, 1, 3);
  m.maskmemcopyin(src, 0, 2);
  m.maskmemcopyin(src + 2, 12, 0, 1);
  std::string mwant(26, '\xFF');
  mwant.replace(18, 3, 3, '\x00');
  mwant.replace(0, 2, src, 2);
  mwant[12] = '\x03';
  EXPECT_EQ(maskbytes(m), mwant);
  // Starts at 13 + 4 = 17, one byte before the zeroed run, so the edge of that fill is checked
  // too.
  m.maskmemcopyout(out, 4, 1, 3);
  EXPECT_EQ(std::string(out, 3), mwant.substr(17, 3));
  m.maskmemcopyout(out, 11, 2);
  EXPECT_EQ(std::string(out, 2), mwant.substr(11, 2));
  m.maskmemfill('\x01', 26, 0);
  EXPECT_EQ(maskbytes(m), mwant);
  EXPECT_EQ(bitmapbytes(m), std::string(14, '\x00'));
}

TEST(Picture, RowCopies) {
  picture p(20, 3, 1, true);
  pattern(p);
  std::string before = bitmapbytes(p);
  std::string maskbefore = maskbytes(p);
  // Copying a row onto itself must change nothing.
  p.copyrow(2, 2);
  p.maskcopyrow(0, 0);
  EXPECT_EQ(bitmapbytes(p), before);
  EXPECT_EQ(maskbytes(p), maskbefore);

  // The target row comes first, then the source: row 0 goes over row 1, at bytes 3 to 5.
  p.copyrow(1, 0);
  std::string want = before;
  want.replace(3, 3, before.substr(0, 3));
  EXPECT_EQ(bitmapbytes(p), want);
  p.copyrow(0, 2);  // a later row onto an earlier one works as well
  want.replace(0, 3, before.substr(6, 3));
  EXPECT_EQ(bitmapbytes(p), want);

  // Mask rows are 20 bytes here, so row 1 (from byte 20) goes over row 2 (from byte 40).
  p.maskcopyrow(2, 1);
  std::string mwant = maskbefore;
  mwant.replace(40, 20, maskbefore.substr(20, 20));
  EXPECT_EQ(maskbytes(p), mwant);
}

TEST(Picture, ColourFunctions) {
  struct {
    int depth;
    // The fix column is the value cut to its low depth bits; dup is that value repeated until 32
    // bits are full. At depth 4, 0x13 becomes 3 and then 0x33333333. Since 24 does not divide 32,
    // the top byte there is the low byte of the next copy: 0x56123456.
    unsigned value, fix, dup;
  } cases[] = {
      {1, 1, 1, 0xFFFFFFFF},         {1, 2, 0, 0},
      {2, 2, 2, 0xAAAAAAAA},         {4, 0x13, 3, 0x33333333},
      {8, 0x1AB, 0xAB, 0xABABABAB},  {16, 0x12345, 0x2345, 0x23452345},
      {24, 0xFF123456, 0x123456, 0x56123456}, {32, 0xDEADBEEF, 0xDEADBEEF, 0xDEADBEEF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("depth " + std::to_string(c.depth) + " value " + std::to_string(c.value));
    picture p(1, 1, c.depth, false);
    EXPECT_EQ(p.fixcolor(c.value), c.fix);
    EXPECT_EQ(p.dupcolor(c.value), c.dup);
  }
}

TEST(Picture, PixelsRoundTripAtEveryDepth) {
  for (int depth : depths) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    // At 11 pixels, rows of depth 1, 2 and 4 end inside a byte, so neighbours sharing a byte and
    // padding are both exercised.
    const int width = 11, height = 3;
    picture p(width, height, depth, false);
    pattern(p);
    // The largest value of the depth; at 32 the -1 becomes 0xFFFFFFFF.
    unsigned top = static_cast<unsigned>(__pow21(depth));
    // The last two values are too big for the narrower depths; setpixel must drop the upper bits
    // rather than spill them into neighbours.
    const unsigned values[] = {0u, 1u, top, top / 3, 0xFFFFFFFFu, 0x87654321u};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        for (unsigned v : values) {
          std::vector<unsigned> others;
          // Taken anew before each write, since the write before it may have changed the pixel.
          for (int i = 0; i < width * height; ++i) {
            others.push_back(p.getpixel(i % width, i / width));
          }
          std::string maskbefore = maskbytes(p);
          p.setpixel(x, y, static_cast<int>(v));
          ASSERT_EQ(p.getpixel(x, y), v & top) << "x " << x << " y " << y << " value " << v;
          for (int i = 0; i < width * height; ++i) {
            if (i == y * width + x) continue;
            ASSERT_EQ(p.getpixel(i % width, i / width), others[i]) << "neighbour " << i;
          }
          ASSERT_EQ(maskbytes(p), maskbefore);
        }
      }
    }
  }
}

TEST(Picture, PixelBytesAsStored) {
  picture two(8, 1, 2, false);
  // 0x20 is 00 10 00 00 in pairs, so only the second pixel is set, to 2.
  two.memfill('\x20', 0, 1);
  EXPECT_EQ(two.getpixel(0, 0), 0u);
  EXPECT_EQ(two.getpixel(1, 0), 2u);
  EXPECT_EQ(two.getpixel(2, 0), 0u);
  EXPECT_EQ(two.getpixel(3, 0), 0u);

  picture one(10, 1, 1, false);
  one.setpixel(0, 0, 1);
  // Of 3 only the low bit counts at depth 1; x 9 is the second bit of byte 1, 0x40.
  one.setpixel(9, 0, 3);
  EXPECT_EQ(bitmapbytes(one), std::string("\x80\x40", 2));

  picture sixteen(3, 1, 16, false);
  // Cut to 0xABCD and stored high byte first, in bytes 2 and 3.
  sixteen.setpixel(1, 0, 0x7ABCD);
  EXPECT_EQ(bitmapbytes(sixteen), std::string("\x00\x00\xAB\xCD\x00\x00", 6));

  picture twentyfour(2, 1, 24, false);
  twentyfour.setpixel(1, 0, 0x7F123456);
  EXPECT_EQ(bitmapbytes(twentyfour), std::string("\x00\x00\x00\x12\x34\x56", 6));

  picture thirtytwo(1, 1, 32, false);
  thirtytwo.setpixel(0, 0, static_cast<int>(0xDEADBEEFu));
  EXPECT_EQ(bitmapbytes(thirtytwo), "\xDE\xAD\xBE\xEF");
  EXPECT_EQ(thirtytwo.getpixel(0, 0), 0xDEADBEEFu);
}

TEST(Picture, MaskPixelsAtEveryPairing) {
  for (int depth : depths) {
    for (bool mask8bit : {false, true}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + (mask8bit ? " mask8" : " mask1"));
      picture p(12, 2, depth, mask8bit);
      pattern(p);
      std::string bitmapbefore = bitmapbytes(p);
      unsigned top = mask8bit ? 0xFF : 1;
      // The values above 1 separate the two mask kinds: 0x1FE reads back as 0 from a 1-bit mask
      // and as 0xFE from an 8-bit one.
      for (int v : {0, 1, 2, 3, 0xFF, 0x1FE}) {
        // Columns 7 and 8 lie either side of a byte boundary in a 1-bit mask; row 1 brings the row
        // offset into play.
        for (int x : {0, 5, 7, 8, 11}) {
          std::string before = maskbytes(p);
          p.masksetpixel(x, 1, v);
          EXPECT_EQ(p.maskgetpixel(x, 1), static_cast<unsigned>(v) & top);
          // Only the pixel's own bit (or byte) changed.
          std::string after = maskbytes(p);
          int off = p.maskcoordbyteoffset(x, 1);
          unsigned m = static_cast<unsigned>(p.maskcoordbitmask(x, 1));
          for (int i = 0; i < p.masksize(); ++i) {
            // The exclusive or leaves just the bits that changed. At the pixel's byte its own bits
            // are allowed; elsewhere the allowance is 0.
            unsigned diff = static_cast<unsigned char>(before[i] ^ after[i]);
            ASSERT_EQ(diff & ~(i == off ? m : 0u), 0u) << "byte " << i;
          }
        }
      }
      EXPECT_EQ(bitmapbytes(p), bitmapbefore);
    }
  }
}

TEST(Picture, DirectCopyOfBitmapIntoMask) {
  picture p(21, 4, 1, false);
  p.__directcopybmptomask();
  // The fresh mask was all ones, so the zeros can only have come from the bitmap: 3 bytes by 4
  // rows.
  EXPECT_EQ(maskbytes(p), std::string(12, '\x00'));
  pattern(p);
  p.__directcopybmptomask();
  EXPECT_EQ(maskbytes(p), bitmapbytes(p));

  picture deep(5, 2, 8, false);  // mask of 2 bytes from a bitmap of 10
  pattern(deep);
  deep.__directcopybmptomask();
  // The mask's length sets how much is copied, from the start of the bitmap and without regard to
  // depth.
  EXPECT_EQ(maskbytes(deep), bitmapbytes(deep).substr(0, 2));
}

#ifndef NDEBUG
// The limits are asserted in builds like this one, so a caller that breaks
// them fails its own tests.
TEST(PictureDeathTest, LimitsAreAsserted) {
  // Each death statement then runs in a newly started copy of the test program, not in a bare fork
  // of this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  char buffer[64] = {};
  picture p(16, 2, 1, false);  // both planes 4 bytes
  EXPECT_DEATH(p.memcopyin(buffer, 3, 2), "");
  EXPECT_DEATH(p.memcopyin(buffer, -1, 1), "");
  EXPECT_DEATH(p.memcopyout(buffer, 0, -1), "");
  // Even a count of 0 is refused once the offset is past the end; offset 4 would still be allowed.
  EXPECT_DEATH(p.memfill(0, 5, 0), "");
  EXPECT_DEATH(p.memfill(0, 8, 1, 3), "");
  // x is checked against the width by itself: byte 2 lies inside the plane, but x 16 is not a
  // pixel of the row.
  EXPECT_DEATH(p.memfill(0, 16, 0, 1), "");
  EXPECT_DEATH(p.memcopyin(buffer, 0, 2, 1), "");
  EXPECT_DEATH(p.maskmemcopyin(buffer, 2, 3), "");
  EXPECT_DEATH(p.maskmemcopyout(buffer, -1, 0, 1), "");
  EXPECT_DEATH(p.maskmemfill(0, 0, 1, 3), "");
  EXPECT_DEATH(p.copyrow(2, 0), "");
  EXPECT_DEATH(p.maskcopyrow(0, -1), "");
  EXPECT_DEATH(p.getpixel(16, 0), "");
  EXPECT_DEATH(p.setpixel(0, 2, 1), "");
  EXPECT_DEATH(p.maskgetpixel(-1, 0), "");
  EXPECT_DEATH(p.masksetpixel(0, -1, 1), "");
  // A picture of depth 3 can be made; it is the pixel access that is refused.
  picture odd(4, 1, 3, false);
  EXPECT_DEATH(odd.getpixel(0, 0), "");
  // Filling the mask's 12 bytes would read past the 4 of the bitmap.
  picture narrowmask(3, 4, 1, true);  // mask 12 bytes, bitmap 4
  EXPECT_DEATH(narrowmask.__directcopybmptomask(), "");
  picture empty;
  EXPECT_DEATH(empty.dupcolor(1), "");
}
#endif

}  // namespace
