/*
 * Checks the encoder's streams along two paths: through readstream, a strict reader that shares no
 * code with the decoder, and through woba_decode on whole bitmap blocks. The reader is first held
 * to small worked streams, since the later tests take its verdict. wantedrows gives the rows a
 * stream must carry, while expectedbitmap and expectedmask give the planes a block must decode to.
 * Images, rectangles and modes all derive from seeds, so a failing seed can be run again with the
 * same result.
 */
#include "testing/woba_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "woba/woba.h"

namespace {

using hcfix::bitimage;
using hcfix::rect;
using hcfix::wobamode;

// A strict reading of an encoded stream, independent of the decoder under
// test: it applies every opcode as the format defines it and fails on
// anything a sound stream must not do (appending past the row, a row
// outside the rectangle, a reference above its top, operands past the end,
// more than 3 bytes after the last row).
struct reading {
  std::string fault;                       // empty when the stream is sound
  std::vector<std::vector<unsigned char>> rows;  // one per rectangle row
  std::set<int> opcodes;                   // every opcode byte met
  std::size_t leftover = 0;                // bytes after the last row
};

// Interprets the stream with the state the format keeps between opcodes: the row being assembled
// (buf, rowpos), the pending repeat count, the deltas h and v, and the pattern memory. A fault
// ends the reading at once and leaves the rows read so far in the result.
reading readstream(const std::string& s, rect r) {
  reading out;
  int left = hcfix::alignedleft(r);
  std::size_t span = std::size_t(hcfix::alignedright(r) - left) / 8;
  int height = r.height();
  out.rows.assign(std::size_t(height > 0 ? height : 0), std::vector<unsigned char>(span, 0));
  std::vector<unsigned char> buf(span, 0);
  std::size_t pos = 0, rowpos = 0;
  int row = 0, count = 1, h = 0, v = 0;
  unsigned char pattern[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  // pos is the offset after the last successful take, so the message names where reading stopped
  // and not always the opcode's own byte.
  auto fail = [&](const std::string& why) {
    out.fault = why + " at byte " + std::to_string(pos);
    return out;
  };
  // A failed take leaves pos alone, and pos moves only by checked amounts, so s.size() - pos
  // cannot wrap. Taking 0 bytes at the very end succeeds.
  auto take = [&](std::size_t n, const unsigned char** p) {
    if (s.size() - pos < n) return false;
    *p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    pos += n;
    return true;
  };
  // A row copy passes an element of out.rows here. That works because the vector got its full size
  // beforehand and the source is at least one row above the target.
  auto put = [&](const std::vector<unsigned char>& bytes) {
    out.rows[std::size_t(row)] = bytes;
    row++;
  };
  static const int hs[8] = {16, 0, 0, 0, 1, 1, 2, 8}, vs[8] = {0, 0, 1, 2, 0, 1, 2, 0};
  while (row < height) {
    const unsigned char* p;
    if (!take(1, &p)) return fail("stream ends at row " + std::to_string(row));
    int op = *p;
    out.opcodes.insert(op);
    // The count is not reset here: deltas and no-ops leave it pending, and only an opcode that
    // uses it sets it back to 1.
    int n = count;
    bool test = false;
    // The low and high halves of an opcode below 0x80 give zeros and literals: 0x24 is 4 zeros,
    // then 2 literals. 0xC3 is 24 literals and 0xE2 is 32 zeros.
    if (op < 0x80 || op >= 0xC0) {
      std::size_t zeros = op < 0x80 ? std::size_t(op & 15) : 0, lits = 0;
      if (op < 0x80) lits = std::size_t(op >> 4);
      else if (op < 0xE0) lits = std::size_t(op & 31) * 8;
      else zeros = std::size_t(op & 31) * 16;
      const unsigned char* l;
      // Operands are read once whatever the count, so a count of 0 still skips over them.
      if (!take(lits, &l)) return fail("literals past the end");
      for (int i = 0; i < n; i++) {
        if (rowpos + zeros + lits > span) return fail("append past the span");
        for (std::size_t k = 0; k < zeros; k++) buf[rowpos++] = 0;
        for (std::size_t k = 0; k < lits; k++) buf[rowpos++] = l[k];
      }
      count = 1;
      test = true;
    } else if (op == 0x80) {
      const unsigned char* l;
      if (!take(span, &l)) return fail("row past the end");
      // Row opcodes abandon a partly assembled row.
      rowpos = 0;
      for (int i = 0; i < n; i++) {
        if (row >= height) return fail("row below the rectangle");
        put(std::vector<unsigned char>(l, l + span));
      }
      count = 1;
    } else if (op <= 0x87) {
      unsigned char value = 0;
      if (op == 0x83) {
        const unsigned char* l;
        if (!take(1, &l)) return fail("operand past the end");
        value = *l;
      }
      rowpos = 0;
      for (int i = 0; i < n; i++) {
        if (row >= height) return fail("row below the rectangle");
        // 0x85, 0x86 and 0x87 copy from 1, 2 and 3 rows above. The source moves with the row, so a
        // repeated copy can pick up rows written by the same run.
        int k = op - 0x84;
        if (op >= 0x85) {
          if (row - k < 0) return fail("copy from above the rectangle");
          put(out.rows[std::size_t(row - k)]);
          continue;
        }
        unsigned char fillv = op == 0x81 ? 0x00 : op == 0x82 ? 0xFF : value;
        // The pattern slot follows the absolute row, not the row within the rectangle: with top =
        // 5, the first row uses slot 5.
        int index = (r.top + row) & 7;
        if (op == 0x83) pattern[index] = value;
        if (op == 0x84) fillv = pattern[index];
        put(std::vector<unsigned char>(span, fillv));
      }
      count = 1;
    } else if (op <= 0x8F) {
      h = hs[op - 0x88];
      v = vs[op - 0x88];
    } else if (op <= 0x9F) {
      test = true;
    } else {
      // A new count replaces the pending one; the two are not multiplied.
      count = op & 31;
    }
    // The test runs after data opcodes and no-ops only. With a span of 0 it passes at once, so a
    // single such opcode completes an empty row.
    if (test && rowpos >= span) {
      rowpos = 0;
      if (h > 0) {
        // The format's definition: span width / h passes of shift and XOR.
        std::vector<unsigned char> scratch = buf;
        for (std::size_t pass = 0; pass < span * 8 / std::size_t(h); pass++) {
          // Going from the last byte to the first lets the shift work in place: each byte takes
          // its bits from itself and from bytes to its left that are not yet shifted.
          for (std::size_t b = span; b-- > 0;) {
            unsigned acc = 0;
            for (int bit = 0; bit < 8; bit++) {
              long from = long(b * 8) + bit - h;
              bool on = from >= 0 && (scratch[std::size_t(from) / 8] & (0x80 >> (from % 8)));
              if (on) acc |= 0x80u >> bit;
            }
            scratch[b] = static_cast<unsigned char>(acc);
          }
          for (std::size_t b = 0; b < span; b++) buf[b] ^= scratch[b];
        }
      }
      if (v > 0) {
        if (row - v < 0) return fail("vertical delta above the rectangle");
        // The vertical XOR comes after the horizontal passes, and the encoder has to undo the two
        // in the opposite order.
        for (std::size_t b = 0; b < span; b++) buf[b] ^= out.rows[std::size_t(row - v)][b];
      }
      // buf keeps its old contents, which does no harm: the next row is complete only once all its
      // bytes have been written again.
      put(buf);
    }
  }
  out.leftover = s.size() - pos;
  if (out.leftover > 3) return fail(std::to_string(out.leftover) + " bytes after the last row");
  return out;
}

// The reader above is the oracle for every test below, so it must follow
// the format on its own worked examples (span of 32 pixels from row 0).
TEST(WobaEncoder, StrictReaderFollowsTheFormat) {
  using namespace std::string_literals;
  using rows = std::vector<std::vector<unsigned char>>;
  struct example {
    const char* name;
    std::string stream;
    rows want;
  };
  // The streams need the s suffix because they contain zero bytes. In "h1 again", 0x81 turns the
  // bits on at bit 0 and off at bit 7, giving FE, and the last bit turns them on again. In
  // "pattern memory", A2 83 3C stores 3C in slots 0 and 1, so the two 84 opcodes still find AA and
  // 55 in slots 2 and 3. In "count 0", opcode 20 has its two literals read but not appended.
  const example cases[] = {
      {"h1", "\x8c\x40\x80\x00\x00\x00"s, {{0xFF, 0xFF, 0xFF, 0xFF}}},
      {"h1 again", "\x8c\x40\x81\x00\x00\x01"s, {{0xFE, 0x00, 0x00, 0x01}}},
      {"h8", "\x8f\x40\x01\x00\x00\x00"s, {{0x01, 0x01, 0x01, 0x01}}},
      {"h16", "\x88\x40\x12\x34\x00\x00"s, {{0x12, 0x34, 0x12, 0x34}}},
      {"h1 v1", "\x40\x0f\x0f\x0f\x0f\x8d\x40\x80\x00\x00\x00"s,
       {{0x0F, 0x0F, 0x0F, 0x0F}, {0xF0, 0xF0, 0xF0, 0xF0}}},
      {"pattern memory", "\xa2\x83\x3c\x84\x84"s,
       {{0x3C, 0x3C, 0x3C, 0x3C}, {0x3C, 0x3C, 0x3C, 0x3C}, {0xAA, 0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55, 0x55}}},
      {"copies", "\x40\x01\x02\x03\x04\x40\x05\x06\x07\x08\x86\x87"s,
       {{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {1, 2, 3, 4}}},
      {"count 0", "\xa0\x20\x11\x22\x40\x01\x02\x03\x04"s, {{1, 2, 3, 4}}},
  };
  for (const example& c : cases) {
    SCOPED_TRACE(c.name);
    reading got = readstream(c.stream, {0, 0, int(c.want.size()), 32});
    ASSERT_EQ(got.fault, "");
    EXPECT_EQ(got.rows, c.want);
  }
}

// The rows of r's span as the encoder must see them.
std::vector<std::vector<unsigned char>> wantedrows(const bitimage& img, rect r) {
  // The rows cover the aligned span, so pixels beside the rectangle count too: for columns 10 to
  // 20 the comparison runs over 0 to 31. get returns false outside the image, which makes those
  // bits zero.
  int left = hcfix::alignedleft(r);
  std::size_t span = std::size_t(hcfix::alignedright(r) - left) / 8;
  std::vector<std::vector<unsigned char>> rows;
  for (int y = r.top; y < r.bottom; y++) {
    std::vector<unsigned char> row(span, 0);
    for (std::size_t b = 0; b < span; b++)
      for (int bit = 0; bit < 8; bit++)
        if (img.get(left + int(b) * 8 + bit, y)) row[b] |= static_cast<unsigned char>(0x80 >> bit);
    rows.push_back(row);
  }
  return rows;
}

// Random rectangles inside a w x h image: left edges anywhere, widths of
// every residue modulo 8 and 32, now and then past the image's right edge.
rect randomrect(std::uint32_t seed, int w, int h) {
  std::uint32_t x = seed * 747796405u + 2891336453u;
  auto next = [&x](int n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return n <= 0 ? 0 : int(x % std::uint32_t(n));
  };
  rect r;
  // The top lies inside the image and the bottom is at most h, so there is always at least one
  // row. The right edge is at least left + 1 and at most w + 40.
  r.top = next(h);
  r.bottom = r.top + 1 + next(h - r.top);
  r.left = next(w);
  r.right = r.left + 1 + next(w - r.left + 40);
  return r;
}

bitimage testimage(std::uint32_t seed, int w, int h) {
  return seed % 3 == 0 ? hcfix::randomimage(w, h, seed, seed % 2 ? 0.5 : 0.05)
                       : hcfix::structuredimage(w, h, seed);
}

TEST(WobaEncoder, EveryModeKeepsTheLimitsAndEncodesTheRows) {
  for (wobamode mode : hcfix::allwobamodes()) {
    SCOPED_TRACE(hcfix::wobamodename(mode));
    for (std::uint32_t seed = 1; seed <= 60; seed++) {
      // Sizes run over 1 to 300 columns and 1 to 40 rows; seed 1 gives 38 by 14.
      int w = 1 + int(seed * 37 % 300), h = 1 + int(seed * 13 % 40);
      bitimage img = testimage(seed, w, h);
      rect r = randomrect(seed, w, h);
      std::string s = hcfix::wobaencode(img, r, {seed, mode, 0x00});
      SCOPED_TRACE("seed " + std::to_string(seed));
      ASSERT_EQ(s.size() % 4, 0u);
      reading got = readstream(s, r);
      ASSERT_EQ(got.fault, "");
      ASSERT_EQ(got.rows, wantedrows(img, r));
    }
  }
}

// What each forced mode must actually use on images that give it the chance.
TEST(WobaEncoder, ForcedModesUseTheirOpcodes) {
  struct want {
    wobamode mode;
    std::vector<std::pair<int, int>> ranges;  // each range must be met
  };
  const want cases[] = {
      {wobamode::literal, {{0x01, 0x7F}, {0xC1, 0xDF}}},
      {wobamode::zeroruns, {{0xE1, 0xFF}}},
      {wobamode::wholerows, {{0x80, 0x80}}},
      {wobamode::fills, {{0x81, 0x81}, {0x82, 0x82}, {0x83, 0x83}, {0x84, 0x84}}},
      {wobamode::rowcopies, {{0x85, 0x85}, {0x86, 0x86}, {0x87, 0x87}}},
      {wobamode::repeats, {{0xA0, 0xA0}, {0xA2, 0xBF}}},
      {wobamode::noops, {{0x90, 0x9F}}},
      {wobamode::delta88, {{0x88, 0x88}}},
      {wobamode::delta89, {{0x89, 0x89}}},
      {wobamode::delta8a, {{0x8A, 0x8A}}},
      {wobamode::delta8b, {{0x8B, 0x8B}}},
      {wobamode::delta8c, {{0x8C, 0x8C}}},
      {wobamode::delta8d, {{0x8D, 0x8D}}},
      {wobamode::delta8e, {{0x8E, 0x8E}}},
      {wobamode::delta8f, {{0x8F, 0x8F}}},
      {wobamode::mixed, {{0x00, 0x7F}, {0x80, 0x80}, {0x81, 0x84}, {0x85, 0x87}, {0x88, 0x8F}, {0x90, 0x9F},
                         {0xA2, 0xBF}, {0xC1, 0xDF}, {0xE1, 0xFF}}},
  };
  bitimage img = hcfix::structuredimage(512, 200, 5);
  rect r{0, 0, 200, 512};
  for (const want& c : cases) {
    SCOPED_TRACE(hcfix::wobamodename(c.mode));
    reading got = readstream(hcfix::wobaencode(img, r, {3, c.mode, 0}), r);
    ASSERT_EQ(got.fault, "");
    for (auto [lo, hi] : c.ranges) {
      // Finds the smallest opcode not below lo; the range is met when that one is no greater than
      // hi.
      auto it = got.opcodes.lower_bound(lo);
      EXPECT_TRUE(it != got.opcodes.end() && *it <= hi) << "no opcode in " << lo << ".." << hi;
    }
    // Delta modes select their own delta and no other except where a
    // vertical delta would reach above the rectangle.
    if (int(c.mode) >= int(wobamode::delta88)) {
      for (int op = 0x88; op <= 0x8F; op++) {
        if (op != c.ranges[0].first && got.opcodes.count(op)) {
          // These are the two fallbacks: 0x8A and 0x8E drop to no delta (0x89), and 0x8D keeps its
          // horizontal part (0x8C).
          EXPECT_TRUE(op == 0x89 || op == 0x8C) << "unexpected delta " << op;
        }
      }
    }
  }
}

TEST(WobaEncoder, SameInputSameBytesAndSeedsMatter) {
  bitimage img = hcfix::structuredimage(300, 50, 9);
  rect r{2, 13, 47, 290};
  EXPECT_EQ(hcfix::wobaencode(img, r, {7, wobamode::mixed, 0}), hcfix::wobaencode(img, r, {7, wobamode::mixed, 0}));
  EXPECT_NE(hcfix::wobaencode(img, r, {7, wobamode::mixed, 0}), hcfix::wobaencode(img, r, {8, wobamode::mixed, 0}));
}

TEST(WobaEncoder, EdgeRectangles) {
  bitimage img = hcfix::randomimage(100, 10, 1);
  struct edge {
    const char* name;
    rect r;
    bool emptystream;
  };
  const edge cases[] = {
      {"no rows", {5, 0, 5, 64}, true},
      {"bottom above top", {6, 0, 5, 64}, true},
      {"right left of left", {0, 40, 4, 20}, true},
      {"zero-width span", {0, 32, 4, 32}, false},   // every row an empty row
      {"inside one word", {0, 10, 4, 20}, false},   // span 0 .. 32
      {"left 10 right 100", {0, 10, 4, 100}, false},  // span 0 .. 128
      {"rows past the image", {8, 0, 14, 100}, false},
  };
  for (const edge& c : cases) {
    SCOPED_TRACE(c.name);
    for (wobamode mode : hcfix::allwobamodes()) {
      SCOPED_TRACE(hcfix::wobamodename(mode));
      std::string s = hcfix::wobaencode(img, c.r, {4, mode, 0});
      EXPECT_EQ(s.empty(), c.emptystream);
      // The reader would report a fault here: a right edge left of the left one still has four
      // rows, and an empty stream supplies none.
      if (c.emptystream) continue;
      reading got = readstream(s, c.r);
      ASSERT_EQ(got.fault, "");
      EXPECT_EQ(got.rows, wantedrows(img, c.r));
    }
  }
}

TEST(WobaEncoder, PaddingIsUpToThreeOfTheChosenByte) {
  bitimage img = hcfix::structuredimage(200, 30, 2);
  std::set<std::size_t> seen;
  // Stops early once the four possible remainders have been seen.
  for (std::uint32_t seed = 1; seed < 80 && seen.size() < 4; seed++) {
    rect r = randomrect(seed, 200, 30);
    std::string s = hcfix::wobaencode(img, r, {seed, wobamode::mixed, 0xE7});
    reading got = readstream(s, r);
    ASSERT_EQ(got.fault, "");
    ASSERT_EQ(s.size() % 4, 0u);
    EXPECT_EQ(s.substr(s.size() - got.leftover), std::string(got.leftover, char(0xE7)));
    seen.insert(got.leftover);
  }
  EXPECT_EQ(seen.size(), 4u) << "0, 1, 2 and 3 padding bytes should all occur";
}

TEST(WobaEncoder, BitmapBlockHeader) {
  hcfix::bmapinput in;
  in.id = -5;
  in.card = {10, 20, 60, 120};
  in.image = hcfix::structuredimage(100, 50, 3);
  in.imagerect = {1, 3, 49, 99};
  in.mask = hcfix::maskkind::data;
  in.maskimage = hcfix::randomimage(100, 50, 4);
  in.maskrect = {0, 40, 50, 70};
  std::string b = hcfix::buildbmap(in);
  // The casts keep bytes of 0x80 and above from being sign-extended where char is signed. b is
  // captured by reference, so the lambdas read the rebuilt block further down.
  auto u16 = [&](std::size_t at) { return (unsigned char)b[at] << 8 | (unsigned char)b[at + 1]; };
  auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) << 16 | std::uint32_t(u16(at + 2)); };
  EXPECT_EQ(u32(0), b.size());
  EXPECT_EQ(b.size() % 32, 0u);
  EXPECT_EQ(b.substr(4, 4), "BMAP");
  EXPECT_EQ(std::int32_t(u32(8)), -5);
  // The order is card, mask, image, each as top, left, bottom, right.
  const int rects[12] = {10, 20, 60, 120, 0, 40, 50, 70, 1, 3, 49, 99};
  for (int i = 0; i < 12; i++) EXPECT_EQ(u16(24 + 2 * std::size_t(i)), rects[i]) << "field " << i;
  std::uint32_t masksize = u32(56), imagesize = u32(60);
  EXPECT_EQ(masksize % 4, 0u);
  EXPECT_EQ(imagesize % 4, 0u);
  EXPECT_LE(64 + masksize + imagesize, b.size());
  // With the check above, this says that the padding is shorter than 32 bytes.
  EXPECT_GT(64 + masksize + imagesize + 32, b.size());
  EXPECT_EQ(readstream(b.substr(64, masksize), in.maskrect).fault, "");
  // The mask's stream comes first, so the image's starts at 64 + masksize; each is read against
  // its own rectangle.
  EXPECT_EQ(readstream(b.substr(64 + masksize, imagesize), in.imagerect).fault, "");

  in.mask = hcfix::maskkind::none;  // no mask data and a rectangle of zeros
  b = hcfix::buildbmap(in);
  EXPECT_EQ(u32(56), 0u);
  for (int i = 4; i < 8; i++) EXPECT_EQ(u16(24 + 2 * std::size_t(i)), 0);
}

// Round trips through the decoder: random images, rectangles and mask kinds
// for every mode, checked against the planes the block must give.
TEST(WobaEncoder, RoundTripThroughTheDecoder) {
  const hcfix::maskkind kinds[] = {hcfix::maskkind::none, hcfix::maskkind::rectangle, hcfix::maskkind::data};
  for (wobamode mode : hcfix::allwobamodes()) {
    SCOPED_TRACE(hcfix::wobamodename(mode));
    for (std::uint32_t seed = 1; seed <= 40; seed++) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      int w = 1 + int(seed * 53 % 700), h = 1 + int(seed * 29 % 120);
      hcfix::bmapinput in;
      in.id = int(seed);
      // The card's corner is moved by up to 4 rows and 6 columns, while the image keeps its own
      // origin, so a block that mixed the two coordinate systems would fail.
      in.card = {int(seed % 5), int(seed % 7), int(seed % 5) + h, int(seed % 7) + w};
      in.image = testimage(seed, w, h);
      in.imagerect = randomrect(seed, w, h);
      in.mask = kinds[seed % 3];
      // The offset of 1000 gives the mask another image and rectangle than the picture's.
      in.maskimage = testimage(seed + 1000, w, h);
      in.maskrect = randomrect(seed + 1000, w, h);
      // randomrect may reach 40 columns past the edge. The rectangle kind is held to the image's
      // width; left is below w, so the width stays positive.
      if (in.mask == hcfix::maskkind::rectangle) in.maskrect.right = std::min(in.maskrect.right, w);
      in.opts = {seed, mode, std::uint8_t(seed * 41)};
      std::string block = hcfix::buildbmap(in);
      picture pict;
      wobaresult res = woba_decode(pict, block.data(), block.size());
      ASSERT_TRUE(res.ok()) << wobaproblemtext(res.problem) << " at " << res.offset;
      ASSERT_EQ(pict.gwidth(), w);
      ASSERT_EQ(pict.gheight(), h);
      // Rebuilding from rows drops the decoder's stride and the bits past the width, leaving only
      // pixels to compare.
      EXPECT_EQ(bitimage::fromrows(pict.gbitmap(), pict.growbytes(), w, h), hcfix::expectedbitmap(in));
      EXPECT_EQ(bitimage::fromrows(pict.gmask(), pict.gmaskrowbytes(), w, h), hcfix::expectedmask(in));
    }
  }
}

// The rectangle mask's byte rule and the copy of the bitmap, on fixed cases.
TEST(WobaEncoder, ExpectedMaskKinds) {
  hcfix::bmapinput in;
  in.card = {0, 0, 4, 128};
  in.image = bitimage(128, 4);
  in.image.fill({0, 0, 4, 9});
  in.imagerect = {0, 0, 4, 128};
  in.mask = hcfix::maskkind::rectangle;
  in.maskrect = {0, 10, 1, 100};  // bytes 1 .. 11: columns 8 .. 95
  bitimage m = hcfix::expectedmask(in);
  // (100 - 10) / 8 is 11 whole bytes, and 11 * 8 pixels in the single row make 88.
  EXPECT_EQ(m.count(), 88);
  EXPECT_TRUE(m.get(8, 0) && m.get(95, 0) && !m.get(7, 0) && !m.get(96, 0) && !m.get(50, 1));
  in.mask = hcfix::maskkind::none;
  // Without a mask the bitmap is its own mask; the image rectangle covers the whole card here, so
  // that is the whole image.
  EXPECT_EQ(hcfix::expectedmask(in), in.image);
}

}  // namespace
