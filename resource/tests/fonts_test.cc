// FONT/NFNT strikes and the FOND families that name them.
#include "resource/fonts.h"

#include <gtest/gtest.h>

#include <string>

#include "resource/tests/fontswriter.h"
#include "testing/wrapwriters.h"

namespace {

// Two characters and a missing glyph, 3 rows above the baseline and 1 below.
fontfix::strikeplan plan() {
  fontfix::strikeplan p = fontfix::tiny();
  p.glyphs[-1] = {{"#", "#", "#", "#"}, 2, 1};
  return p;
}

// The glyph's pixels as rows of '#' and '.'.
std::vector<std::string> rows(const resource::strike& s, const resource::strikeglyph& g) {
  std::vector<std::string> out;
  for (int y = 0; y < s.height; ++y) {
    std::string row;
    for (int x = 0; x < g.width; ++x) row += s.ink(g, x, y) ? '#' : '.';
    out.push_back(row);
  }
  return out;
}

TEST(Strike, ReadsGlyphsMetricsAndTheMissingGlyph) {
  const std::string bytes = fontfix::strike(plan());
  resource::strike s;
  std::string reason;
  ASSERT_TRUE(resource::readstrike(base::bytes(bytes), s, reason)) << reason;
  EXPECT_EQ(s.first, 'A');
  EXPECT_EQ(s.last, 'C');
  EXPECT_EQ(s.ascent, 3);
  EXPECT_EQ(s.descent, 1);
  EXPECT_EQ(s.leading, 1);
  struct {
    int code;
    std::vector<std::string> want;
    int advance, offset;
  } cases[] = {
      {'A', {".#.", "#.#", "###", "#.#"}, 4, 0},
      {'C', {"##", "#.", "##", ".."}, 3, -1},
      {'B', {"#", "#", "#", "#"}, 2, 0},    // in the range, no glyph: the missing one
      {'z', {"#", "#", "#", "#"}, 2, 0},    // outside it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const resource::strikeglyph* g = s.find(c.code);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(rows(s, *g), c.want);
    EXPECT_EQ(g->advance, c.advance);
    EXPECT_EQ(g->offset, c.offset);  // kernMax -1 included
  }
}

TEST(Strike, DamageIsRefusedOrLeftOut) {
  const std::string good = fontfix::strike(plan());
  auto with16 = [&](std::size_t at, int v) {
    std::string s = good;
    s[at] = static_cast<char>((v >> 8) & 0xFF);
    s[at + 1] = static_cast<char>(v & 0xFF);
    return s;
  };
  struct {
    const char* name;
    std::string bytes;
  } refused[] = {
      {"empty", ""},
      {"header cut", good.substr(0, 20)},
      {"tables cut", good.substr(0, good.size() - 2)},
      {"last before first", with16(4, 'A' - 2)},
      {"last past 255", with16(4, 300)},
      {"table offset past the end", with16(16, 0x7FFF)},
      {"height huge", with16(14, 0x7FFF)},
      {"row words negative", with16(24, -1)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    resource::strike s;
    std::string reason;
    EXPECT_FALSE(resource::readstrike(base::bytes(c.bytes), s, reason));
    EXPECT_FALSE(reason.empty());
  }
  // A location past the image's columns loses that glyph only. The
  // location table follows the 26-byte header and the image (4 rows of
  // one word).
  const std::size_t loc = 26 + 4 * 2;
  resource::strike s;
  std::string reason;
  ASSERT_TRUE(resource::readstrike(base::bytes(with16(loc + 2, 0x7000)), s, reason)) << reason;
  EXPECT_EQ(s.glyphs.count('A'), 0u);
  EXPECT_EQ(s.glyphs.count('C'), 1u);
  EXPECT_EQ(s.glyphs.count(-1), 1u);
}

TEST(Strike, GlyphsClaimingTheImageOverAndOverAreLeftOut) {
  fontfix::strikeplan p;
  p.ascent = 1;
  for (int c = 'A'; c <= 'Z'; ++c) p.glyphs[c] = {{"#"}, 1, 0};
  std::string bytes = fontfix::strike(p);  // 26 columns in an image of 2 words: 32
  // Locations 0, 32, 0, 32...: every other glyph claims the whole image.
  const std::size_t loc = 26 + 4;
  for (int i = 0; i < 28; ++i) bytes[loc + 2 * i + 1] = static_cast<char>(i % 2 ? 32 : 0);
  resource::strike s;
  std::string reason;
  ASSERT_TRUE(resource::readstrike(base::bytes(bytes), s, reason)) << reason;
  int whole = 0;
  for (const auto& g : s.glyphs) whole += g.second.width == 32;
  EXPECT_EQ(whole, (2 * 32 + 256) / 32);  // 10 of the 13
}

TEST(Strike, FamiliesBySizeThroughFondAndTheOldNumbering) {
  const std::string font = fontfix::strike(plan());
  const std::string fork = wrapfix::fork({
      {"FOND", 300, "Tiny", fontfix::fond(300, {{9, 0, 1000}, {9, 1, 1001}, {12, 0, 999}})},
      {"NFNT", 1000, "", font},
      {"NFNT", 1001, "", font},  // bold: not used for plain text
      {"FONT", 200 * 128, "Old", ""},
      {"FONT", 200 * 128 + 10, "", font},
      {"FONT", 201 * 128 + 14, "", font},  // no family FONT names it
  });
  const auto fonts = resource::bitmapfonts(base::bytes(fork));
  std::vector<std::pair<std::string, int>> got;
  for (const auto& f : fonts) got.push_back(f.first);
  // 12 names an id the fork lacks.
  const std::vector<std::pair<std::string, int>> want = {{"old", 10}, {"tiny", 9}};
  EXPECT_EQ(got, want);
}

// One FOND naming one strike at thousands of sizes: the strike is read once
// and shared by the sizes, which are at most one for each 64 bytes of the
// fork.
TEST(Strike, OneStrikeAtManySizesIsReadOnce) {
  fontfix::strikeplan p = plan();
  for (int c = 32; c < 256; ++c) p.glyphs[c] = p.glyphs.begin()->second;
  const std::string font = fontfix::strike(p);
  std::vector<std::vector<int>> sizes;
  for (int size = 1; size <= 8000; ++size) sizes.push_back({size, 0, 1000});
  const std::string fork = wrapfix::fork({{"FOND", 300, "Bomb", fontfix::fond(300, sizes)},
                                          {"NFNT", 1000, "", font}});
  const auto fonts = resource::bitmapfonts(base::bytes(fork));
  ASSERT_EQ(fonts.size(), fork.size() / resource::bytespersize);
  EXPECT_EQ(fonts.begin()->first, std::make_pair(std::string("bomb"), 1));
  for (const auto& [key, s] : fonts) EXPECT_EQ(s, fonts.begin()->second) << key.second;
}

}  // namespace
