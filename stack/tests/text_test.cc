/*
 * Feeds fixed byte strings to textcodec and knownencoding and checks the UTF-8 that comes back,
 * the count of replaced characters, the character positions given for byte cuts, and the refusal
 * of unknown encoding names.
 */
#include "stack/text.h"

#include <gtest/gtest.h>

namespace {

using hcstack::textcodec;

TEST(Text, ConvertsByEncodingWithLineEndsAndReplacement) {
  struct tcase {
    const char* name;
    const char* encoding;
    std::string raw;
    std::string want;
    std::size_t unmapped;
  };
  const tcase cases[] = {
      {"ascii with CR", "MACINTOSH", "one\rtwo\r", "one\ntwo\n", 0},
      {"MacRoman high bytes", "MACINTOSH", "\x8A\xA5\xC2\xD2\xD3", "\xC3\xA4\xE2\x80\xA2\xC2\xAC\xE2\x80\x9C\xE2\x80\x9D", 0},
      {"0xDB is the euro sign", "MACINTOSH", "\xDB", "\xE2\x82\xAC", 0},
      {"0xF0 is the Apple logo U+F8FF", "MACINTOSH", "a\xF0" "b", "a\xEF\xA3\xBF" "b", 0},
      {"the same under another name", "MAC", "\xF0", "\xEF\xA3\xBF", 0},
      {"tab kept", "MACINTOSH", "a\tb", "a\tb", 0},
      {"empty", "MACINTOSH", "", "", 0},
      {"Shift_JIS kanji", "SHIFT_JIS", "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC", 0},
      {"Shift_JIS bad lead byte", "SHIFT_JIS", "a\xA0" "b", "a\xEF\xBF\xBD" "b", 1},
      {"Shift_JIS cut at the end", "SHIFT_JIS", "ab\x93", "ab\xEF\xBF\xBD", 1},
      {"ASCII rejects high bytes", "ASCII", "\x80x\xFF", "\xEF\xBF\xBDx\xEF\xBF\xBD", 2},
  };
  for (const tcase& c : cases) {
    SCOPED_TRACE(c.name);
    textcodec codec(c.encoding);
    ASSERT_TRUE(codec.ok());
    // Starts at a count no case expects, so the check below also fails if convert leaves it unset.
    std::size_t unmapped = 99;
    EXPECT_EQ(codec.convert(c.raw, unmapped), c.want);
    EXPECT_EQ(unmapped, c.unmapped);
  }
}

TEST(Text, CutsCountCharactersOfTheConvertedText) {
  textcodec mac("MACINTOSH");
  std::size_t unmapped = 0;
  std::vector<std::size_t> chars;
  // Each raw byte is one character here, so the counts equal the cuts. Counting output bytes
  // instead would give 0, 4, 5, 9, as \x8A grows to two bytes and \xA5 to three.
  mac.convert("\x8A\x8A" "ab\xA5", unmapped, {0, 2, 3, 5}, &chars);
  EXPECT_EQ(chars, (std::vector<std::size_t>{0, 2, 3, 5}));

  // Two-byte characters: byte offsets 0, 2, 4 are characters 0, 1, 2; a cut
  // inside a character counts it after.
  textcodec sjis("SHIFT_JIS");
  // The cut at 3 falls between \x96 and \x7B, so it reports 1, the same as the cut at 2.
  std::string t = sjis.convert("\x93\xFA\x96\x7B" "x", unmapped, {0, 2, 3, 4}, &chars);
  EXPECT_EQ(t, "\xE6\x97\xA5\xE6\x9C\xAC" "x");
  EXPECT_EQ(chars, (std::vector<std::size_t>{0, 1, 1, 2}));
}

TEST(Text, UnknownEncodingsAreRefused) {
  EXPECT_TRUE(hcstack::knownencoding("MACINTOSH"));
  EXPECT_TRUE(hcstack::knownencoding("Shift_JIS"));
  EXPECT_FALSE(hcstack::knownencoding("NO-SUCH-ENCODING"));
  EXPECT_FALSE(hcstack::knownencoding(""));
  // An unknown name must still construct an object; ok() is what reports the refusal.
  EXPECT_FALSE(textcodec("NO-SUCH-ENCODING").ok());
}

}  // namespace
