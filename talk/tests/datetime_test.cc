/*
 * Checks the conversion between seconds and calendar fields, the printed forms, and the reading of
 * typed dates. Seconds count from the start of 1904, and weekdays from 1 for Sunday.
 */
#include "talk/datetime.h"

#include <gtest/gtest.h>

namespace talk {
namespace {

// 15 June 1990, 15:30:00, a Friday.
const double june15 = toseconds({1990, 6, 15, 15, 30, 0, 0});

TEST(DateTest, Formats) {
  datetime d = fromseconds(june15);
  // june15 was built with weekday 0, so the 6 is worked out from the date.
  EXPECT_EQ(d.weekday, 6);
  struct {
    dateform form;
    const char* want;
  } cases[] = {
      {dateform::shortdate, "6/15/90"},
      {dateform::abbrevdate, "Fri, Jun 15, 1990"},
      {dateform::longdate, "Friday, June 15, 1990"},
      {dateform::shorttime, "3:30 PM"},
      {dateform::longtime, "3:30:00 PM"},
      {dateform::dateitems, "1990,6,15,15,30,0,6"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(formatdate(d, c.form), c.want);
  }
  EXPECT_EQ(fromseconds(0).weekday, 6);  // 1 January 1904 was a Friday
  EXPECT_EQ(formatdate(fromseconds(0), dateform::shorttime), "12:00 AM");
  // 1990 is cut to 90 above, but 2001 keeps four digits.
  EXPECT_EQ(formatdate(fromseconds(toseconds({2001, 2, 3, 0, 0, 0, 0})), dateform::shortdate), "2/3/2001");
}

TEST(DateTest, ReadsEveryAcceptedForm) {
  // Typed dates are checked strictly, while dateItems carry over: month 13 of 1990 becomes January
  // 1991, 75 minutes become 1:15, and the weekday is computed afresh.
  struct {
    const char* text;
    const char* want;  // dateItems, or nullptr for "Invalid date."
  } cases[] = {
      {"6/15/90", "1990,6,15,0,0,0,6"},
      {"6-15-1990", "1990,6,15,0,0,0,6"},
      {"Friday, June 15, 1990", "1990,6,15,0,0,0,6"},
      {"Thur, Jun 14, 1990", "1990,6,14,0,0,0,5"},
      {"June 15, 1990 3:30 PM", "1990,6,15,15,30,0,6"},
      {"6/15/90 12:05:09 am", "1990,6,15,0,5,9,6"},
      {"1990,6,15,15,30,0,6", "1990,6,15,15,30,0,6"},
      {"1990,13,1,0,75,0,1", "1991,1,1,1,15,0,3"},  // carried over
      {"2/30/90", nullptr},
      {"13/1/90", nullptr},
      {"25:00", nullptr},
      {"hello", nullptr},
      {"", nullptr},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = convertdate(c.text, dateform::dateitems);
    if (!c.want) {
      EXPECT_FALSE(r);
    } else {
      // ASSERT leaves the test before the next line dereferences an empty result.
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, c.want);
    }
  }
  // A time alone takes the date given as today.
  EXPECT_EQ(convertdate("3:30 PM", dateform::dateitems, std::nullopt, june15), "1990,6,15,15,30,0,6");
  EXPECT_EQ(convertdate("6/15/90", dateform::longdate, dateform::longtime), "Friday, June 15, 1990 12:00:00 AM");
  // 31577 days of 86400 seconds, plus 55800 for 15:30.
  EXPECT_EQ(convertdate("6/15/90 3:30 PM", dateform::seconds), "2728308600");
}

}  // namespace
}  // namespace talk
