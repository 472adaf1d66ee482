// HyperTalk's operators on values.
//
// Choices where the references are silent, taken here:
// - `=`, `<>`, `<` and the rest compare as numbers when both sides read as
//   numbers, else as text; text comparison ignores the case of ASCII
//   letters ("abc" = "ABC"), as do `contains`, `is in` and offset().
// - `div` is the quotient truncated toward zero; `mod` takes the sign of the
//   left side (x - y * trunc(x / y)). By zero: `/` and `div` give INF or
//   -INF (NAN for 0/0), `mod` NAN, as SANE arithmetic did; no error.
// - Only `true` and `false` (any case) are logical values; `not`, `and`,
//   `or` on anything else are errors.
// - Numbers are IEEE doubles (about 15-16 significant digits) rather than
//   SANE's 80-bit extended.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "talk/value.h"

namespace talk {

enum class binop {
  add, sub, mul, div, intdiv, mod, pow,
  concat, concatspace,
  eq, ne, lt, gt, le, ge,
  contains, isin, isnotin, within, notwithin,
  and_, or_,
};

// The result of an operator: a value, or an error message.
struct opresult {
  value v;
  std::string error;  // empty when v holds the result
  bool ok() const { return error.empty(); }
};

opresult apply(binop op, const value& a, const value& b, const numberformat& fmt);

// Case-insensitive (ASCII) comparison and search.
int comparetext(std::string_view a, std::string_view b);
// Byte offset of `needle` in `hay`, ignoring ASCII case; npos when absent.
std::size_t findtext(std::string_view hay, std::string_view needle, std::size_t from = 0);

// `x is a T`: T one of number, integer, point, rect (rectangle), date,
// logical (boolean). nullopt for another T.
std::optional<bool> isa(const value& x, std::string_view type, const numberformat& fmt);

// A point "h,v" or a rect "l,t,r,b" of integers; false when the text is not.
bool readpoint(std::string_view text, long& h, long& v);
bool readrect(std::string_view text, long& l, long& t, long& r, long& b);

// true/false of a logical value, nullopt for other text.
std::optional<bool> logical(const value& v, const numberformat& fmt);

}  // namespace talk
