/*
 * Converts between seconds counted from the start of 1904, calendar fields and text. Text enters
 * through parsedate, which splits it with tokens, tries the accepted shapes in turn and ends in
 * fromseconds; formatdate writes the resulting fields out, and convertdate chains the two. The
 * pass through seconds is what carries out-of-range fields over and works out the weekday, so
 * fields filled in by hand have no dependable weekday before it. Calendar arithmetic runs on day
 * counts from 1970, shifted by epoch1904.
 */
#include "talk/datetime.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "talk/ops.h"
#include "talk/value.h"

namespace talk {

namespace {

const char* const monthnames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const daynames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Days from 1970-01-01 to y-m-d in the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil).
constexpr long long daysfromcivil(long long y, long long m, long long d) {
  // January and February count with the year before, so the leap day comes last in a year that
  // starts in March. For 1904-01-01, y becomes 1903, era 4, yoe 303, doy 306 and doe 110973, which
  // gives -24107.
  y -= m <= 2;
  // Division truncates toward zero, so a negative y is moved down by 399 first to get the floor:
  // -1 belongs to era -1, not 0.
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The inverse of daysfromcivil, through the same 400-year eras and March-based years. For z =
// -24107 it finds era 4, doe 110973, yoe 303, doy 306 and mp 10, which is January; the last line
// then adds the year back, giving 1904-01-01.
void civilfromdays(long long z, long& y, long& m, long& d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = long(doy - (153 * mp + 2) / 5 + 1);
  m = long(mp < 10 ? mp + 3 : mp - 9);
  y = long(yoe + era * 400 + (m <= 2));
}

constexpr long long epoch1904 = daysfromcivil(1904, 1, 1);

// Words and numbers of a date text, lower-cased words.
struct token {
  bool number = false;
  long n = 0;
  std::string word;
  char sep = 0;  // the punctuation just after it, or 0
};

// Splits into runs of digits and runs of ASCII letters; everything else only separates. "3:30PM"
// gives 3 (sep ':'), 30 and "pm", with or without a blank before the PM.
std::vector<token> tokens(std::string_view s) {
  std::vector<token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      token t;
      // The value stops growing once it reaches 100000000, so it is at most 999999999 and fits a
      // 32-bit long. The remaining digits are skipped, or they would start a second number.
      t.number = true;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9' && t.n < 100000000) t.n = t.n * 10 + (s[i++] - '0');
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
      out.push_back(t);
    } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      token t;
      while (i < s.size() && ((s[i] >= 'a' && s[i] <= 'z') || (s[i] >= 'A' && s[i] <= 'Z')))
        t.word += char(s[i++] | 0x20);
      out.push_back(t);
    } else {
      // Only the first mark after a token is kept and blanks don't count, so "6 / 15" reads like
      // "6/15". Marks before the first token are dropped.
      if (!out.empty() && c != ' ' && c != '\t' && out.back().sep == 0) out.back().sep = c;
      ++i;
    }
  }
  return out;
}

// Accepts any prefix of three letters or more, such as "jun" or "sept", and expects w in lower
// case as tokens leaves it. The result is 1 to 12, with 0 for no match, so callers can also use it
// as a test.
int monthof(const std::string& w) {
  if (w.size() < 3) return 0;
  for (int k = 0; k < 12; ++k) {
    std::string full = monthnames[k];
    for (char& c : full) c = char(c | 0x20);
    if (full.compare(0, w.size(), w) == 0) return k + 1;
  }
  return 0;
}

bool isdayname(const std::string& w) {
  if (w.size() < 3) return false;
  for (const char* d : daynames) {
    std::string full = d;
    for (char& c : full) c = char(c | 0x20);
    if (full.compare(0, w.size(), w) == 0) return true;
  }
  return false;
}

long fullyear(long y) { return y < 100 ? 1900 + y : y; }

// Refuses what typed dates may not carry over, unlike dateItems: 2/29/1900 fails because 1900 is
// no leap year, while 2/29/2000 passes. The month is checked before it indexes len.
bool validdate(long y, long m, long d) {
  if (y < 1000 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  long max = len[m - 1];
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) max = 29;
  return d <= max;
}

}  // namespace

datetime fromseconds(double seconds) {
  long long s = (long long)std::floor(seconds);
  // Rounds down for negative seconds too, so rest stays within 0 to 86399. For s = -1, days is -1
  // and rest 86399, which is 23:59:59 on 31 December 1903.
  long long days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
  long long rest = s - days * 86400;
  datetime d;
  civilfromdays(days + epoch1904, d.year, d.month, d.day);
  d.hour = long(rest / 3600);
  d.minute = long(rest / 60 % 60);
  d.second = long(rest % 60);
  long long w = (days + 5) % 7;  // 1904-01-01 was a Friday (weekday 6)
  if (w < 0) w += 7;
  d.weekday = int(w + 1);
  return d;
}

// Ignores d.weekday. Day, hour, minute and second may lie outside their usual ranges, since they
// are simply added up from the first of the month.
double toseconds(const datetime& d) {
  // Months out of range carry into years first, the rest through seconds.
  long long y = d.year, m = d.month - 1;
  // Floors the year carry for months below 1. Month 13 of 1990 gives January 1991; month 0 gives m
  // = -1, so y drops by 1 and the next line turns m into 11, December 1989.
  y += m >= 0 ? m / 12 : -((-m + 11) / 12);
  m = ((m % 12) + 12) % 12;
  long long days = daysfromcivil(y, m + 1, 1) - epoch1904 + (d.day - 1);
  return double(days) * 86400 + double(d.hour) * 3600 + double(d.minute) * 60 + double(d.second);
}

// The whole text must equal a table name apart from ASCII case, so extra blanks make it fail.
std::optional<dateform> dateformnamed(std::string_view words) {
  std::string w;
  for (char c : words) w += (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  struct {
    const char* name;
    dateform form;
  } table[] = {
      {"seconds", dateform::seconds},           {"secs", dateform::seconds},
      {"dateitems", dateform::dateitems},       {"date", dateform::shortdate},
      {"short date", dateform::shortdate},      {"abbrev date", dateform::abbrevdate},
      {"abbr date", dateform::abbrevdate},      {"abbreviated date", dateform::abbrevdate},
      {"long date", dateform::longdate},        {"time", dateform::shorttime},
      {"short time", dateform::shorttime},      {"abbrev time", dateform::shorttime},
      {"abbr time", dateform::shorttime},       {"abbreviated time", dateform::shorttime},
      {"long time", dateform::longtime},
  };
  for (auto& t : table)
    if (w == t.name) return t.form;
  return std::nullopt;
}

std::string formatdate(const datetime& d, dateform form) {
  char buf[128];
  // Hours 0 and 12 both print as 12; 15 prints as 3.
  long h12 = d.hour % 12 == 0 ? 12 : d.hour % 12;
  const char* ampm = d.hour < 12 ? "AM" : "PM";
  std::string month = monthnames[(d.month - 1 + 12) % 12];
  std::string day = daynames[(d.weekday - 1 + 7) % 7];
  switch (form) {
    case dateform::seconds:
      return numbertext(toseconds(d), numberformat{});
    case dateform::dateitems:
      std::snprintf(buf, sizeof buf, "%ld,%ld,%ld,%ld,%ld,%ld,%d", d.year, d.month, d.day, d.hour,
                    d.minute, d.second, d.weekday);
      return buf;
    case dateform::shortdate:
      if (d.year >= 1920 && d.year <= 1999)
        std::snprintf(buf, sizeof buf, "%ld/%ld/%02ld", d.month, d.day, d.year % 100);
      else
        std::snprintf(buf, sizeof buf, "%ld/%ld/%ld", d.month, d.day, d.year);
      return buf;
    case dateform::abbrevdate:
      std::snprintf(buf, sizeof buf, "%.3s, %.3s %ld, %ld", day.c_str(), month.c_str(), d.day, d.year);
      return buf;
    case dateform::longdate:
      std::snprintf(buf, sizeof buf, "%s, %s %ld, %ld", day.c_str(), month.c_str(), d.day, d.year);
      return buf;
    case dateform::shorttime:
      std::snprintf(buf, sizeof buf, "%ld:%02ld %s", h12, d.minute, ampm);
      return buf;
    case dateform::longtime:
      std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld %s", h12, d.minute, d.second, ampm);
      return buf;
  }
  return {};
}

// Each shape either fills d or returns nullopt, and the order matters: a lone number is taken as
// seconds before the text is split into tokens.
std::optional<datetime> parsedate(std::string_view text, double today) {
  // Seconds: a number alone.
  if (auto n = tonumber(text)) {
    // Limits seconds to roughly 31,700 years either side of 1904.
    if (std::fabs(*n) > 1e12) return std::nullopt;
    return fromseconds(*n);
  }
  std::vector<token> t = tokens(text);
  if (t.empty()) return std::nullopt;
  // dateItems: seven (or six) comma-separated numbers.
  if ((t.size() == 7 || t.size() == 6) && t[0].number) {
    // The commas decide, not just the count: "6/15/90 3:30:00 PM" also has seven tokens starting
    // with a number, but must fall through to the date and time below.
    bool all = true;
    for (std::size_t k = 0; k < t.size(); ++k)
      if (!t[k].number || (k + 1 < t.size() && t[k].sep != ',')) all = false;
    if (all) {
      datetime d;
      d.year = t[0].n;
      d.month = t[1].n;
      d.day = t[2].n;
      d.hour = t[3].n;
      d.minute = t[4].n;
      d.second = t[5].n;
      if (d.year < 1 || d.year > 9999) return std::nullopt;
      // The seventh item, the weekday, is never copied; fromseconds computes it. A minute of 75
      // comes back as 15 in the next hour.
      return fromseconds(toseconds(d));
    }
  }
  std::size_t i = 0;
  datetime d = fromseconds(today);
  // A date without a time means midnight, not the time of day held in today.
  d.hour = d.minute = d.second = 0;
  bool gotdate = false;
  // A leading weekday name is skipped without being compared with the date that follows.
  if (i < t.size() && !t[i].number && isdayname(t[i].word)) ++i;
  if (i < t.size() && !t[i].number && monthof(t[i].word)) {
    // month day, year
    if (i + 2 >= t.size()) return std::nullopt;
    long m = monthof(t[i].word);
    if (!t[i + 1].number || !t[i + 2].number) return std::nullopt;
    long y = fullyear(t[i + 2].n);
    if (!validdate(y, m, t[i + 1].n)) return std::nullopt;
    d.year = y;
    d.month = m;
    d.day = t[i + 1].n;
    i += 3;
    gotdate = true;
  } else if (i + 2 < t.size() && t[i].number && (t[i].sep == '/' || t[i].sep == '-') && t[i + 1].number &&
             t[i + 1].sep == t[i].sep && t[i + 2].number) {
    long y = fullyear(t[i + 2].n);
    if (!validdate(y, t[i].n, t[i + 1].n)) return std::nullopt;
    d.year = y;
    d.month = t[i].n;
    d.day = t[i + 1].n;
    i += 3;
    gotdate = true;
  }
  // A time: h:mm[:ss] [am|pm]
  if (i + 1 < t.size() && t[i].number && t[i].sep == ':' && t[i + 1].number) {
    long h = t[i].n, m = t[i + 1].n, s = 0;
    i += 2;
    // Seconds are read only when a colon follows the minutes.
    if (t[i - 1].sep == ':' && i < t.size() && t[i].number) s = t[i++].n;
    if (i < t.size() && !t[i].number && (t[i].word == "am" || t[i].word == "pm")) {
      // With am or pm the hour must be 1 to 12; 12 am becomes 0 and 12 pm stays 12. Without
      // either, the hour is read on the 24-hour clock.
      if (h < 1 || h > 12) return std::nullopt;
      if (t[i].word == "am" && h == 12) h = 0;
      if (t[i].word == "pm" && h != 12) h += 12;
      ++i;
    }
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    d.hour = h;
    d.minute = m;
    d.second = s;
  } else if (!gotdate) {
    return std::nullopt;
  }
  // Leftover tokens make the whole text invalid, so trailing words are not silently ignored.
  if (i != t.size()) return std::nullopt;
  // d still has the weekday of today; going through seconds replaces it with that of the date
  // read.
  return fromseconds(toseconds(d));
}

std::optional<std::string> convertdate(std::string_view text, dateform to, std::optional<dateform> to2,
                                       double today) {
  auto d = parsedate(text, today);
  if (!d) return std::nullopt;
  std::string out = formatdate(*d, to);
  if (to2) {
    out += ' ';  // appended apart: g++ 12 -O3 warns falsely on "literal" + string
    out += formatdate(*d, *to2);
  }
  return out;
}

}  // namespace talk
