/*
 * Checks the conversion of old Macintosh text to UTF-8 against expectations made without the
 * library: a table of code points kept here, encoded by utf8of(), and literal byte strings.
 * MacRoman is compared byte by byte, then as one string through macromantoutf8() and through
 * textcodec. The other tests give textcodec small inputs and look at the text, the count of
 * unmapped bytes and the character counts at the cuts. Names other than MacRoman go through iconv,
 * so the Shift_JIS and ASCII cases need an iconv that knows them.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using base::textcodec;

// Apple's mapping of Mac OS Roman to Unicode, byte 0x00 to 0xFF, written
// out on its own here so that a slip in the table of the library shows.
constexpr char32_t apple[256] = {
    0x0000, 0x0001, 0x0002, 0x0003, 0x0004, 0x0005, 0x0006, 0x0007,  // 0x00
    0x0008, 0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x000E, 0x000F,  // 0x08
    0x0010, 0x0011, 0x0012, 0x0013, 0x0014, 0x0015, 0x0016, 0x0017,  // 0x10
    0x0018, 0x0019, 0x001A, 0x001B, 0x001C, 0x001D, 0x001E, 0x001F,  // 0x18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 0x20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 0x28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 0x30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 0x38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 0x40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 0x48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 0x50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 0x58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 0x60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 0x68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 0x70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x007F,  // 0x78
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,  // 0x80
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,  // 0x88
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,  // 0x90
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,  // 0x98
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,  // 0xA0
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,  // 0xA8
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,  // 0xB0
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,  // 0xB8
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,  // 0xC0
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,  // 0xC8
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,  // 0xD0
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,  // 0xD8
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,  // 0xE0
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,  // 0xE8
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,  // 0xF0
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,  // 0xF8
};

// UTF-8 of one character, for the want side.
std::string utf8of(char32_t c) {
  // Three bytes are the longest form needed, since the highest entry in the table is 0xFB02; a
  // character above 0xFFFF would come out wrong.
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // For 0x20AC the top four bits give 0xE2, the middle six 0x82 and the low six 0xAC.
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(MacRoman, EveryByteIsAppleMapping) {
  std::string all, want;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(base::macromanchar(static_cast<unsigned char>(b)), apple[b]);
    all += static_cast<char>(b);
    want += utf8of(apple[b]);
  }
  // Compared as it is, because this function leaves CR alone; only textcodec turns it into LF.
  EXPECT_EQ(base::macromantoutf8(all), want);
  // The stack reader's codec gives the same, CR aside.
  textcodec mac("MACINTOSH");
  // Starts at a wrong value so that the check for 0 proves convert() wrote it.
  std::size_t unmapped = 99;
  std::string got = mac.convert(all, unmapped);
  EXPECT_EQ(unmapped, 0u);
  // Bytes below 0x80 take one byte each in UTF-8, so the CR put in as byte 13 is still at index
  // 13. The assertion comes before the patch, which would otherwise hide a CR left unconverted.
  ASSERT_EQ(got[13], '\n');
  got[13] = '\r';
  EXPECT_EQ(got, want);
}

TEST(MacRoman, NamesOfTheEncoding) {
  struct {
    const char* name;
    bool macroman;
  } cases[] = {
      {"MACINTOSH", true}, {"macintosh", true}, {"MAC", true},           {"csMacintosh", true},
      {"MacRoman", true},  {"x-mac-roman", true}, {"MAC-CYRILLIC", false}, {"MACINTOSHX", false},
      {"", false},         {"SHIFT_JIS", false},
  };
  // The whole name has to match, whatever its case: MACINTOSHX and MAC-CYRILLIC begin with
  // accepted names and are still refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(base::ismacroman(c.name), c.macroman);
  }
}

TEST(Text, ConvertsByEncodingWithLineEndsAndReplacement) {
  struct tcase {
    const char* name;
    const char* encoding;
    std::string raw;
    std::string want;
    // Counts replaced bytes: in the ASCII case 0x80 and 0xFF each become U+FFFD while the x
    // between them survives, giving 2.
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
    // An assertion, since without a converter the checks below mean nothing; it ends the whole
    // test, so later cases do not run.
    ASSERT_TRUE(codec.ok());
    std::size_t unmapped = 99;
    EXPECT_EQ(codec.convert(c.raw, unmapped), c.want);
    EXPECT_EQ(unmapped, c.unmapped);
  }
}

TEST(Text, CutsCountCharactersOfTheConvertedText) {
  textcodec mac("MACINTOSH");
  std::size_t unmapped = 0;
  std::vector<std::size_t> chars;
  // One byte is one character here, so the counts equal the cuts even though the UTF-8 is 9 bytes
  // long. The literal is split because a hex escape would take the a and b as further digits.
  mac.convert("\x8A\x8A" "ab\xA5", unmapped, {0, 2, 3, 5}, &chars);
  EXPECT_EQ(chars, (std::vector<std::size_t>{0, 2, 3, 5}));

  // Two-byte characters: byte offsets 0, 2, 4 are characters 0, 1, 2; a cut
  // inside a character counts it after.
  textcodec sjis("SHIFT_JIS");
  // The cut at 3 falls between 0x96 and 0x7B: that character is held back, so the count stays 1,
  // and it is completed by the cut at 4, which makes 2. The x after the last cut must still be
  // converted.
  std::string t = sjis.convert("\x93\xFA\x96\x7B" "x", unmapped, {0, 2, 3, 4}, &chars);
  EXPECT_EQ(t, "\xE6\x97\xA5\xE6\x9C\xAC" "x");
  EXPECT_EQ(chars, (std::vector<std::size_t>{0, 1, 1, 2}));
}

TEST(Text, UnknownEncodingsAreRefused) {
  EXPECT_TRUE(base::knownencoding("MACINTOSH"));
  EXPECT_TRUE(base::knownencoding("Shift_JIS"));
  EXPECT_FALSE(base::knownencoding("NO-SUCH-ENCODING"));
  EXPECT_FALSE(base::knownencoding(""));
  // The constructor does not report an unknown name itself; callers have to ask ok().
  EXPECT_FALSE(textcodec("NO-SUCH-ENCODING").ok());
}

}  // namespace
