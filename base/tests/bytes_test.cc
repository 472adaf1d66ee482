/*
 * Reads an eleven-byte sample through base::bytes at given offsets, then through base::cursor in
 * sequence, and checks how awkward bytes are shown in messages. Numbers are big-endian. The cursor
 * remembers its first failure, whereas each read at an offset stands alone.
 */
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/diag.h"

namespace {

const unsigned char sample[] = {0x80, 0x01, 0xFF, 0xFE, 0x00, 'h', 'i', 0x00, 2, 'o', 'k'};

TEST(Bytes, ReadsBigEndianAndSigned) {
  base::bytes b(sample, sizeof sample);
  EXPECT_EQ(b.u16(0), 0x8001);
  EXPECT_EQ(b.s16(0), -32767);
  EXPECT_EQ(b.u32(0), 0x8001FFFEu);
  EXPECT_EQ(b.s32(0), static_cast<std::int32_t>(0x8001FFFE));
  std::uint32_t v24 = 0;
  ASSERT_TRUE(b.u24(1, v24));
  EXPECT_EQ(v24, 0x01FFFEu);
}

TEST(Bytes, ReadsPastTheEndFailAndLeaveTheOutputAlone) {
  base::bytes b(sample, sizeof sample);
  // Offsets and lengths near the top of size_t make a plain at + n wrap: huge + 1 is 0 and huge -
  // 1 + 4 is 2, both of which a sum compared with the size would accept.
  const std::size_t huge = std::numeric_limits<std::size_t>::max();
  struct {
    std::size_t at;
    std::size_t n;
  } cases[] = {{sizeof sample, 1}, {sizeof sample - 1, 2}, {huge, 1}, {1, huge}, {huge - 1, 4}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.at) + "+" + std::to_string(c.n));
    EXPECT_FALSE(b.has(c.at, c.n));
    base::bytes out(sample, 3);
    EXPECT_FALSE(b.take(c.at, c.n, out));
    EXPECT_EQ(out.size(), 3u);
    std::uint32_t v = 7;
    if (c.n <= 4) {
      EXPECT_FALSE(b.u32(c.at, v));
      EXPECT_EQ(v, 7u);
    }
  }
  EXPECT_TRUE(b.has(sizeof sample, 0));
  EXPECT_EQ(b.u32(sizeof sample - 2), 0u);
  EXPECT_TRUE(b.from(huge).empty());
}

TEST(Bytes, Strings) {
  base::bytes b(sample, sizeof sample);
  std::string_view s;
  EXPECT_TRUE(b.cstring(5, s));
  EXPECT_EQ(s, "hi");
  EXPECT_TRUE(b.pstring(8, s));
  EXPECT_EQ(s, "ok");
  EXPECT_FALSE(b.cstring(9, s));  // runs to the end with no NUL
  EXPECT_EQ(s, "ok");
  EXPECT_FALSE(b.pstring(9, s));  // 'o' claims 111 bytes
  EXPECT_FALSE(b.cstring(sizeof sample, s));
  EXPECT_TRUE(s.empty());
}

TEST(Cursor, FirstFailureSticks) {
  base::cursor c(base::bytes(sample, sizeof sample));
  EXPECT_EQ(c.u32(), 0x8001FFFEu);
  c.skip(4);
  // Four bytes read and four skipped leave the cursor at 8, where 2 and 'o' (0x6F) stand; this
  // read leaves it at 10, the offset the failure below reports.
  EXPECT_EQ(c.u16(), 0x026Fu);
  EXPECT_TRUE(c.ok());
  EXPECT_EQ(c.u16(), 0u);  // one byte left
  EXPECT_FALSE(c.ok());
  EXPECT_EQ(c.failedat(), 10u);
  EXPECT_EQ(c.u8(), 0u);  // even though one byte is there: the record is broken
  EXPECT_EQ(c.failedat(), 10u);
}

TEST(Diag, ShowBytesEscapesWhatCouldBreakALine) {
  EXPECT_EQ(base::showbytes(std::string("A\n\\\x80\"", 5)), "A\\x0a\\\\\\x80\"");
  EXPECT_EQ(base::showbytes("a\"b", true), "a\\\"b");
  EXPECT_EQ(base::showbytes(std::string("\0", 1)), "\\x00");
}

}  // namespace
