/*
 * Checks the byte-string shift and XOR routines and __min against fixed examples and a slow
 * reference. The routines under test work in place, so the shift tests go through a helper that
 * shifts a copy and returns it. That result is compared with literal bytes, or with a second shift
 * built one bit at a time. The remaining tests call the routines on local buffers and also look at
 * the bytes around the range being changed.
 */
#include "woba/bitstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using bytevector = std::vector<unsigned char>;

bytevector shifted(bytevector in, int count) {
  shiftnstr(reinterpret_cast<char*>(in.data()), int(in.size()), count);
  return in;
}

// The n bytes as one big-endian number shifted right bit by bit.
bytevector bitbybit(const bytevector& in, int count) {
  bytevector out(in.size(), 0);
  long bits = long(in.size()) * 8;
  for (long i = 0; i < bits; ++i) {
    // Bit 0 is the top bit of byte 0. With count 5, output bit 12 comes from input bit 7: the
    // lowest bit of in[0] lands as 0x08 in out[1].
    long from = i - count;
    // Zero and negative counts leave the bytes unchanged, as the -5 example expects of shiftnstr.
    if (count <= 0) from = i;
    // Nothing moves in from the left: out starts as zeros, so these bits stay 0.
    if (from < 0) continue;
    if (in[from / 8] >> (7 - from % 8) & 1) out[i / 8] |= (unsigned char)(0x80 >> (i % 8));
  }
  return out;
}

TEST(ShiftnstrTest, Examples) {
  const bytevector in = {0x81, 0x42, 0xF0, 0x0F};
  // Count 20 is two bytes and four bits, so 81 42 ends up as 08 14 in the last two bytes. At 31
  // only the top bit of 0x81 is left.
  struct {
    int count;
    bytevector want;
  } cases[] = {
      {1, {0x40, 0xA1, 0x78, 0x07}},  {4, {0x08, 0x14, 0x2F, 0x00}},
      {8, {0x00, 0x81, 0x42, 0xF0}},  {16, {0x00, 0x00, 0x81, 0x42}},
      {0, {0x81, 0x42, 0xF0, 0x0F}},  {-5, {0x81, 0x42, 0xF0, 0x0F}},
      {20, {0x00, 0x00, 0x08, 0x14}}, {24, {0x00, 0x00, 0x00, 0x81}},
      {31, {0x00, 0x00, 0x00, 0x01}}, {32, {0x00, 0x00, 0x00, 0x00}},
      {1000000, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(shifted(in, c.count), c.want);
  }
  EXPECT_EQ(shifted({0xFF}, 3), bytevector{0x1F});
}

// Every count, small and past 16, is the logical right shift of the bytes.
TEST(ShiftnstrTest, IsTheLogicalRightShift) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int n : {1, 2, 3, 4, 7, 12}) {
    bytevector in(static_cast<std::size_t>(n), 0);
    for (auto& b : in) b = (unsigned char)rng();
    // Runs 9 counts past the full width, where the result must be all zeros.
    for (int count = 0; count <= n * 8 + 9; ++count) {
      SCOPED_TRACE(testing::Message() << "n " << n << " count " << count);
      ASSERT_EQ(shifted(in, count), bitbybit(in, count));
    }
  }
}

TEST(ShiftnstrTest, TouchesOnlyItsBytes) {
  bytevector buf = {0xFF, 0xFF, 0xFF, 0xFF};
  // 20 exceeds the 16 bits in range, so both middle bytes clear while the outer FF bytes act as
  // guards.
  shiftnstr(reinterpret_cast<char*>(buf.data()) + 1, 2, 20);
  EXPECT_EQ(buf, (bytevector{0xFF, 0x00, 0x00, 0xFF}));
  shiftnstr(reinterpret_cast<char*>(buf.data()), 0, 3);
  shiftnstr(reinterpret_cast<char*>(buf.data()), -2, 3);
  EXPECT_EQ(buf, (bytevector{0xFF, 0x00, 0x00, 0xFF}));
}

TEST(ShiftstrTest, ShiftsUpToTheTerminator) {
  char s[] = "AB";
  shiftstr(s, 8);
  EXPECT_EQ(s[0], 0x00);
  EXPECT_EQ(s[1], 0x41);
  EXPECT_EQ(s[2], 0x00);
  // The shifted-in zero now ends the string at once, though 0x41 still follows it.
  EXPECT_EQ(std::strlen(s), 0u);
}

TEST(XornstrTest, CountsAndSelf) {
  char a[] = {0x12, 0x34, 0x56, 0x78};
  const char b[] = {char(0xFF), char(0xFF), char(0xFF), char(0xFF)};
  xornstr(a, b, 0);
  xornstr(a, b, -1);
  EXPECT_EQ(std::string(a, 4), std::string("\x12\x34\x56\x78", 4));
  xornstr(a, b, 2);
  EXPECT_EQ(std::string(a, 4), std::string("\xED\xCB\x56\x78", 4));
  // Source and destination may be the same buffer: three bytes cancel to zero and the fourth keeps
  // 0x78.
  xornstr(a, a, 3);
  EXPECT_EQ(std::string(a, 4), std::string("\x00\x00\x00\x78", 4));
}

TEST(XorstrTest, StopsAtTheShorterString) {
  // Upper and lower case letters differ by 0x20, so 'A' ^ 'a' gives a space.
  struct {
    const char* name;
    std::string a, b, want;
  } cases[] = {
      {"same length", "AB", "ab", "  "},
      {"second shorter", "ABC", "a", " BC"},
      {"second empty", "ABC", "", "ABC"},
      {"first shorter", "A", "abc", " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string a = c.a;
    xorstr(a.data(), c.b.c_str());
    EXPECT_EQ(a, c.want);
    // For "A" with "abc", going one byte too far would turn the terminator into 'b'.
    EXPECT_EQ(a.c_str()[a.size()], '\0');
  }
}

TEST(MinTest, Smaller) {
  EXPECT_EQ(__min(3, -2), -2);
  EXPECT_EQ(__min(-2, 3), -2);
  EXPECT_EQ(__min(5, 5), 5);
}

}  // namespace
