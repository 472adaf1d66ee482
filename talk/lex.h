// The HyperTalk lexer: a script's UTF-8 text (LF or CR line ends) to tokens,
// one logical line at a time.
//
// `¬` (U+00AC) at the end of a line, spaces and a comment allowed after it,
// joins the next line to it; elsewhere it is a symbol (inside a string, a
// character). `--` starts a comment to the end of the line. Strings run
// from `"` to the next `"` on the same line. Numbers are digits with an
// optional decimal part (`12`, `1.5`, `.5`). Words are letters, digits and
// `_`, any character outside ASCII counting as a letter but for ¬ ≠ ≤ ≥,
// the no-break space (a space here) and the curly quotes (symbols).
// `<=`, `>=`, `<>`, `&&` and `≠ ≤ ≥` are one token each.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace talk {

enum class tokkind : std::uint8_t {
  eol,     // the end of a logical line (and of the text)
  word,
  string,  // text: the characters between the quotes
  number,
  symbol,  // an operator or other punctuation
};

struct token {
  tokkind kind = tokkind::eol;
  bool spacebefore = false;   // white space (or a line start) before it
  bool unterminated = false;  // string: the line ended before the closing quote
  std::string_view text;      // points into the lexed text
  std::uint32_t line = 0, column = 0;  // 1-based; columns count characters
};

// All tokens of a text, each logical line ending in an eol token (the last
// too, so the list is never empty).
std::vector<token> lex(std::string_view text);

// Case-insensitive comparison of a word with a lower-case ASCII keyword.
bool is(const token& t, std::string_view lowerkeyword);
bool sameword(std::string_view a, std::string_view lowerkeyword);

}  // namespace talk
