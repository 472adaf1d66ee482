// Dates and times as HyperTalk writes and reads them, and `convert`.
//
// The clock is seconds since 00:00 on 1 January 1904, local time, as the
// Macintosh counted; the engine gets it from its host and does no time-zone
// arithmetic itself. Formats (US English, as HyperCard without a System 7.1
// control panel wrote them):
//   seconds          3 000 000 000
//   dateItems        1990,6,15,15,30,0,6   (year, month, day, hour, minute,
//                                           second, weekday 1 = Sunday)
//   short date       6/15/90       abbreviated date   Fri, Jun 15, 1990
//   long date        Friday, June 15, 1990
//   short time       3:30 PM       long time          3:30:00 PM
//
// Choices where the references are silent, taken here: a two-digit year
// means 19xx; the short date prints the year with two digits from 1920 to
// 1999 and with four otherwise; dateItems out of range (month 13, minute 75)
// carry over into the next unit, as HyperCard's do.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talk {

struct datetime {
  long year = 1904, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  int weekday = 6;  // 1 = Sunday; 1 Jan 1904 was a Friday
};

// Seconds since 1904 and back. Seconds may be negative.
datetime fromseconds(double seconds);
double toseconds(const datetime& d);

enum class dateform { seconds, dateitems, shortdate, abbrevdate, longdate, shorttime, longtime };

// Reads a date name ("date", "short date", "abbrev date", "abbreviated
// date", "long date", "time", "short time", "long time", "seconds", "secs",
// "dateItems"); nullopt for others.
std::optional<dateform> dateformnamed(std::string_view words);

std::string formatdate(const datetime& d, dateform form);

// Reads any of the accepted forms: seconds, dateItems, a date (m/d/y,
// m-d-y, [weekday,] month d, y) optionally followed by a time, or a time
// alone (then the date is `today`, which the caller gives as seconds).
std::optional<datetime> parsedate(std::string_view text, double today = 0);

// convert: the text in any accepted form to the form asked for (and a
// second form joined with a space, as "date and time"). nullopt is
// HyperCard's "Invalid date.".
std::optional<std::string> convertdate(std::string_view text, dateform to,
                                       std::optional<dateform> to2 = std::nullopt,
                                       double today = 0);

}  // namespace talk
