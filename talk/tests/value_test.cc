/*
 * Checks the conversions between text and numbers, mostly through tables of cases, and then the
 * value class that rests on them. Reading goes through tonumber; printing goes through
 * numberformat::parse and then numbertext. The tests share no state, and each builds the formats
 * it needs.
 */
#include "talk/value.h"

#include <gtest/gtest.h>

namespace talk {
namespace {

TEST(NumberTest, ReadsWhatHyperTalkReads) {
  struct {
    const char* name;
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"integer", "42", 42},
      {"negative", "-99.9", -99.9},
      {"leading point", ".5", 0.5},
      {"trailing point", "5.", 5},
      {"blanks around", "  7\n", 7},
      {"plus sign", "+323.33", std::nullopt},
      {"exponent", "3.2E+22", std::nullopt},
      {"empty", "", std::nullopt},
      {"point alone", ".", std::nullopt},
      {"minus alone", "-", std::nullopt},
      {"two points", "1.2.3", std::nullopt},
      {"inner blank", "1 2", std::nullopt},
      {"word", "ten", std::nullopt},
      {"big", "100000000000000000000", 1e20},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The doubles are compared exactly, with no tolerance, so the reader must arrive at the same
    // double as the literal.
    EXPECT_EQ(tonumber(c.text), c.want);
  }
}

TEST(NumberTest, PrintsThroughNumberFormat) {
  // The table of formats in the reference: inputs 0, 0.00715, 0.715, 7.15, 7150.
  struct {
    const char* format;
    const char* want[5];
  } cases[] = {
      {"0.######", {"0", "0.00715", "0.715", "7.15", "7150"}},
      {"0.##", {"0", "0.01", "0.72", "7.15", "7150"}},
      {"0.#", {"0", "0", "0.7", "7.2", "7150"}},
      {"0.00", {"0.00", "0.01", "0.72", "7.15", "7150.00"}},
      {"0", {"0", "0", "1", "7", "7150"}},
  };
  const double in[5] = {0, 0.00715, 0.715, 7.15, 7150};
  for (auto& c : cases) {
    auto f = numberformat::parse(c.format);
    // Stops here if the format is refused, because the loop below dereferences f.
    ASSERT_TRUE(f);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(std::string(c.format) + " of " + std::to_string(in[i]));
      // For 0.715 under "0.##" the digits kept are 71 and the next is 5, so it rounds up to 0.72.
      EXPECT_EQ(numbertext(in[i], *f), c.want[i]);
    }
  }
}

TEST(NumberTest, PrintsSpecialAndSignedValues) {
  numberformat def;
  EXPECT_EQ(numbertext(2.0 / 3.0, def), "0.666667");
  // Rounds to "-0.000000" at six decimals; numbertext then drops the sign and the trailing zeros.
  EXPECT_EQ(numbertext(-0.0000001, def), "0");
  EXPECT_EQ(numbertext(-1.5, def), "-1.5");
  // Doubles near 1e20 lie thousands apart, so the added 1 is lost.
  EXPECT_EQ(numbertext(1e20 + 1, def), "100000000000000000000");
  EXPECT_EQ(numbertext(1.0 / 0.0, def), "INF");
  EXPECT_EQ(numbertext(-1.0 / 0.0, def), "-INF");
  EXPECT_EQ(numbertext(0.0 / 0.0, def), "NAN");
  EXPECT_EQ(numbertext(0.5, *numberformat::parse(".##")), ".5");
  EXPECT_EQ(numbertext(3, *numberformat::parse("00")), "03");
  EXPECT_FALSE(numberformat::parse("0.0x"));
  EXPECT_FALSE(numberformat::parse("0..0"));
}

TEST(ValueTest, TextStaysAsWrittenNumbersFollowTheFormat) {
  numberformat two = *numberformat::parse("0.00");
  EXPECT_EQ(value("3").text(two), "3");  // text is never reformatted
  EXPECT_EQ(value(3.0).text(two), "3.00");
  EXPECT_EQ(value("").arithmetic(), 0.0);  // empty counts as zero
  EXPECT_EQ(value(" ").arithmetic(), 0.0);
  EXPECT_FALSE(value("x").arithmetic());
  EXPECT_TRUE(value(" 4 ").isnumeric());
  // Empty text counts as 0 in arithmetic, yet does not pass as a number.
  EXPECT_FALSE(value("").isnumeric());
}

}  // namespace
}  // namespace talk
