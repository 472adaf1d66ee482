/*
 * Checks the parser mostly by printing what it built and comparing text. Statements are wrapped in
 * a handler, parsed and printed in canonical form; expressions are printed as a bracketed tree
 * that shows how operators group; whole scripts are printed with their diagnostics after them. The
 * expected texts therefore depend on the printer as well as on the parser, and a change of wording
 * or indentation in either breaks cases here. The last two tests look into the script object
 * itself, for positions, lookup by name and what remains after a failed parse.
 */
#include "talk/parse.h"

#include <gtest/gtest.h>

#include <string>

#include "talk/print.h"

namespace {

// A statement parsed in a handler and printed back canonically.
std::string canon(const std::string& statements) {
  talk::script s = talk::parsescript("on t\n" + statements + "\nend t\n");
  std::string out;
  // Diagnostics go in front of the printed statements, with 1 taken off the line to undo the
  // wrapping: a problem in the first statement's line reads "!1:column message". No expected text
  // in the tables that use this helper starts with "!", so each of their cases also demands a
  // parse without errors or quirks.
  for (const talk::diagnostic& d : s.diagnostics)
    out += "!" + std::to_string(d.line - 1) + ":" + std::to_string(d.column) + " " + d.message + "\n";
  // With no handler at all, at throws here, where an unchecked index would read past the end of
  // the vector.
  const talk::handler& h = s.handlers.at(0);
  for (const talk::stmt& st : h.body) out += talk::print(s, st, 0);
  // Printed statements end in a newline; dropping the last one lets the tables write a single
  // statement without "\n".
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Where text and want differ, the case fixes a canonical spelling: "secs" becomes "seconds", "go
// next" gains "card", "is" becomes "=", and "visual" gains "effect". Notes after play are gathered
// into one quoted string, so c5 c c e prints as "c5 c c e", but a single word that is no note,
// like mynotes, stays an expression. A message name such as doThis keeps its capitals, while
// doMenu is printed in lower case.
TEST(Parse, Commands) {
  struct {
    const char* name;
    const char* text;
    const char* want;
  } cases[] = {
      {"put into", "put 1 into x", "put 1 into x"},
      {"put after chunk", "put \"a\" after item 2 of line 3 of field 1",
       "put \"a\" after item 2 of line 3 of field 1"},
      {"put to the message box", "put x", "put x"},
      {"get", "get the name of me", "get the name of me"},
      {"set without the", "set textFont of field 1 to \"Geneva\"", "set textFont of field 1 to \"Geneva\""},
      {"set global property", "set lockscreen to true", "set lockscreen to true"},
      {"go bare name", "go card vorgeschichte", "go card vorgeschichte"},
      {"go glued name", "go stack HM4.5", "go stack HM4.5"},
      {"go to next", "go to next card", "go next card"},
      {"go next alone", "go next", "go next card"},
      {"go back", "go back", "go back"},
      {"go in a new window", "go to stack \"Home\" in a new window", "go stack \"Home\" in a new window"},
      {"go of stack", "go card id 3 of stack \"x\"", "go card id 3 of stack \"x\""},
      {"wait seconds", "wait 2 secs", "wait 2 seconds"},
      {"wait for ticks", "wait for 20 ticks", "wait 20 ticks"},
      {"wait until", "wait until the mouse is up", "wait until the mouse = up"},
      {"play notes", "play\"boing\"tempo 250 c5 c c e", "play \"boing\" tempo 250 \"c5 c c e\""},
      {"play sharp notes", "play harpsichord c#4q. d", "play harpsichord \"c#4q. d\""},
      {"play variable", "play \"harp\" mynotes", "play \"harp\" mynotes"},
      {"play stop", "play stop", "play stop"},
      {"visual effect", "visual effect iris open very slow to black",
       "visual effect iris open very slow to black"},
      {"visual shrink to", "visual effect shrink to Center slowly to black",
       "visual effect shrink to center slowly to black"},
      {"visual without effect", "visual dissolve", "visual effect dissolve"},
      {"unlock with visual", "unlock screen with visual effect wipe left fast",
       "unlock screen with visual effect wipe left fast"},
      {"answer with or", "answer \"Sure?\" with \"Yes\" or \"No\"", "answer \"Sure?\" with \"Yes\" or \"No\""},
      {"ask password", "ask password \"Code\" with \"\"", "ask password \"Code\" with \"\""},
      {"hide menubar", "hide menubar", "hide menubar"},
      {"show at point", "show card button 1 at 10,20", "show card button 1 at 10, 20"},
      {"add", "add 1 to item 2 of x", "add 1 to item 2 of x"},
      {"subtract", "subtract 1 from x", "subtract 1 from x"},
      {"multiply", "multiply x by 2", "multiply x by 2"},
      {"send to", "send \"mouseUp\" to card button 1", "send \"mouseUp\" to card button 1"},
      {"send to HyperCard", "send \"doMenu\" && quote to HyperCard",
       "send \"doMenu\" && quote to HyperCard"},
      {"find in field", "find whole \"x\" in field \"Names\"", "find whole \"x\" in field \"Names\""},
      {"sort by", "sort lines of field 1 descending numeric by word 2 of each",
       "sort lines of field 1 descending numeric by word 2 of each"},
      {"sort cards", "sort by field 1", "sort by field 1"},
      {"choose tool", "choose browse tool", "choose browse tool"},
      {"domenu words", "doMenu Quit HyperCard", "domenu Quit HyperCard"},
      {"click at", "click at 10,20", "click at 10, 20"},
      {"convert", "convert x to long date and long time", "convert x to long date and long time"},
      {"lock error dialogs", "lock error dialogs", "lock error dialogs"},
      {"pop card into", "pop card into x", "pop card into x"},
      {"message with arguments", "doThis 3, \"a\" & b", "doThis 3, \"a\" & b"},
      {"message alone", "mouseUp", "mouseUp"},
      {"start using", "start using stack \"Lib\"", "start using stack \"Lib\""},
      {"delete chunk", "delete char 1 to 3 of x", "delete char 1 to 3 of x"},
      {"select text", "select text of field 1", "select text of field 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canon(c.text), c.want);
  }
}

// Different layouts of a structure must end in the same print. An if on one line, or with its then
// or else on the next, prints as a block with "end if", each body indented by two spaces. An "else
// if" chain stays flat and has one "end if", although each link is an if of its own. "repeat 5
// times" and "repeat for 5" both give "repeat for 5 times", and a bare repeat prints "forever".
TEST(Parse, ControlStructures) {
  struct {
    const char* name;
    const char* text;
    const char* want;
  } cases[] = {
      {"one-line if", "if x then beep", "if x then\n  beep\nend if"},
      {"one-line if else", "if x then beep else go next",
       "if x then\n  beep\nelse\n  go next card\nend if"},
      {"else on the next line", "if x then beep\nelse flash",
       "if x then\n  beep\nelse\n  flash\nend if"},
      {"then on the next line", "if x\nthen beep", "if x then\n  beep\nend if"},
      {"block if", "if x then\nbeep\nelse\nflash\nend if",
       "if x then\n  beep\nelse\n  flash\nend if"},
      {"else if chain", "if a then\nbeep\nelse if b then\nflash\nelse\nput 1\nend if",
       "if a then\n  beep\nelse if b then\n  flash\nelse\n  put 1\nend if"},
      {"repeat count", "repeat 5 times\nbeep\nend repeat", "repeat for 5 times\n  beep\nend repeat"},
      {"repeat for", "repeat for 5\nend repeat", "repeat for 5 times\nend repeat"},
      {"repeat bare", "repeat\nexit repeat\nend repeat", "repeat forever\n  exit repeat\nend repeat"},
      {"repeat with down", "repeat with i = 10 down to 1\nnext repeat\nend repeat",
       "repeat with i = 10 down to 1\n  next repeat\nend repeat"},
      {"repeat while", "repeat while x < 3\nend repeat", "repeat while x < 3\nend repeat"},
      {"repeat until", "repeat until the mouseClick\nend repeat",
       "repeat until the mouseClick\nend repeat"},
      {"exit to HyperCard", "exit to hypercard", "exit to HyperCard"},
      {"pass", "pass mouseUp", "pass mouseUp"},
      {"return", "return x + 1", "return x + 1"},
      {"global", "global a,b", "global a, b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(canon(c.text), c.want);
  }
}

// The trees pin precedence by where the brackets fall. Subtraction groups from the left, so 1 - 2
// - 3 is -4 and not 2; power groups from the right, so 2 ^ 3 ^ 2 is 512 and not 64. Unary minus
// comes before power: -2 ^ 2 squares -2. A property or function with "of" takes just the next
// factor, so "length of 3 + 5" adds 5 to the length of 3, and the sum needs parentheses to be
// measured. A chunk's index, by contrast, takes a whole sum: "char i + 1 of x".
TEST(Parse, ExpressionShapes) {
  struct {
    const char* name;
    const char* text;
    const char* want;
  } cases[] = {
      {"product before sum", "1 + 2 * 3", "(+ 1 (* 2 3))"},
      {"left to right", "1 - 2 - 3", "(- (- 1 2) 3)"},
      {"power right to left", "2 ^ 3 ^ 2", "(^ 2 (^ 3 2))"},
      {"unary minus binds tightest", "-2 ^ 2", "(^ (- 2) 2)"},
      {"concatenation below sum", "a & b + 1", "(& a (+ b 1))"},
      {"comparison below concatenation", "a & b < c", "(< (& a b) c)"},
      {"equality below comparison", "a < b = c", "(= (< a b) c)"},
      {"and below equality", "a = b and c", "(and (= a b) c)"},
      {"or lowest", "a or b and c", "(or a (and b c))"},
      {"is not", "a is not b", "(<> a b)"},
      {"is in", "a is not in b", "(is not in a b)"},
      {"is a", "x is a number", "(is a x number)"},
      {"not binds tighter than =", "not a = b", "(= (not a) b)"},
      {"X of F takes a factor", "length of 3 + 5", "(+ (the length 3) 5)"},
      {"the X of F", "the abs of -10 + 2", "(+ (the abs (- 10)) 2)"},
      {"parens", "length of (3 + 5)", "(the length (+ 3 5))"},
      {"call", "max(1, 2 + 3)", "(max 1 (+ 2 3))"},
      {"chunk range", "char 2 to 4 of x", "(char 2 to 4 x)"},
      {"nested chunk", "item 1 of line 2 of field 3", "(item 1 (line 2 (field 3)))"},
      {"ordinal chunk", "the last word of x", "(word last x)"},
      {"chunk index expression", "char i + 1 of x", "(char (+ i 1) x)"},
      {"number of chunks", "the number of words of x", "(the number of words of x)"},
      {"number of objects", "the number of card buttons", "(the number of card buttons)"},
      {"number property", "the number of this card", "(the number (this card))"},
      {"object with owner", "bkgnd field \"a\" of card 2", "(bkgnd field \"a\" of (card 2))"},
      {"object by id", "card button id 3 of card id 30", "(card button id 3 of (card id 30))"},
      {"marked card", "the name of next marked card", "(the name (next marked card))"},
      {"there is a", "there is a card \"x\"", "(there is a (card \"x\"))"},
      {"there is no", "there is no file \"x\"", "(there is no (file \"x\"))"},
      {"long name", "the long name of me", "(the long name (me))"},
      {"short date", "the short date", "(the short date)"},
      {"target", "the target", "(the target)"},
      {"message box", "the message box", "(msg)"},
      {"me", "me", "(me)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    talk::script s = talk::parseexpression(c.text);
    // Reading diagnostics[0] is fine here, as the message is built only when the check fails, and
    // then the list has an entry. A failure ends the whole test, so the cases after it do not run.
    ASSERT_TRUE(s.diagnostics.empty()) << s.diagnostics[0].message;
    EXPECT_EQ(talk::shape(s, s.value), c.want);
    // and the canonical print parses to the same tree
    talk::script again = talk::parseexpression(talk::print(s, s.value));
    // Trees are compared because the print may differ from the text that was parsed. This catches
    // a printer that drops needed parentheses: "length of (3 + 5)" printed without them would come
    // back as a sum, with the length of 3 on its left.
    EXPECT_TRUE(talk::sametree(s, again)) << talk::print(s, s.value);
  }
}

}  // namespace

namespace {

// The whole script printed, then its diagnostics as "line:column kind".
std::string script(const std::string& text) {
  // The text is a complete script with its own handlers, so positions are reported as they come,
  // without the shift that canon makes.
  talk::script s = talk::parsescript(text);
  std::string out = talk::print(s);
  for (const talk::diagnostic& d : s.diagnostics)
    out += std::to_string(d.line) + ":" + std::to_string(d.column) +
           (d.kind == talk::severity::error ? " error " : " quirk ") + d.message + "\n";
  return out;
}

// The leniency table of README, one case per decision.
TEST(Parse, Leniency) {
  // A quirk is input the parser still gives a meaning to; after an error, a line it could not
  // parse is printed as it was written and the lines around it survive. The "else" cases turn on
  // who owns the next "end if". After "else flash", it closes the same if when no other is open,
  // without a quirk. With an outer if still open, it goes to that one, and the inner if counts as
  // ended at its else line. An "end if" that is missing is reported, and the print supplies it.
  struct {
    const char* name;
    const char* text;
    const char* want;
  } cases[] = {
      {"else S ends a block if",
       "on t\nif a then\nbeep\nelse flash\nput 1\nend t",
       "on t\n  if a then\n    beep\n  else\n    flash\n  end if\n  put 1\nend t\n"
       "4:1 quirk \"else\" with its statement on the same line ends the block \"if\" of line 2 "
       "(no \"end if\")\n"},
      {"else S inside a block if leaves the end if to it",
       "on t\nif a then\nif b then\nbeep\nelse flash\nend if\nend t",
       "on t\n  if a then\n    if b then\n      beep\n    else\n      flash\n    end if\n  end if\nend t\n"
       "5:1 quirk \"else\" with its statement on the same line ends the block \"if\" of line 3 "
       "(no \"end if\")\n"},
      {"else S followed by its end if",
       "on t\nif a then\nbeep\nelse flash\nend if\nend t",
       "on t\n  if a then\n    beep\n  else\n    flash\n  end if\nend t\n"},
      {"end naming another handler",
       "on openca\nbeep\nend opencard",
       "on openca\n  beep\nend openca\n3:5 quirk \"end opencard\" ends the handler \"openca\"\n"},
      {"lines outside handlers are kept",
       "hello there\non t\nend t\n-- a comment is not a line\n",
       "hello there\n\non t\nend t\n1:1 quirk line outside any handler (HyperCard never runs it)\n"},
      {"bare words as names", "on t\ngo card vorgeschichte of stack Spiel\nend t",
       "on t\n  go card vorgeschichte of stack Spiel\nend t\n"},
      {"stack name of several words", "on t\ngo stack Hypermaus 4.5\nend t",
       "on t\n  go stack Hypermaus 4.5\nend t\n"
       "2:20 quirk the stack's name \"Hypermaus 4.5\" is words without quotes: the rest of the line "
       "names it\n"},
      {"no more words after a stack of a card", "on t\ngo stack x of card 1 y\nend t",
       "on t\n  go stack x of card 1 y\nend t\n2:22 error expected the end of the line, found \"y\"\n"},
      {"no handler after then", "on t\nif a then on b\nend t",
       "on t\n  if a then on b\nend t\n2:11 error \"on\" starts a handler, which cannot be here\n"},
      {"a line that does not parse is kept, the rest survives",
       "on t\nput 1 into\nbeep\nend t",
       "on t\n  put 1 into\n  beep\nend t\n2:11 error expected an expression, found the end of the line\n"},
      {"missing end if is reported, the lines kept",
       "on t\nrepeat 3\nif a then\nbeep\nend repeat\nend t",
       "on t\n  repeat for 3 times\n    if a then\n      beep\n    end if\n  end repeat\nend t\n"
       "5:1 error expected \"end if\" for the \"if\" of line 3, found \"end\"\n"},
      {"stray end if", "on t\nend if\nend t",
       "on t\n  end if\nend t\n2:1 error \"end if\" without a block to end\n"},
      {"handler without end", "on a\nbeep\non b\nend b",
       "on a\n  beep\nend a\n\non b\nend b\n3:1 error \"a\" has no \"end a\" before the next handler\n"},
      {"unterminated string", "on t\nput \"abc into x\nend t",
       "on t\n  put \"abc into x\"\nend t\n2:5 quirk string without its closing quote ends at the line's end\n"},
      {"notes that are not notes", "on t\nplay boing temp 50: c5\nend t",
       "on t\n  play boing \"temp 50: c5\"\nend t\n"
       "2:12 quirk \"temp 50: c5\" are taken as the notes, though not all of them are notes\n"},
      {"answer buttons with commas", "on t\nanswer q with \"a\", \"b\"\nend t",
       "on t\n  answer q with \"a\" or \"b\"\nend t\n2:18 quirk a comma between the buttons of answer, read as \"or\"\n"},
      {"empty arguments", "on t\ndoIt a,,b\nget f(1, , 2)\nend t",
       "on t\n  doIt a, \"\", b\n  get f(1, \"\", 2)\nend t\n"},
      {"comment ending in a continuation", "on t\nbeep -- a \xC2\xAC\nflash\nend t",
       "on t\n  beep\n  flash\nend t\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One comparison covers the repaired print and the diagnostics, so an extra, missing or moved
    // diagnostic fails the case as well.
    EXPECT_EQ(script(c.text), c.want);
  }
}

// Loose statements are put into a single handler of kind loose, so they can be walked like any
// other body.
TEST(Parse, StatementsAndExpressionsAtRunTime) {
  talk::script s = talk::parsestatements("put 1 into x\nif x then beep\non foo");
  ASSERT_EQ(s.handlers.size(), 1u);
  EXPECT_EQ(s.handlers[0].kind, talk::handlerkind::loose);
  // The beep belongs to the one-line if, so the body holds put, if and the line "on foo", which is
  // kept although a handler cannot start there.
  EXPECT_EQ(s.handlers[0].body.size(), 3u);
  // Only "on foo" counts as unparsed; the two good lines before it are not affected.
  EXPECT_EQ(s.unparsed(), 1u);
  ASSERT_EQ(s.diagnostics.size(), 1u);
  // Lines count from 1 in the text as given, with no shift for the handler made around it.
  EXPECT_EQ(s.diagnostics[0].line, 3u);

  talk::script e = talk::parseexpression("1 +");
  // A failed parse leaves value at noexpr, so a caller has to check for that before using it as an
  // expression of the script.
  EXPECT_EQ(e.value, talk::noexpr);
  ASSERT_EQ(e.diagnostics.size(), 1u);
  // A complete expression is not enough: anything left over, here the 2, makes the whole parse
  // fail instead of yielding 1.
  talk::script f = talk::parseexpression("1 2");
  EXPECT_EQ(f.value, talk::noexpr);
  talk::script g = talk::parseexpression("");
  EXPECT_EQ(g.value, talk::noexpr);
}

TEST(Parse, PositionsAndFind) {
  talk::script s = talk::parsescript("on mouseUp\n  put 1 + \xC2\xAC\n  2 into x\nend mouseUp\nfunction Twice n\nreturn n * 2\nend twice");
  ASSERT_EQ(s.handlers.size(), 2u);
  EXPECT_EQ(s.handlers[0].line, 1u);
  EXPECT_EQ(s.handlers[0].endline, 4u);
  const talk::stmt& put = s.handlers[0].body.at(0);
  EXPECT_EQ(put.line, 2u);
  EXPECT_EQ(put.column, 3u);
  // An argument's value is a handle that the script's at turns into the expression. Each
  // expression keeps the line it was written on, not the line where its statement starts.
  EXPECT_EQ(s.at(put.args.at(1).value).line, 3u);  // x, after the continuation
  // find returns the address of the element in handlers, not a copy, so the result is valid only
  // while the script lives and that vector is left unchanged.
  EXPECT_EQ(s.find(talk::handlerkind::function, "TWICE"), &s.handlers[1]);
  // The kind has to match too: twice exists as a function, so asking for it as an "on" handler
  // gives null.
  EXPECT_EQ(s.find(talk::handlerkind::on, "twice"), nullptr);
  EXPECT_EQ(s.handlers[1].params, std::vector<std::string>{"n"});
}

}  // namespace
