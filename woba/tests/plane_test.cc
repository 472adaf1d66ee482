#include "woba/plane.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "woba/bitstr.h"
#include "woba/tests/wobatest.h"

namespace {

using wobatest::bytes;
using wobatest::hex;

struct decoded {
  wobaplaneend end;
  std::vector<std::string> rows;  // every row of the plane
};

// Decodes `stream` (all of it the data size) into a fresh picture.
decoded decode(picture& p, const std::string& stream, wobarect r, bool mask = false) {
  wobaplanein in{r, std::int32_t(stream.size()), 0, mask};
  decoded d;
  d.end = woba_decodeplane(p, stream.data(), stream.size(), in);
  for (int y = 0; y < p.gheight(); ++y)
    d.rows.push_back(mask ? wobatest::maskrow(p, y) : wobatest::bitmaprow(p, y));
  return d;
}

struct rowcase {
  const char* name;
  std::string stream;
  std::vector<std::string> want;  // rows from 0 on; the rest stay 00
};

void checkrows(const rowcase& c, const decoded& d, std::size_t height) {
  for (std::size_t y = 0; y < height; ++y) {
    std::string want = y < c.want.size() ? c.want[y] : std::string(d.rows[y].size(), '\0');
    EXPECT_EQ(hex(d.rows[y]), hex(want)) << "row " << y;
  }
}

const std::string R(std::initializer_list<int> b) { return bytes(b); }

// The worked examples: a 32-pixel span from row 0 of a fresh bitmap plane.
TEST(PlaneTest, WorkedExamples) {
  const rowcase cases[] = {
      {"h1", bytes({0x8C, 0x40, 0x80, 0, 0, 0}), {R({0xFF, 0xFF, 0xFF, 0xFF})}},
      {"h1 toggles", bytes({0x8C, 0x40, 0x81, 0, 0, 1}), {R({0xFE, 0, 0, 1})}},
      {"h8", bytes({0x8F, 0x40, 0x01, 0, 0, 0}), {R({1, 1, 1, 1})}},
      {"h16", bytes({0x88, 0x40, 0x12, 0x34, 0, 0}), {R({0x12, 0x34, 0x12, 0x34})}},
      {"v1", bytes({0x40, 0x0F, 0x0F, 0x0F, 0x0F, 0x8A, 0x40, 0xF0, 0, 0, 0}),
       {R({0x0F, 0x0F, 0x0F, 0x0F}), R({0xFF, 0x0F, 0x0F, 0x0F})}},
      {"h1 then v1", bytes({0x40, 0x0F, 0x0F, 0x0F, 0x0F, 0x8D, 0x40, 0x80, 0, 0, 0}),
       {R({0x0F, 0x0F, 0x0F, 0x0F}), R({0xF0, 0xF0, 0xF0, 0xF0})}},
      {"zeros then literals", bytes({0x02, 0x20, 0xAB, 0xCD}), {R({0, 0, 0xAB, 0xCD})}},
      {"90-9F change nothing", bytes({0x10, 0xAA, 0x95, 0x10, 0xBB, 0x9F, 0x20, 0xCC, 0xDD}),
       {R({0xAA, 0xBB, 0xCC, 0xDD})}},
      {"delta in force at completion", bytes({0x10, 0xAA, 0x8C, 0x10, 0xBB, 0x89, 0x20, 0xCC, 0xDD}),
       {R({0xAA, 0xBB, 0xCC, 0xDD})}},
      {"row opcode drops the open row", bytes({0x10, 0xAA, 0x81, 0x40, 1, 2, 3, 4}),
       {R({0, 0, 0, 0}), R({1, 2, 3, 4})}},
      {"80 repeated reads its row once", bytes({0xA2, 0x80, 1, 2, 3, 4, 0x81}),
       {R({1, 2, 3, 4}), R({1, 2, 3, 4}), R({0, 0, 0, 0})}},
      {"count waits through 88", bytes({0xA3, 0x88, 0x82}),
       {R({0xFF, 0xFF, 0xFF, 0xFF}), R({0xFF, 0xFF, 0xFF, 0xFF}), R({0xFF, 0xFF, 0xFF, 0xFF})}},
      {"pattern memory", bytes({0x84, 0x84, 0x84, 0x84}),
       {R({0xAA, 0xAA, 0xAA, 0xAA}), R({0x55, 0x55, 0x55, 0x55}), R({0xAA, 0xAA, 0xAA, 0xAA}),
        R({0x55, 0x55, 0x55, 0x55})}},
      {"83 stores by row", bytes({0xA2, 0x83, 0x3C, 0x84, 0x84}),
       {R({0x3C, 0x3C, 0x3C, 0x3C}), R({0x3C, 0x3C, 0x3C, 0x3C}), R({0xAA, 0xAA, 0xAA, 0xAA}),
        R({0x55, 0x55, 0x55, 0x55})}},
      {"86 and 87", bytes({0x40, 1, 2, 3, 4, 0x40, 5, 6, 7, 8, 0x86, 0x87}),
       {R({1, 2, 3, 4}), R({5, 6, 7, 8}), R({1, 2, 3, 4}), R({1, 2, 3, 4})}},
      {"count 0 reads operands", bytes({0xA0, 0x20, 0x11, 0x22, 0x40, 1, 2, 3, 4}),
       {R({1, 2, 3, 4})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture p(32, 8, 1, false);
    decoded d = decode(p, c.stream, {0, 0, 8, 32});
    EXPECT_TRUE(d.end.result.ok());
    EXPECT_EQ(d.end.left, 0);
    checkrows(c, d, 8);
  }
}

TEST(PlaneTest, EdgeCases) {
  const rowcase cases[] = {
      {"80 under count 0 skips its row", bytes({0xA0, 0x80, 1, 2, 3, 4, 0x40, 5, 6, 7, 8}),
       {R({5, 6, 7, 8})}},
      {"83 under count 0 reads v only", bytes({0xA0, 0x83, 0x3C, 0x84}),
       {R({0xAA, 0xAA, 0xAA, 0xAA})}},
      {"a later count replaces a pending one", bytes({0xA5, 0xA2, 0x82}),
       {R({0xFF, 0xFF, 0xFF, 0xFF}), R({0xFF, 0xFF, 0xFF, 0xFF})}},
      {"00 C0 E0 append nothing", bytes({0x00, 0xC0, 0xE0, 0x40, 1, 2, 3, 4}), {R({1, 2, 3, 4})}},
      {"repeated literals", bytes({0xA4, 0x10, 0x5A}), {R({0x5A, 0x5A, 0x5A, 0x5A})}},
      {"h2 v2", bytes({0x82, 0x82, 0x8E, 0x40, 0x80, 0, 0, 0}),
       {R({0xFF, 0xFF, 0xFF, 0xFF}), R({0xFF, 0xFF, 0xFF, 0xFF}), R({0x55, 0x55, 0x55, 0x55})}},
      {"v2 reaches two rows up", bytes({0x40, 1, 2, 3, 4, 0x81, 0x8B, 0x40, 0x10, 0x20, 0x30, 0x40}),
       {R({1, 2, 3, 4}), R({0, 0, 0, 0}), R({0x11, 0x22, 0x33, 0x44})}},
      // Reference rows above row 0 read as zero bits: no change, no problem.
      {"v1 on row 0", bytes({0x8A, 0x40, 1, 2, 3, 4}), {R({1, 2, 3, 4})}},
      {"v2 on row 1", bytes({0x40, 1, 2, 3, 4, 0x8B, 0x40, 5, 6, 7, 8}),
       {R({1, 2, 3, 4}), R({5, 6, 7, 8})}},
      {"85 on row 0", bytes({0x85, 0x40, 1, 2, 3, 4, 0x87}),
       {R({0, 0, 0, 0}), R({1, 2, 3, 4}), R({0, 0, 0, 0})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture p(32, 8, 1, false);
    decoded d = decode(p, c.stream, {0, 0, 8, 32});
    EXPECT_TRUE(d.end.result.ok());
    checkrows(c, d, 8);
  }
}

// 85 to 87 above row 0 give a zero row even over old contents: the mask plane
// starts all FF.
TEST(PlaneTest, RowCopyAboveTheTopIsZero) {
  picture p(64, 4, 1, false);
  decoded d = decode(p, bytes({0x85, 0x86, 0x87}), {0, 32, 4, 64}, true);
  EXPECT_TRUE(d.end.result.ok());
  for (int y = 0; y < 3; ++y) EXPECT_EQ(hex(d.rows[std::size_t(y)]), "00 00 00 00 00 00 00 00");
  EXPECT_EQ(hex(d.rows[3]), "FF FF FF FF FF FF FF FF");
}

TEST(PlaneTest, DataSizeZeroOrNegativeReadsNothing) {
  const std::string stream = bytes({0x82, 0x82});
  for (std::int32_t size : {0, -1, INT32_MIN}) {
    SCOPED_TRACE(size);
    picture p(32, 2, 1, false);
    wobaplaneend end = woba_decodeplane(p, stream.data(), stream.size(),
                                        wobaplanein{{0, 0, 2, 32}, size, 0, false});
    EXPECT_TRUE(end.result.ok());
    EXPECT_EQ(end.position, 0u);
    EXPECT_EQ(end.row, 0);
    EXPECT_EQ(hex(wobatest::bitmaprow(p, 0)), "00 00 00 00");
  }
}

TEST(PlaneTest, PatternMemoryByPictureRow) {
  picture p(32, 8, 1, false);
  decoded d = decode(p, bytes({0x84, 0x84}), {3, 0, 8, 32});
  EXPECT_EQ(hex(d.rows[3]), "55 55 55 55");
  EXPECT_EQ(hex(d.rows[4]), "AA AA AA AA");
  EXPECT_EQ(hex(d.rows[2]), "00 00 00 00");
  EXPECT_EQ(d.end.row, 5);
}

// E0 appends 16 zero bytes a unit: a 256-pixel span takes two under a count
// of 2, or one and 16 literal bytes.
TEST(PlaneTest, ZeroRunsOfSixteen) {
  picture p(256, 2, 1, false);
  std::string stream = bytes({0xA2, 0xE1, 0xE1, 0xC2});
  for (int i = 1; i <= 16; ++i) stream.push_back(char(i));
  decoded d = decode(p, stream, {0, 0, 2, 256}, true);
  EXPECT_TRUE(d.end.result.ok());
  EXPECT_EQ(d.rows[0], std::string(32, '\0'));
  EXPECT_EQ(hex(d.rows[1].substr(14)), "00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10");
}

TEST(PlaneTest, StreamEndingInsideARowLeavesIt) {
  picture p(32, 2, 1, false);
  decoded d = decode(p, bytes({0x20, 0x11, 0x22}), {0, 0, 2, 32}, true);
  EXPECT_TRUE(d.end.result.ok());
  EXPECT_EQ(hex(d.rows[0]), "FF FF FF FF");
  EXPECT_EQ(d.end.row, 0);
}

TEST(PlaneTest, EmptySpanCompletesEmptyRows) {
  picture p(64, 8, 1, false);
  decoded d = decode(p, bytes({0x90, 0x00, 0xC0, 0xE0, 0x9F}), {0, 32, 8, 32});
  EXPECT_TRUE(d.end.result.ok());
  EXPECT_EQ(d.end.row, 5);
  for (const auto& row : d.rows) EXPECT_EQ(hex(row), "00 00 00 00 00 00 00 00");
}

// Left 10, right 100: the span is columns 0 to 127, 16 bytes.
TEST(PlaneTest, SpanIsWidenedTo32PixelBounds) {
  picture p(160, 2, 1, false);
  std::string stream = bytes({0x80});
  for (int i = 1; i <= 16; ++i) stream.push_back(char(i));
  decoded d = decode(p, stream, {1, 10, 2, 100});
  EXPECT_EQ(hex(d.rows[1]), "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 00 00 00 00");
  EXPECT_EQ(d.end.position, 17u);
  EXPECT_EQ(d.end.row, 2);
}

// Mended: a plane ends when its rows reach the rectangle's bottom. As the
// opcodes were read before, the padding byte 0x82 after the last row filled
// a row below the picture's rectangle.
TEST(PlaneTest, EndsAtTheRectangleBottom) {
  picture p(32, 4, 1, false);
  decoded d = decode(p, bytes({0x40, 1, 2, 3, 4, 0x82, 0x82, 0x82}), {0, 0, 2, 32});
  EXPECT_TRUE(d.end.result.ok());
  EXPECT_EQ(hex(d.rows[1]), "FF FF FF FF");
  EXPECT_EQ(hex(d.rows[2]), "00 00 00 00");
  EXPECT_EQ(d.end.row, 2);
  EXPECT_EQ(d.end.left, 2);
  EXPECT_EQ(d.end.position, 6u);
}

// A repeat count that reaches past the bottom stops there too.
TEST(PlaneTest, RepeatStopsAtTheBottom) {
  picture p(32, 4, 1, false);
  decoded d = decode(p, bytes({0xA4, 0x82}), {0, 0, 2, 32});
  EXPECT_EQ(hex(d.rows[1]), "FF FF FF FF");
  EXPECT_EQ(hex(d.rows[2]), "00 00 00 00");
  EXPECT_EQ(d.end.row, 2);
}

// The decoder clips to the picture itself: a span past the right end of the
// rows (card width 40 here, span 64) and rows past its height.
TEST(PlaneTest, ClipsToThePicture) {
  picture p(40, 2, 1, false);
  std::string stream = bytes({0x80, 1, 2, 3, 4, 5, 6, 7, 8, 0x82, 0x8C, 0x44, 9, 9, 9, 9});
  decoded d = decode(p, stream, {0, 0, 4, 64});
  EXPECT_EQ(hex(d.rows[0]), "01 02 03 04 05");
  EXPECT_EQ(hex(d.rows[1]), "FF FF FF FF FF");
  EXPECT_EQ(d.end.result.problem, wobaproblem::rowoutside);
  EXPECT_EQ(d.end.result.offset, 11);
  EXPECT_EQ(d.end.row, 3);

  // A span wholly right of the picture writes nothing, silently.
  picture q(40, 2, 1, false);
  d = decode(q, bytes({0x82, 0x82}), {0, 64, 2, 96});
  EXPECT_TRUE(d.end.result.ok());
  EXPECT_EQ(hex(d.rows[0]), "00 00 00 00 00");
  EXPECT_EQ(d.end.row, 2);
}

TEST(PlaneTest, BytesPastTheRowAreDropped) {
  const struct {
    const char* name;
    std::string stream;
    std::vector<std::string> want;
    int offset;
  } cases[] = {
      {"literals", bytes({0x10, 0xAA, 0x40, 1, 2, 3, 4, 0x82}),
       {R({0xAA, 1, 2, 3}), R({0xFF, 0xFF, 0xFF, 0xFF})}, 2},
      {"repeats", bytes({0xA3, 0x20, 1, 2, 0x82}),
       {R({1, 2, 1, 2}), R({0xFF, 0xFF, 0xFF, 0xFF})}, 1},
      {"zeros", bytes({0x82, 0x8A, 0x0F, 0x82}),
       {R({0xFF, 0xFF, 0xFF, 0xFF}), R({0xFF, 0xFF, 0xFF, 0xFF}), R({0xFF, 0xFF, 0xFF, 0xFF})}, 2},
      {"E0", bytes({0xE1, 0x82}), {R({0, 0, 0, 0}), R({0xFF, 0xFF, 0xFF, 0xFF})}, 0},
      {"C0", bytes({0xC1, 1, 2, 3, 4, 5, 6, 7, 8, 0x10, 9}), {R({1, 2, 3, 4})}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture p(32, 4, 1, false);
    decoded d = decode(p, c.stream, {0, 0, 4, 32});
    EXPECT_EQ(d.end.result.problem, wobaproblem::rowoverflow);
    EXPECT_EQ(d.end.result.offset, c.offset);
    checkrows({c.name, c.stream, c.want}, d, 4);
  }
}

// A stream that runs into the end of the block stops at the opcode that
// cannot be read whole.
TEST(PlaneTest, CutShortByTheBlock) {
  const struct {
    const char* name;
    std::string stream;
    std::size_t limit;
    std::size_t position;
  } cases[] = {
      {"opcode", bytes({0x82, 0x82}), 1, 1},
      {"literal", bytes({0x82, 0x40, 1, 2, 3}), 5, 1},
      {"whole row", bytes({0x82, 0x80, 1, 2, 3}), 5, 1},
      {"83 operand", bytes({0x82, 0x83}), 2, 1},
      {"C0 literals", bytes({0x82, 0xC1, 1, 2, 3, 4, 5, 6, 7}), 9, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture p(32, 4, 1, false);
    std::string block = c.stream.substr(0, c.limit);
    wobaplaneend end = woba_decodeplane(p, block.data(), c.limit,
                                        wobaplanein{{0, 0, 4, 32}, 100, 0, false});
    EXPECT_EQ(end.result.problem, wobaproblem::cutshort);
    EXPECT_EQ(end.result.offset, int(c.position));
    EXPECT_EQ(end.position, c.position);
    EXPECT_EQ(end.row, 1);
    EXPECT_EQ(hex(wobatest::bitmaprow(p, 0)), "FF FF FF FF");
    EXPECT_EQ(hex(wobatest::bitmaprow(p, 1)), "00 00 00 00");
  }
}

// An opcode's operands may run past the data size: it is still performed.
TEST(PlaneTest, OperandsPastTheDataSize) {
  picture p(32, 2, 1, false);
  std::string stream = bytes({0x40, 1, 2, 3, 4});
  wobaplaneend end = woba_decodeplane(p, stream.data(), stream.size(),
                                      wobaplanein{{0, 0, 2, 32}, 2, 0, false});
  EXPECT_TRUE(end.result.ok());
  EXPECT_EQ(hex(wobatest::bitmaprow(p, 0)), "01 02 03 04");
  EXPECT_EQ(end.left, -3);
  EXPECT_EQ(end.position, 5u);
}

TEST(PlaneTest, BadRectangleDecodesNothing) {
  picture p(64, 2, 1, false);
  std::string stream = bytes({0x82});
  wobaplaneend end = woba_decodeplane(p, stream.data(), 1, wobaplanein{{0, 40, 2, 35}, 1, 0, false});
  EXPECT_EQ(end.result.problem, wobaproblem::badrect);
  EXPECT_EQ(hex(wobatest::bitmaprow(p, 0)), "00 00 00 00 00 00 00 00");
}

std::string randomrow(std::mt19937& rng, int length) {
  std::string row(std::size_t(length), '\0');
  for (auto& c : row) c = char(rng());
  return row;
}

// The one-pass delta against the passes of shift and XOR that define it, on
// every span length up to 1024 bytes. The passes cost length^2 * 8 / h, so h
// of 1 and 2 take the rows past 256 bytes at a stride that still meets both
// word sizes' tails (lengths of 4 mod 8 and 0 mod 8): pairs 4 apart, every
// 64, up to 1024.
int nextlength(int length, int h) {
  if (h > 2 || length < 256) return length + 4;
  return length % 8 == 0 ? length + 4 : length + 60;
}

TEST(HorizontalDeltaTest, MatchesThePasses) {
  std::mt19937 rng(42);
  for (int h : {1, 2, 8, 16}) {
    for (int length = 4; length <= 1024; length = nextlength(length, h)) {
      SCOPED_TRACE(testing::Message() << "h " << h << " length " << length);
      std::string row = randomrow(rng, length);
      std::string fast = row, slow = row, scratch(row.size(), '\0');
      wobahdeltafast(fast.data(), length, h);
      wobahdeltakpass(slow.data(), scratch.data(), length, h);
      ASSERT_EQ(fast, slow);
    }
  }
}

// And both against the bit-by-bit definition: each pixel XOR the finished
// pixel h to its left.
TEST(HorizontalDeltaTest, MatchesTheDefinition) {
  std::mt19937 rng(3);
  for (int h : {1, 2, 8, 16}) {
    for (int length : {4, 8, 12, 64, 68}) {
      SCOPED_TRACE(testing::Message() << "h " << h << " length " << length);
      std::string row = randomrow(rng, length);
      std::string want = row;
      auto bit = [&](int i) { return (unsigned char)want[std::size_t(i / 8)] >> (7 - i % 8) & 1; };
      for (int i = h; i < length * 8; ++i) {
        if (bit(i - h)) want[std::size_t(i / 8)] = char(want[std::size_t(i / 8)] ^ (0x80 >> (i % 8)));
      }
      std::string fast = row;
      wobahdeltafast(fast.data(), length, h);
      EXPECT_EQ(hex(fast), hex(want));
    }
  }
}

// The plane decoded with the passes gives the same picture.
TEST(HorizontalDeltaTest, PlaneWithPassesIsTheSame) {
  std::mt19937 rng(5);
  std::string stream;
  for (int y = 0; y < 40; ++y) {
    stream.push_back(char(0x88 + y % 8));
    stream.push_back(char(0xC2));
    stream += randomrow(rng, 16);
  }
  picture a(64, 40, 1, false), b(64, 40, 1, false);
  wobaplanein in{{0, 0, 40, 64}, std::int32_t(stream.size()), 0, false};
  woba_decodeplane(a, stream.data(), stream.size(), in);
  in.hdelta = wobahdelta::kpass;
  woba_decodeplane(b, stream.data(), stream.size(), in);
  EXPECT_EQ(std::string(a.gbitmap(), 320), std::string(b.gbitmap(), 320));
}

}  // namespace
