/*
 * Checks how talk::lex cuts a text into tokens. A helper turns the token list into one line in
 * which each kind has its own marks, so a table can compare kind, text and order as a single
 * string. What that line leaves out, the positions and the spacebefore flag, is checked on the
 * tokens themselves, and a last test feeds in malformed UTF-8.
 */
#include "talk/lex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The tokens of a text as one line: words bare, strings quoted, numbers as
// written, symbols in brackets, | at each line end.
std::string tokens(std::string_view text) {
  std::string out;
  for (const talk::token& t : talk::lex(text)) {
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case talk::tokkind::eol: out += '|'; break;
      case talk::tokkind::word: out += t.text; break;
      case talk::tokkind::number: out += "#" + std::string(t.text); break;
      // The quotes are added here, as a string token's text is without them; a closed string and
      // one cut off at the line's end therefore look the same.
      case talk::tokkind::string: out += "\"" + std::string(t.text) + "\""; break;
      case talk::tokkind::symbol: out += "[" + std::string(t.text) + "]"; break;
    }
  }
  return out;
}

// The last line gets its eol even without a newline: "" gives one |, while "\n\n" gives two and
// not three. \r\n counts as one line end.
TEST(Lex, Tokens) {
  struct {
    const char* name;
    const char* text;
    const char* want;
  } cases[] = {
      {"words and numbers", "put 12.5 into x", "put #12.5 into x |"},
      {"decimal without integer part", "put .5", "put #.5 |"},
      {"number then dot", "put 3. ", "put #3 [.] |"},
      {"two-character operators", "a<=b>=c<>d&&e", "a [<=] b [>=] c [<>] d [&&] e |"},
      {"unicode operators", "a \xE2\x89\xA0 b \xE2\x89\xA4 c \xE2\x89\xA5 d",
       "a [\xE2\x89\xA0] b [\xE2\x89\xA4] c [\xE2\x89\xA5] d |"},
      {"comment", "put 1 -- the rest\nbeep", "put #1 | beep |"},
      {"minus is not a comment", "a - -b", "a [-] [-] b |"},
      {"string keeps dashes and not-signs", "put \"a -- b \xC2\xAC\" into x",
       "put \"a -- b \xC2\xAC\" into x |"},
      {"continuation", "put 1 + \xC2\xAC\n  2", "put #1 [+] #2 |"},
      {"continuation with comment after", "put 1 \xC2\xAC -- more\n+ 2", "put #1 [+] #2 |"},
      {"not-signs in a row at the end are one continuation", "put 1 \xC2\xAC\xC2\xAC \n+ 2",
       "put #1 [+] #2 |"},
      {"not-sign inside a line is a symbol", "a \xC2\xAC b", "a [\xC2\xAC] b |"},
      {"accented letters are word characters", "go card zur\xC3\xBC" "ck", "go card zur\xC3\xBC" "ck |"},
      {"curly quote is a symbol", "\xE2\x80\x9Cx", "[\xE2\x80\x9C] x |"},
      {"unterminated string ends at the line", "put \"abc\nbeep", "put \"abc\" | beep |"},
      {"CR line ends", "beep\rbeep\r\nbeep", "beep | beep | beep |"},
      {"empty text", "", "|"},
      {"blank lines", "\n\n", "| |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tokens(c.text), c.want);
  }
}

TEST(Lex, PositionsCountCharactersAndLines) {
  auto t = talk::lex("put \xC3\xA9t\xC3\xA9 into x\n\xC2\xAC\n  beep");
  ASSERT_GE(t.size(), 5u);
  EXPECT_EQ(t[2].text, "into");
  // Columns start at 1: "put " takes 1 to 4, the next word 5 to 7, the space 8. Counting bytes
  // would give 11.
  EXPECT_EQ(t[2].column, 9u);  // é counts as one column
  // "¬" alone on line 2 joins line 3 to it: beep is on line 3.
  ASSERT_EQ(t[4].kind, talk::tokkind::eol);
  EXPECT_EQ(t[5].text, "beep");
  EXPECT_EQ(t[5].line, 3u);
  EXPECT_EQ(t[5].column, 3u);
  EXPECT_EQ(t[6].kind, talk::tokkind::eol);
  EXPECT_EQ(t.size(), 7u);
  EXPECT_TRUE(t[0].spacebefore);
  auto glued = talk::lex("HM4.5");
  EXPECT_FALSE(glued[1].spacebefore);
}

TEST(Lex, BrokenUtf8MovesOn) {
  // E2 89 lacks its third byte and F0 is a lead byte with nothing after it; lex must get past both
  // and still finish with an eol.
  std::string bad = "put \xE2\x89 x \xF0";
  auto t = talk::lex(bad);
  EXPECT_EQ(t.back().kind, talk::tokkind::eol);
}

}  // namespace
