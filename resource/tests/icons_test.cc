// Icon and cursor shapes the real forks lack: cursors, colour icons without
// a mask, cicn with its own colour table, and resources too short to draw.
#include "resource/icons.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/wrapwriters.h"

namespace {

struct pixel {
  int x, y;
  std::uint32_t rgb;
  bool opaque;
};

// Pixels are stored row by row, four bytes each: red, green, blue, alpha. In an image 4 wide,
// pixel (3,1) starts at (1 * 4 + 3) * 4 = 28. Alpha is left out of the result and checked apart.
std::uint32_t rgbat(const resource::rgbaimage& im, int x, int y) {
  std::size_t at = (std::size_t(y) * std::size_t(im.width) + std::size_t(x)) * 4;
  return std::uint32_t(im.pixels[at]) << 16 | std::uint32_t(im.pixels[at + 1]) << 8 | im.pixels[at + 2];
}

// A 4 x 2 cicn at 8 bits with a 3-colour table (index 1 red, 2 green,
// 3 blue) and a mask that hides its last column.
std::string cicn() {
  std::string c;
  base::put32(c, 0);
  // The high bit marks a PixMap and the rest is the row length: 4 pixels of 8 bits take 4 bytes.
  base::put16(c, 0x8000 | 4);  // rowBytes, a PixMap
  // Bounds are top, left, bottom, right, so this is 2 rows of 4 columns.
  for (int v : {0, 0, 2, 4}) base::put16(c, std::uint16_t(v));
  base::put16(c, 0), base::put16(c, 0), base::put32(c, 0);
  // Resolutions are 16.16 fixed point: 0x0048 is 72 to the inch.
  base::put32(c, 0x00480000), base::put32(c, 0x00480000);
  base::put16(c, 0), base::put16(c, 8), base::put16(c, 1), base::put16(c, 8);
  base::put32(c, 0), base::put32(c, 0), base::put32(c, 0);
  for (int rb : {1, 1}) {  // mask, then bitmap
    base::put32(c, 0);
    base::put16(c, std::uint16_t(rb));
    for (int v : {0, 0, 2, 4}) base::put16(c, std::uint16_t(v));
  }
  base::put32(c, 0);
  // 0xE0 is 1110 0000, so columns 0 to 2 show and column 3 is hidden, in both rows.
  c += std::string("\xE0\xE0", 2);  // mask rows
  c += std::string("\x00\x00", 2);  // bitmap rows
  // The last word is the colour count less one: 2 for three colours.
  base::put32(c, 0), base::put16(c, 0), base::put16(c, 2);
  for (unsigned i = 1; i <= 3; ++i) {
    base::put16(c, std::uint16_t(i));
    base::put16(c, i == 1 ? 0xFFFF : 0), base::put16(c, i == 2 ? 0xFFFF : 0), base::put16(c, i == 3 ? 0xFFFF : 0);
  }
  // Row 0 is 1 2 3 1 and row 1 is 3 2 1 3. Pixel (3,0) is red in the data but must come out
  // transparent, which shows that the mask is applied.
  c += std::string("\x01\x02\x03\x01\x03\x02\x01\x03", 8);
  return c;
}

TEST(Icons, Shapes) {
  // 32 bytes of image, 32 of mask and 4 for the hot spot. Pixel (1,0) is in the mask but not the
  // image, so it is opaque white.
  std::string curs(68, '\0');
  curs[0] = '\x80';         // image: pixel (0,0) black
  curs[32] = '\xC0';        // mask: (0,0) and (1,0)
  std::string icl4(512, '\0');
  // Two pixels to a byte, high half first: index 3, then index 15.
  icl4[0] = '\x3F';         // red, black
  // The cut cicn ends at byte 100, inside the first entry of its colour table, which starts at 94.
  // The short ICON lacks a single byte.
  const std::string fork = wrapfix::fork({{"CURS", 1, "", curs},
                                          {"icl4", 2, "", icl4},
                                          {"cicn", 3, "", cicn()},
                                          {"ICON", 4, "", std::string(127, '\xFF')},
                                          {"cicn", 5, "", cicn().substr(0, 100)},
                                          {"ics8", 6, "", std::string(256, '\x23')}});
  resource::forkmap map = resource::readfork(base::bytes(fork));
  ASSERT_EQ(map.entries.size(), 6u);
  const struct {
    const char* name;
    std::int16_t id;
    int width, height;
    std::vector<pixel> pixels;
    const char* reason;  // "" when it decodes
  } cases[] = {
      {"cursor with mask", 1, 16, 16, {{0, 0, 0x000000, true}, {1, 0, 0xFFFFFF, true}, {2, 0, 0xFFFFFF, false}}, ""},
      {"icl4 without ICN#, opaque", 2, 32, 32, {{0, 0, 0xDD0806, true}, {1, 0, 0x000000, true}, {5, 5, 0xFFFFFF, true}}, ""},
      {"cicn, own colours and mask", 3, 4, 2, {{0, 0, 0xFF0000, true}, {1, 0, 0x00FF00, true}, {0, 1, 0x0000FF, true}, {3, 0, 0xFF0000, false}}, ""},
      {"ICON a byte short", 4, 0, 0, {}, "of 127 bytes, not 128"},
      {"cicn cut", 5, 0, 0, {}, "cut short"},
      {"ics8 index 0x23", 6, 16, 16, {{15, 15, 0xFF0000, true}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resource::rgbaimage im;
    std::string reason;
    const resource::entry* e = nullptr;
    // The search goes by id alone, so ids must stay unique across types in this fork; with a
    // repeated id the last entry would win.
    for (const resource::entry& x : map.entries) e = x.id == c.id ? &x : e;
    ASSERT_NE(e, nullptr);
    bool ok = resource::decodeicon(map, *e, im, reason);
    ASSERT_EQ(ok, *c.reason == 0) << reason;
    if (!ok) {
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
      continue;
    }
    EXPECT_EQ(im.width, c.width);
    EXPECT_EQ(im.height, c.height);
    for (const pixel& p : c.pixels) {
      SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
      // Only full alpha counts as opaque; a half-transparent pixel would fail the cases that
      // expect true.
      bool opaque = im.pixels[(std::size_t(p.y) * im.width + p.x) * 4 + 3] == 255;
      EXPECT_EQ(opaque, p.opaque);
      // The colour under a transparent pixel is left open, so the white and red given for those
      // pixels are not compared.
      if (p.opaque) {
        EXPECT_EQ(rgbat(im, p.x, p.y), p.rgb);
      }
    }
  }
}

TEST(Icons, IconBitsForButtons) {
  std::string good(128, '\0');
  good[0] = '\x80';
  // Marks in the first and last bytes show that all 128 are copied, in order.
  good[127] = '\x01';
  const std::string fork = wrapfix::fork({{"ICON", 1000, "", good}, {"ICON", 1001, "", std::string(64, 'x')},
                                          {"ICN#", 1002, "", std::string(256, 'x')}});
  resource::forkmap map = resource::readfork(base::bytes(fork));
  std::array<std::uint8_t, 128> bits{};
  ASSERT_TRUE(resource::iconbits(map, 1000, bits));
  EXPECT_EQ(bits[0], 0x80);
  EXPECT_EQ(bits[127], 0x01);
  EXPECT_FALSE(resource::iconbits(map, 1001, bits));  // too short
  EXPECT_FALSE(resource::iconbits(map, 1002, bits));  // not an ICON
  EXPECT_FALSE(resource::iconbits(map, 7, bits));
}

}  // namespace
