/*
 * Applies the binary operators to two values and answers type questions about one. apply turns its
 * operands into numbers, text, logicals, points or rectangles as the operator needs, through the
 * readers and comparisons defined before it. A wrong operand is reported as a message inside the
 * opresult, next to an empty value, and not by a failure raised here. Text comparison and search
 * ignore the case of ASCII letters throughout.
 */
#include "talk/ops.h"

#include <cmath>
#include <vector>

#include "talk/datetime.h"

namespace talk {

namespace {

// Bytes outside A to Z pass unchanged, so UTF-8 sequences stay intact, but É and é count as
// different.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

std::string numbererror(const value& v, const numberformat& fmt) {
  std::string t = v.text(fmt);
  // Keeps a long text from flooding the message; the cut is at 40 bytes.
  if (t.size() > 40) t = t.substr(0, 40) + "...";
  return "expected a number here, not \"" + t + "\"";
}

// Succeeds only for exactly count whole numbers between commas. On failure out may be partly
// filled, which is why readpoint and readrect read into an array of their own and set the caller's
// variables last.
bool readints(std::string_view s, long* out, int count) {
  int k = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t comma = s.find(',', i);
    std::string_view part = s.substr(i, comma == std::string_view::npos ? s.size() - i : comma - i);
    auto n = tonumber(part);
    // k == count is tested before the store, so a third number in "1,2,3" read as a point is
    // refused and not written past the array. The limit of 1e9 fits a 32-bit long.
    if (k == count || !n || *n != std::floor(*n) || std::fabs(*n) > 1e9) return false;
    out[k++] = long(*n);
    if (comma == std::string_view::npos) break;
    i = comma + 1;
  }
  return k == count;
}

}  // namespace

// Where one text begins the other, the shorter comes first: "card" sorts before "cards". Bytes
// compare as unsigned, so characters outside ASCII sort after ASCII ones.
int comparetext(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(lower(a[i]));
    unsigned char y = static_cast<unsigned char>(lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Gives a byte position, not a character count. An empty needle is found at from itself, so every
// text contains the empty text.
std::size_t findtext(std::string_view hay, std::string_view needle, std::size_t from) {
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && lower(hay[i + k]) == lower(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

bool readpoint(std::string_view s, long& h, long& v) {
  long p[2];
  if (!readints(s, p, 2)) return false;
  h = p[0];
  v = p[1];
  return true;
}

bool readrect(std::string_view s, long& l, long& t, long& r, long& b) {
  long p[4];
  if (!readints(s, p, 4)) return false;
  l = p[0];
  t = p[1];
  r = p[2];
  b = p[3];
  return true;
}

// A value that is a number is never a logical. Spaces and tabs around the word are ignored, so "
// TRUE " is true; other text gives nullopt, which is not the same as false.
std::optional<bool> logical(const value& v, const numberformat& fmt) {
  if (v.isnumber()) return std::nullopt;
  std::string t = v.text(fmt);
  std::size_t b = 0, e = t.size();
  while (b < e && (t[b] == ' ' || t[b] == '\t')) ++b;
  while (e > b && (t[e - 1] == ' ' || t[e - 1] == '\t')) --e;
  std::string_view w(t.data() + b, e - b);
  if (comparetext(w, "true") == 0) return true;
  if (comparetext(w, "false") == 0) return false;
  return std::nullopt;
}

// nullopt means that the type name is unknown; false means that the value is not of that type.
std::optional<bool> isa(const value& x, std::string_view type, const numberformat& fmt) {
  std::string t = x.text(fmt);
  if (comparetext(type, "number") == 0) return x.isnumeric();
  if (comparetext(type, "integer") == 0) {
    // A number is tested by its own value and not by its formatted text, whose rounding could make
    // a fraction look whole.
    auto n = x.isnumber() ? x.arithmetic() : tonumber(t);
    return n && *n == std::floor(*n);
  }
  long a, b, c, d;
  if (comparetext(type, "point") == 0) return readpoint(t, a, b);
  if (comparetext(type, "rect") == 0 || comparetext(type, "rectangle") == 0)
    return readrect(t, a, b, c, d);
  if (comparetext(type, "logical") == 0 || comparetext(type, "boolean") == 0)
    return logical(x, fmt).has_value();
  if (comparetext(type, "date") == 0) return parsedate(t).has_value();
  return std::nullopt;
}

opresult apply(binop op, const value& a, const value& b, const numberformat& fmt) {
  // The left operand is checked first, so when both are wrong the message names the left one.
  auto arith = [&](auto f) -> opresult {
    auto x = a.arithmetic();
    if (!x) return {{}, numbererror(a, fmt)};
    auto y = b.arithmetic();
    if (!y) return {{}, numbererror(b, fmt)};
    return {value(f(*x, *y)), {}};
  };
  auto compare = [&]() -> int {
    // Numbers are compared as such only when both sides are numeric: "10" is greater than "9", but
    // "10" is less than "9a", because as text "1" comes before "9".
    if (a.isnumeric() && b.isnumeric()) {
      double x = *a.arithmetic(), y = *b.arithmetic();
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    return comparetext(a.text(fmt), b.text(fmt));
  };
  switch (op) {
    case binop::add:
      return arith([](double x, double y) { return x + y; });
    case binop::sub:
      return arith([](double x, double y) { return x - y; });
    case binop::mul:
      return arith([](double x, double y) { return x * y; });
    case binop::div:
      return arith([](double x, double y) { return x / y; });
    // Cuts toward zero, and mod takes the sign of the left operand to match: -7 div 2 is -3 and -7
    // mod 2 is -1, as -3 * 2 - 1 = -7.
    case binop::intdiv:
      return arith([](double x, double y) { return std::trunc(x / y); });
    case binop::mod:
      return arith([](double x, double y) { return std::fmod(x, y); });
    case binop::pow:
      return arith([](double x, double y) { return std::pow(x, y); });
    case binop::concat:
    case binop::concatspace: {
      std::string x = a.text(fmt), y = b.text(fmt);
      // Checked before the joined text is built. The 1 allows for the space and is counted for
      // both operators.
      if (x.size() + y.size() + 1 > maxtext) return {{}, "text too long (over 64 MB)"};
      return {value(op == binop::concat ? x + y : x + " " + y), {}};
    }
    case binop::eq:
      return {value::boolean(compare() == 0), {}};
    case binop::ne:
      return {value::boolean(compare() != 0), {}};
    case binop::lt:
      return {value::boolean(compare() < 0), {}};
    case binop::gt:
      return {value::boolean(compare() > 0), {}};
    case binop::le:
      return {value::boolean(compare() <= 0), {}};
    case binop::ge:
      return {value::boolean(compare() >= 0), {}};
    case binop::contains:
      return {value::boolean(findtext(a.text(fmt), b.text(fmt)) != std::string_view::npos), {}};
    case binop::isin:
      // The operands change places against contains: here the left text is sought in the right
      // one.
      return {value::boolean(findtext(b.text(fmt), a.text(fmt)) != std::string_view::npos), {}};
    case binop::isnotin:
      return {value::boolean(findtext(b.text(fmt), a.text(fmt)) == std::string_view::npos), {}};
    case binop::within:
    case binop::notwithin: {
      long h, v, l, t, r, bo;
      if (!readpoint(a.text(fmt), h, v)) return {{}, "expected a point here, not \"" + a.text(fmt) + "\""};
      if (!readrect(b.text(fmt), l, t, r, bo))
        return {{}, "expected a rectangle here, not \"" + b.text(fmt) + "\""};
      // Left and top edges are inside, right and bottom outside, as
      // QuickDraw's PtInRect has it.
      bool in = h >= l && h < r && v >= t && v < bo;
      // In the rectangle 0,0,10,10 the point 0,0 is within and 10,10 is not.
      return {value::boolean(op == binop::within ? in : !in), {}};
    }
    case binop::and_:
    case binop::or_: {
      // Both sides must be logical even when the first already decides the result: false and "x"
      // is an error.
      auto x = logical(a, fmt);
      if (!x) return {{}, "expected true or false here, not \"" + a.text(fmt) + "\""};
      auto y = logical(b, fmt);
      if (!y) return {{}, "expected true or false here, not \"" + b.text(fmt) + "\""};
      return {value::boolean(op == binop::and_ ? (*x && *y) : (*x || *y)), {}};
    }
  }
  return {{}, "unknown operator"};
}

}  // namespace talk
