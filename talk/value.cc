#include "talk/value.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace talk {

std::optional<numberformat> numberformat::parse(std::string_view text) {
  numberformat f;
  f.text = std::string(text);
  f.intdigits = 0;
  f.mindecimals = 0;
  f.maxdecimals = 0;
  bool point = false;
  for (char c : text) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
    } else if (c == '0') {
      if (point) {
        // A zero after a # still counts as a decimal always shown.
        f.mindecimals = ++f.maxdecimals;
      } else {
        ++f.intdigits;
      }
    } else if (c == '#') {
      if (point) ++f.maxdecimals;
    } else {
      return std::nullopt;
    }
  }
  if (f.maxdecimals > 30) f.maxdecimals = 30;
  if (f.mindecimals > 30) f.mindecimals = 30;
  if (f.intdigits > 30) f.intdigits = 30;
  return f;
}

namespace {
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}  // namespace

std::optional<double> tonumber(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n && blank(s[i])) ++i;
  while (n > i && blank(s[n - 1])) --n;
  if (i == n) return std::nullopt;
  bool negative = false;
  if (s[i] == '-') {
    negative = true;
    ++i;
  }
  double whole = 0;
  int digits = 0;
  while (i < n && s[i] >= '0' && s[i] <= '9') {
    whole = whole * 10 + (s[i] - '0');
    ++i;
    ++digits;
  }
  double result = whole;
  if (i < n && s[i] == '.') {
    ++i;
    std::size_t start = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    if (i > start) {
      // strtod on the exact digits rounds correctly; the text is short.
      std::string digitstext(s.substr(start - 1, i - start + 1));
      digitstext.insert(digitstext.begin(), '0');
      result = whole + std::strtod(digitstext.c_str(), nullptr);
      digits += int(i - start);
    }
  }
  if (i != n || digits == 0) return std::nullopt;
  return negative ? -result : result;
}

namespace {

// n with `decimals` digits after the point, rounded half away from zero on
// its decimal text of 15 significant digits (what the number reads as), so
// that 0.715 rounds to 0.72 although the double is a little below it.
std::string fixeddigits(double n, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", n);
  // d.dddddddddddddde[+-]x
  std::string text = buf;
  bool negative = text[0] == '-';
  if (negative) text.erase(0, 1);
  std::size_t e = text.find('e');
  int exponent = std::atoi(text.c_str() + e + 1);
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);  // 15 digits
  // The digits stand for d.ddd x 10^exponent: the point sits after
  // exponent + 1 digits. Keep exponent + 1 + decimals of them.
  long keep = long(exponent) + 1 + decimals;
  if (keep < 0) return decimals > 0 ? "0." + std::string(std::size_t(decimals), '0') : "0";
  std::string kept;
  bool up = false;
  if (keep < long(digits.size())) {
    kept = digits.substr(0, std::size_t(keep));
    up = digits[std::size_t(keep)] >= '5';
  } else {
    kept = digits + std::string(std::size_t(keep) - digits.size(), '0');
  }
  int intdigits = exponent + 1;
  if (up) {
    long i = long(kept.size()) - 1;
    while (i >= 0 && kept[std::size_t(i)] == '9') kept[std::size_t(i--)] = '0';
    if (i >= 0) {
      ++kept[std::size_t(i)];
    } else {
      kept.insert(kept.begin(), '1');
      ++intdigits;
    }
  }
  std::string out;
  if (intdigits <= 0) {
    out = "0";
    std::string frac = std::string(std::size_t(-intdigits), '0') + kept;
    frac.resize(std::size_t(decimals), '0');
    if (decimals > 0) out += "." + frac;
  } else {
    kept.resize(std::max(kept.size(), std::size_t(intdigits)), '0');
    out = kept.substr(0, std::size_t(intdigits));
    if (decimals > 0) out += "." + kept.substr(std::size_t(intdigits));
  }
  return negative ? "-" + out : out;
}

}  // namespace

std::string numbertext(double n, const numberformat& fmt) {
  if (std::isnan(n)) return "NAN";
  if (std::isinf(n)) return n < 0 ? "-INF" : "INF";
  std::string s = fixeddigits(n, fmt.maxdecimals);
  if (s == "-0" || s.rfind("-0.", 0) == 0) {
    // -0.0001 rounded to "-0" (or "-0.00") prints without the sign.
    bool allzero = true;
    for (char c : s.substr(1))
      if (c != '0' && c != '.') allzero = false;
    if (allzero) s.erase(0, 1);
  }
  std::size_t point = s.find('.');
  if (point != std::string::npos) {
    std::size_t keep = point + 1 + std::size_t(fmt.mindecimals);
    std::size_t end = s.size();
    while (end > keep && s[end - 1] == '0') --end;
    if (end == point + 1) end = point;  // no decimals left: no point
    s.resize(end);
  }
  // Fewest integer digits: pad with zeros, or drop the lone zero of "0.5"
  // under a format such as ".##".
  bool negative = !s.empty() && s[0] == '-';
  std::size_t intstart = negative ? 1 : 0;
  std::size_t intend = s.find('.');
  if (intend == std::string::npos) intend = s.size();
  int have = int(intend - intstart);
  if (have < fmt.intdigits) {
    s.insert(intstart, std::size_t(fmt.intdigits - have), '0');
  } else if (fmt.intdigits == 0 && have == 1 && s[intstart] == '0' && intend < s.size()) {
    s.erase(intstart, 1);
  }
  return s;
}

std::optional<double> value::arithmetic() const {
  if (isnum_) return num_;
  std::size_t i = 0;
  while (i < text_.size() && blank(text_[i])) ++i;
  if (i == text_.size()) return 0.0;
  return tonumber(text_);
}

}  // namespace talk
