/*
 * Cuts a script into a flat list of tokens in one pass from left to right, closing each logical
 * line with an eol. lex runs a lexer over the text and then drops a doubled eol at the end.
 * Inside, run looks at the next byte to choose a token kind, while step, advance and newline move
 * the shared position, line and column together. Tokens keep views into the text and the spelling
 * as written, so the text must outlive them, and keywords are compared through is and sameword.
 */
#include "talk/lex.h"

#include <cstddef>

namespace talk {
namespace {

// The length of the UTF-8 sequence that starts with byte b (1 for a stray
// continuation byte, so every byte moves the lexer on).
std::size_t seqlen(unsigned char b) {
  if (b >= 0xF0 && b < 0xF8) return 4;
  // Bytes from 0xF8 up start no valid sequence and also land here, where they get 1.
  if (b >= 0xE0) return b < 0xF0 ? 3 : 1;
  if (b >= 0xC0) return 2;
  return 1;
}

constexpr std::string_view notsign = "\xC2\xAC";        // ¬
constexpr std::string_view nbsp = "\xC2\xA0";
constexpr std::string_view notequal = "\xE2\x89\xA0";   // ≠
constexpr std::string_view lessequal = "\xE2\x89\xA4";  // ≤
constexpr std::string_view greaterequal = "\xE2\x89\xA5";  // ≥

bool isdigit(char c) { return c >= '0' && c <= '9'; }
bool isasciiword(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isdigit(c) || c == '_';
}

// Good for a single run, as the position is not set back. i_ stays on the start of a character or
// on a stray byte, which the byte tests in run rely on.
class lexer {
 public:
  explicit lexer(std::string_view text) : s_(text) {}

  std::vector<token> run() {
    std::vector<token> out;
    out.reserve(s_.size() / 3 + 1);
    // True from the start, so the first token of the text counts as having space before it.
    bool space = true;
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n' || c == '\r') {
        endline(out);
        space = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || (c == '\xC2' && starts(nbsp))) {
        // A no-break space is two bytes but one column; a tab also counts as one column.
        step(c == ' ' || c == '\t' || c == '\f' || c == '\v' ? 1 : 2);
        space = true;
        continue;
      }
      // Tested before symbols, so a--b is the word a and then a comment. The line end is left for
      // the next round, which still emits the eol.
      if (c == '-' && i_ + 1 < s_.size() && s_[i_ + 1] == '-') {
        skiptoend();
        continue;
      }
      // When continuation says false nothing has moved, and the ¬ falls through to the symbol
      // branch, since wordchar refuses it.
      if (c == '\xC2' && starts(notsign) && continuation()) {
        space = true;
        continue;
      }
      token t;
      t.spacebefore = space;
      t.line = line_;
      t.column = column_;
      space = false;
      std::size_t start = i_;
      auto u = static_cast<unsigned char>(c);
      if (c == '"') {
        step(1);
        std::size_t from = i_;
        while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\n' && s_[i_] != '\r') advance();
        t.kind = tokkind::string;
        t.text = s_.substr(from, i_ - from);
        // The closing quote is stepped over but kept out of the text. If a line end came first, it
        // stays unread so that its eol is still made.
        if (i_ < s_.size() && s_[i_] == '"') {
          step(1);
        } else {
          t.unterminated = true;
        }
      } else if (isdigit(c) || (c == '.' && i_ + 1 < s_.size() && isdigit(s_[i_ + 1]))) {
        while (i_ < s_.size() && isdigit(s_[i_])) step(1);
        // A point is taken only with a digit after it: "1." is the number 1 and the symbol ".",
        // and "1.2.3" is read as 1.2 and .3. For ".5" the loop above takes nothing and the point
        // is taken here.
        if (i_ + 1 < s_.size() && s_[i_] == '.' && isdigit(s_[i_ + 1])) {
          step(1);
          while (i_ < s_.size() && isdigit(s_[i_])) step(1);
        }
        t.kind = tokkind::number;
        t.text = s_.substr(start, i_ - start);
      } else if (isasciiword(c) || (u >= 0x80 && wordchar())) {
        while (i_ < s_.size() && (isasciiword(s_[i_]) ||
                                  (static_cast<unsigned char>(s_[i_]) >= 0x80 && wordchar())))
          advance();
        t.kind = tokkind::word;
        t.text = s_.substr(start, i_ - start);
      } else {
        t.kind = tokkind::symbol;
        // The pairs come first, or "<=" would fall apart into "<" and "=". ≠, ≤ and ≥ are single
        // characters, which advance takes whole.
        if (two("<=") || two(">=") || two("<>") || two("&&")) {
          step(2);
        } else {
          advance();
        }
        t.text = s_.substr(start, i_ - start);
      }
      out.push_back(t);
    }
    // Closes the last line. At the end of the text newline has nothing to step over and only
    // counts.
    endline(out);
    return out;
  }

 private:
  bool starts(std::string_view p) const { return s_.substr(i_, p.size()) == p; }
  bool two(std::string_view p) const { return starts(p); }

  // A character outside ASCII that may be part of a word.
  bool wordchar() const {
    if (starts(notsign) || starts(nbsp) || starts(notequal) || starts(lessequal) ||
        starts(greaterequal))
      return false;
    // “ ” ‘ ’ « »
    if (starts("\xE2\x80\x9C") || starts("\xE2\x80\x9D") || starts("\xE2\x80\x98") ||
        starts("\xE2\x80\x99") || starts("\xC2\xAB") || starts("\xC2\xBB"))
      return false;
    return true;
  }

  void step(std::size_t n) {
    i_ += n;
    ++column_;
  }
  // One whole character.
  void advance() {
    std::size_t n = seqlen(static_cast<unsigned char>(s_[i_]));
    // Only bytes that continue a sequence belong to it (broken UTF-8
    // never swallows a line end).
    std::size_t k = 1;
    while (k < n && i_ + k < s_.size() && (static_cast<unsigned char>(s_[i_ + k]) & 0xC0) == 0x80) ++k;
    i_ += k;
    ++column_;
  }

  void skiptoend() {
    while (i_ < s_.size() && s_[i_] != '\n' && s_[i_] != '\r') advance();
  }

  // At a `¬`: when only spaces (and a comment) follow it on its line, steps
  // past the line end and says true.
  bool continuation() {
    // Several (`¬¬`) count as one.
    std::size_t j = i_ + notsign.size();
    // Looks ahead with j alone, leaving i_ in place until the join is certain.
    for (;;) {
      if (j < s_.size() && (s_[j] == ' ' || s_[j] == '\t' || s_[j] == '\f' || s_[j] == '\v')) {
        ++j;
      } else if (s_.substr(j, 2) == notsign || s_.substr(j, 2) == nbsp) {
        j += 2;
      } else {
        break;
      }
    }
    if (j + 1 < s_.size() && s_[j] == '-' && s_[j + 1] == '-') {
      while (j < s_.size() && s_[j] != '\n' && s_[j] != '\r') ++j;
    }
    // The end of the text is accepted like a line end. Anything else on the line makes this ¬ an
    // ordinary symbol.
    if (j < s_.size() && s_[j] != '\n' && s_[j] != '\r') return false;
    i_ = j;
    // Counts the physical line without an eol token, so later tokens report their true line while
    // the logical line goes on.
    if (i_ < s_.size()) newline();
    return true;
  }

  // Steps over one line end (CR, LF or CR LF).
  void newline() {
    if (i_ < s_.size()) {
      if (s_[i_] == '\r' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ++i_;
      ++i_;
    }
    ++line_;
    column_ = 1;
  }

  // The position is recorded before newline changes it, so the eol belongs to the line it ends.
  void endline(std::vector<token>& out) {
    token t;
    t.kind = tokkind::eol;
    t.spacebefore = true;
    t.line = line_;
    t.column = column_;
    out.push_back(t);
    newline();
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::uint32_t line_ = 1, column_ = 1;
};

}  // namespace

// "a" with a line end gives a word and two eols, one from the line end and one from the end of the
// text; the second is dropped. An empty text has just one eol, which stays.
std::vector<token> lex(std::string_view text) {
  std::vector<token> out = lexer(text).run();
  // A text ending in a line end has its last eol already.
  if (out.size() >= 2 && out[out.size() - 1].kind == tokkind::eol &&
      out[out.size() - 2].kind == tokkind::eol && !text.empty() &&
      (text.back() == '\n' || text.back() == '\r'))
    out.pop_back();
  return out;
}

// Only the first argument is folded, and only A to Z, so a keyword passed with a capital in it can
// never match.
bool sameword(std::string_view a, std::string_view lowerkeyword) {
  if (a.size() != lowerkeyword.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerkeyword[i]) return false;
  }
  return true;
}

// The kind is tested too, so a quoted "repeat" is not taken for the keyword.
bool is(const token& t, std::string_view lowerkeyword) {
  return t.kind == tokkind::word && t.text.size() == lowerkeyword.size() &&
         sameword(t.text, lowerkeyword);
}

}  // namespace talk
