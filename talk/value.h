// HyperTalk values. Every value is text; a value computed by arithmetic is
// kept as a number at full precision until it is needed as text, and then
// it is written through the numberFormat in force. Text that reads as a
// number is a number wherever a number is wanted.
//
// Text is UTF-8 with LF line ends, as the content library gives it; the
// constant `return` is LF here.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace talk {

// The longest text a value may grow to: an operator or a write that would
// make a longer one is an error, so that `put x & x into x` in an endless
// loop ends in a message rather than in exhausted memory.
inline constexpr std::size_t maxtext = std::size_t(1) << 26;  // 64 MB

// A numberFormat such as "0.######": the zeros before the point are the
// fewest integer digits shown, the zeros after it the fewest decimals, and
// the zeros and #s after it together the most decimals. A number is rounded
// to the most decimals (half away from zero, as printf does); trailing zeros
// beyond the fewest are dropped.
struct numberformat {
  int intdigits = 1;
  int mindecimals = 0;
  int maxdecimals = 6;
  std::string text = "0.######";
  // Reads a format; nullopt when it holds anything but 0, # and one point.
  static std::optional<numberformat> parse(std::string_view text);
};

// The number a text spells, or nullopt. Spaces, tabs and line ends around
// it are allowed; a leading minus, digits, at most one point with digits on
// at least one side. No leading plus and no exponent (HyperCard 1.2 took
// neither). `empty` is not a number here: see arithmetic() for its value in
// arithmetic.
std::optional<double> tonumber(std::string_view text);

// A number as text through the format: under the default an integer has no
// point, under "0.00" it has two decimals (7150 gives 7150.00). INF, -INF
// and NAN are written as such.
std::string numbertext(double n, const numberformat& fmt);

class value {
 public:
  value() = default;
  value(std::string text) : text_(std::move(text)) {}
  value(const char* text) : text_(text) {}
  value(double n) : num_(n), isnum_(true) {}
  static value boolean(bool b) { return value(b ? "true" : "false"); }

  bool isnumber() const { return isnum_; }
  // The text, writing a number through the format.
  std::string text(const numberformat& fmt) const {
    return isnum_ ? numbertext(num_, fmt) : text_;
  }
  // The text when the value already is text; numbers are written with the
  // default format. For names and keys, never for output.
  const std::string& rawtext() const { return text_; }
  // The number the value is or reads as; empty text reads as 0 (a blank
  // container counts as zero in arithmetic, so `add 1 to x` works on a new
  // variable). nullopt for other text.
  std::optional<double> arithmetic() const;
  // True when the value is a number or text that reads as one.
  bool isnumeric() const { return isnum_ || tonumber(text_).has_value(); }
  bool empty() const { return !isnum_ && text_.empty(); }

 private:
  std::string text_;
  double num_ = 0;
  bool isnum_ = false;
};

}  // namespace talk
