// One function per statement kind, a priority table for the binary
// operators (subexpr), and no exceptions: a parse function that fails sets
// the parser's error (the first one of the line wins) and returns noexpr or
// false; the statement it was in is then kept unparsed.
#include "talk/parse.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "talk/lex.h"

namespace talk {
namespace {

// Binary operator priorities (higher binds tighter), and whether the
// operator groups to the right.
struct bindingpower {
  // The loop in expression() takes an operator while its left is above the limit it was given, and
  // reads the right operand with right as the new limit. Equal numbers group to the left: in `a -
  // b - c` the second `-` has 7, not above 7, so it is left for the outer loop, giving (a - b) -
  // c.
  int left, right;
};

bindingpower operatorpower(op o) {
  switch (o) {
    case op::or_: return {1, 1};
    case op::and_: return {2, 2};
    case op::equal: case op::notequal: return {3, 3};
    case op::isa: case op::isnota: return {4, 4};
    case op::less: case op::greater: case op::lessequal: case op::greaterequal:
    case op::contains: case op::isin: case op::isnotin: case op::iswithin:
    case op::isnotwithin:
      return {5, 5};
    case op::concat: case op::concatspace: return {6, 6};
    case op::plus: case op::minus: return {7, 7};
    case op::times: case op::divide: case op::div: case op::mod: return {8, 8};
    // With right below left, a second `^` (9) is above the limit 8 and goes into the right
    // operand, so `2 ^ 3 ^ 2` is read as 2 ^ (3 ^ 2).
    case op::power: return {9, 8};  // right to left
    // Priority 0 is not above even the lowest limit, 0, so an operator missing from this table
    // ends the expression. A new binary operator needs a case here as well as in binaryop().
    default: return {0, 0};
  }
}

// The value is an ordinal or a chunktype stored as an int, so that one lookup() serves both kinds
// of table. The reader casts it back to the enum of the table it searched.
struct named {
  std::string_view word;
  int value;
};

// Words in this and the following tables must be lower case and not empty, because lookup()
// compares its lowered first letter with word[0] directly.
constexpr std::array<named, 17> ordinals{{
    {"first", int(ordinal::first)},   {"second", int(ordinal::second)},
    {"third", int(ordinal::third)},   {"fourth", int(ordinal::fourth)},
    {"fifth", int(ordinal::fifth)},   {"sixth", int(ordinal::sixth)},
    {"seventh", int(ordinal::seventh)}, {"eighth", int(ordinal::eighth)},
    {"ninth", int(ordinal::ninth)},   {"tenth", int(ordinal::tenth)},
    {"last", int(ordinal::last)},     {"middle", int(ordinal::middle)},
    {"mid", int(ordinal::middle)},    {"any", int(ordinal::any)},
    {"next", int(ordinal::next)},     {"prev", int(ordinal::prev)},
    {"previous", int(ordinal::prev)},
}};

constexpr std::array<named, 5> chunkwords{{
    {"char", int(chunktype::char_)}, {"character", int(chunktype::char_)},
    {"word", int(chunktype::word)},  {"item", int(chunktype::item)},
    {"line", int(chunktype::line)},
}};

// The singular `char` is here so that countfollows() recognizes it and then turns it down: `the
// number of char 3 of x` asks for the number property of one chunk, not for a count.
constexpr std::array<named, 6> pluralchunks{{
    {"chars", int(chunktype::char_)}, {"characters", int(chunktype::char_)},
    {"words", int(chunktype::word)},  {"items", int(chunktype::item)},
    {"lines", int(chunktype::line)},  {"char", int(chunktype::char_)},
}};

// The words naming an object type, and whether a layer (card, bkgnd) may
// be written before it.
struct objword {
  // Which types may follow a layer word is decided by type in objectexpr(), so adding a type that
  // takes a layer means a change there too.
  std::string_view word;
  objecttype type;
};
constexpr std::array<objword, 21> objectwords{{
    {"card", objecttype::card},           {"cd", objecttype::card},
    {"background", objecttype::background}, {"bkgnd", objecttype::background},
    {"bg", objecttype::background},       {"bkgd", objecttype::background},
    {"field", objecttype::field},         {"fld", objecttype::field},
    {"button", objecttype::button},       {"btn", objecttype::button},
    {"part", objecttype::part},           {"stack", objecttype::stack},
    {"window", objecttype::window},       {"menu", objecttype::menu},
    {"menuitem", objecttype::menuitem},   {"picture", objecttype::picture},
    {"pict", objecttype::picture},        {"hypercard", objecttype::hypercard},
    {"me", objecttype::me},               {"program", objecttype::program},
    {"family", objecttype::family},
}};

// The singular `card` and `field` at the end play the same part as `char` in pluralchunks:
// countfollows() finds them and answers false, leaving `the number of card 3` to be read as a
// property.
constexpr std::array<objword, 17> pluralobjects{{
    {"cards", objecttype::card},          {"cds", objecttype::card},
    {"backgrounds", objecttype::background}, {"bkgnds", objecttype::background},
    {"bgs", objecttype::background},      {"fields", objecttype::field},
    {"flds", objecttype::field},          {"buttons", objecttype::button},
    {"btns", objecttype::button},         {"parts", objecttype::part},
    {"windows", objecttype::window},      {"menus", objecttype::menu},
    {"menuitems", objecttype::menuitem},  {"stacks", objecttype::stack},
    {"bkgds", objecttype::background},    {"card", objecttype::card},
    {"field", objecttype::field},
}};

template <typename T, std::size_t n>
const T* lookup(const std::array<T, n>& table, const token& t) {
  // A quoted string or a symbol does not match, so "card" in quotes stays text. The empty test
  // must come before text[0] is read. The result points into one of the constant tables and stays
  // valid after the call; null means the word is not in the table.
  if (t.kind != tokkind::word || t.text.empty()) return nullptr;
  char first = t.text[0];
  if (first >= 'A' && first <= 'Z') first = static_cast<char>(first - 'A' + 'a');
  for (const T& e : table)
    if (e.word[0] == first && sameword(t.text, e.word)) return &e;
  return nullptr;
}

// Words that end an expression where a command goes on (`put x into y`):
// they are never taken as the start of a factor after another factor.
bool layerword(const token& t) {
  // These words name an object themselves but may also be the layer in front of another one, as in
  // `the number of card fields`. The count code therefore looks at the word after them before
  // deciding.
  return is(t, "card") || is(t, "cd") || is(t, "background") || is(t, "bkgnd") ||
         is(t, "bg") || is(t, "bkgd");
}

// Built-in functions and the properties most written as `X of F`: inside a
// chunk's index (`char length of x of y`) only these read on through `of`.
bool readsthroughof(const token& t) {
  // Two `of`s compete in an index. In `line i of x` the `of` belongs to the line, while in `char
  // length of x of y` the first belongs to length and the second to the char. Only a name in this
  // list claims the first one when chunkindex_ is set and `the` is not written.
  for (std::string_view f : {"length", "abs", "atan", "chartonum", "cos", "exp", "exp1", "exp2",
                             "ln", "ln1", "log2", "numtochar", "random", "round", "sin", "sqrt",
                             "tan", "trunc", "value", "number", "name", "id"})
    if (is(t, f)) return true;
  return false;
}

class parser {
 public:
  // The text is cut into tokens once, here, and toks_ is not changed afterwards, so the token
  // references held across next() stay valid. The tokens view the caller's text, which must
  // outlive the parser.
  parser(std::string_view text, script& out) : text_(text), out_(out), toks_(lex(text)) {}

  void wholescript();
  void statementsonly();
  void expressiononly();

 private:
  // ---- tokens
  const token& peek(std::size_t ahead = 0) const {
    // Looking past the end gives the last token, so lookahead needs no bounds check by its
    // callers. This relies on the lexer giving at least one token.
    std::size_t i = p_ + ahead;
    return i < toks_.size() ? toks_[i] : toks_.back();
  }
  const token& next() {
    // The token passed over is returned, while p_ stays on the last token once it is there. Ends
    // of lines are tokens too: at the end of a line, peek(1) is the first token of the next line,
    // which the `then` and `else` tests depend on.
    const token& t = peek();
    if (p_ + 1 < toks_.size()) ++p_;
    return t;
  }
  bool atend() const { return peek().kind == tokkind::eol; }
  bool accept(std::string_view word) {
    if (is(peek(), word)) {
      next();
      return true;
    }
    return false;
  }
  bool acceptsymbol(std::string_view s) {
    if (peek().kind == tokkind::symbol && peek().text == s) {
      next();
      return true;
    }
    return false;
  }
  // The end of the statement: the line's end, or an `else` in a one-line if.
  bool stop() const { return atend() || (inlineif_ > 0 && is(peek(), "else")); }

  // The loop ends only because the token list ends with an eol token, as next() does not move past
  // the last one.
  void skipline() {
    while (!atend()) next();
  }
  // From anywhere in a line this lands on the first token of the next one. On the last line it
  // stays on the closing eol, which finished() recognizes.
  void nextline() {
    skipline();
    if (p_ + 1 < toks_.size()) ++p_;
  }
  // Both tests are needed: an eol alone may end an inner line, and the last position is the end of
  // the text when its token is an eol.
  bool finished() const { return p_ + 1 >= toks_.size() && atend(); }
  bool blankline() const { return atend(); }

  // ---- errors
  bool fail(std::string message) {
    // A later failure is often a result of the first, so message and position are kept from the
    // first until bad_ is cleared. The position is that of the current token, so call this before
    // moving on. The constant false lets callers write `return fail(...)`.
    if (!bad_) {
      bad_ = true;
      why_ = std::move(message);
      whereline_ = peek().line;
      wherecolumn_ = peek().column;
    }
    return false;
  }
  exprid failexpr(std::string message) {
    fail(std::move(message));
    return noexpr;
  }
  std::string found() const {
    const token& t = peek();
    switch (t.kind) {
      case tokkind::eol: return "the end of the line";
      case tokkind::string: return "a string";
      default: return "\"" + std::string(t.text) + "\"";
    }
  }
  bool expect(std::string_view word) {
    if (accept(word)) return true;
    return fail("expected \"" + std::string(word) + "\", found " + found());
  }
  void note(severity kind, std::uint32_t line, std::uint32_t column, std::string message) {
    diagnostic d;
    d.line = line;
    d.column = column;
    d.kind = kind;
    d.message = std::move(message);
    // Ties the diagnostic to an entry of out_.handlers, or to none when it is -1, so handler_ must
    // be set before a handler's lines are read.
    d.handler = handler_;
    out_.diagnostics.push_back(std::move(d));
  }

  // ---- expressions
  exprid add(expr e) {
    // The id is an index into out_.exprs. Keep ids rather than references across calls that parse,
    // since a push_back may move the whole vector. Operands are added before the node that refers
    // to them.
    out_.exprs.push_back(std::move(e));
    return static_cast<exprid>(out_.exprs.size() - 1);
  }
  expr make(exprkind kind, const token& at) {
    expr e;
    e.kind = kind;
    e.line = at.line;
    e.column = at.column;
    return e;
  }
  exprid expression(int limit = 0);
  exprid factor();
  exprid primary();
  exprid theform(const token& start);
  exprid afterthe(const token& start, bool the);
  bool countfollows() const;
  exprid namedform(const token& start, bool the);
  exprid callexpr(const token& start, const token& name);
  exprid chunkexpr(const token& start, ordinal ord);
  exprid objectexpr(const token& start, ordinal ord);
  exprid designator();
  exprid countexpr(const token& start, bool the);
  bool startsfactor() const;
  bool isobjectstart(std::size_t ahead) const;
  bool binaryop(op& o, std::size_t& width) const;
  exprid wordsuntil(std::initializer_list<std::string_view> enders, bool allowempty = false);
  std::string joinedwords(std::initializer_list<std::string_view> enders);
  exprid property();
  // An argument left out between commas (`f(a, , b)`, `doIt x,,y`): empty.
  bool emptyarg() const {
    // Looks without consuming, so the caller still reads the `,` or `)` itself. In `f(a, , b)` the
    // second argument starts at a comma and becomes an empty string, and that same comma then
    // separates it from b.
    const token& t = peek();
    return t.kind == tokkind::symbol && (t.text == "," || t.text == ")");
  }
  exprid emptystring() {
    expr e = make(exprkind::string, peek());
    return add(std::move(e));
  }

  // ---- statements
  void body(std::vector<stmt>& out, int depth);
  bool statementline(std::vector<stmt>& out, int depth);
  bool statement(stmt& s, int depth);
  bool ifstatement(stmt& s, int depth);
  bool onelineif(stmt& s, int depth);
  bool elseblock(stmt& s, int depth);
  bool blockelse(stmt& s, int depth);
  bool repeatstatement(stmt& s, int depth);
  bool command(stmt& s);
  bool message(stmt& s);
  // The built-in commands (the table in command() names them).
  bool putcommand(stmt& s);
  bool oneargcommand(stmt& s);
  bool setcommand(stmt& s);
  bool gocommand(stmt& s);
  void gostackwords(stmt& s);
  bool waitcommand(stmt& s);
  bool playcommand(stmt& s);
  bool lockcommand(stmt& s);
  bool answercommand(stmt& s);
  bool askcommand(stmt& s);
  bool showcommand(stmt& s);
  bool addcommand(stmt& s);
  bool subtractcommand(stmt& s);
  bool multiplycommand(stmt& s);
  bool sendcommand(stmt& s);
  bool beepcommand(stmt& s);
  bool findcommand(stmt& s);
  bool selectcommand(stmt& s);
  bool clickcommand(stmt& s);
  bool dragcommand(stmt& s);
  bool choosecommand(stmt& s);
  bool domenucommand(stmt& s);
  bool pushcommand(stmt& s);
  bool popcommand(stmt& s);
  bool resetcommand(stmt& s);
  bool usingcommand(stmt& s);
  bool sortcommand(stmt& s);
  bool convertcommand(stmt& s);
  bool typecommand(stmt& s);
  bool writecommand(stmt& s);
  bool readcommand(stmt& s);
  bool opencommand(stmt& s);
  bool speakcommand(stmt& s);
  bool createcommand(stmt& s);
  bool editcommand(stmt& s);
  void unparsed(std::vector<stmt>& out, std::size_t from, std::size_t arena);
  bool endof(std::string_view what);
  bool closeblock(const stmt& s, std::string_view what);
  // A command's pieces.
  bool argexpr(stmt& s, std::string key, int limit = 0);
  bool optarg(stmt& s, std::string_view word, std::string key, int limit = 0);
  // A flag is an argument with a key and no expression, so code that walks args must test the
  // value for noexpr before using it as an index.
  void flag(stmt& s, std::string key) { s.args.push_back({std::move(key), noexpr}); }
  bool point(stmt& s, std::string key);
  bool visualargs(stmt& s);
  bool exprorwords(stmt& s, std::string key);
  bool withkeys(stmt& s);
  void wordarg(stmt& s, const token& t, std::string text);
  bool lowerwords(stmt& s, std::string key, std::initializer_list<std::string_view> enders);
  bool done() { return stop() ? true : fail("expected the end of the line, found " + found()); }

  bool handlerline(handler& h);
  void runhandler(handler& h);

  std::string_view text_;
  script& out_;
  std::vector<token> toks_;
  std::size_t p_ = 0;
  // While this is set the statement counts as failed, even if its parse function returned true. It
  // is cleared by unparsed(), by the code that notes the error itself, and by the trial readings
  // in exprorwords() and playcommand().
  bool bad_ = false;
  std::string why_;
  std::uint32_t whereline_ = 0, wherecolumn_ = 0;
  // Index into out_.handlers of the handler being read, or -1 between handlers.
  int handler_ = -1;
  // Counts the one-line ifs whose `then` statement is being read. Above zero, `else` ends a
  // statement instead of being a name. It is a count because such ifs nest: `if a then if b then c
  // else d`.
  int inlineif_ = 0;
  bool chunkindex_ = false;  // in a chunk's index: `line i of x` is not `i of x`
  int openifs_ = 0;          // block ifs waiting for their end if
  // Set by statementsonly(), where the text is a handler's inside. An `on` or `function` line then
  // does not end a body but is an error in its own place.
  bool statementsmode_ = false;
};

// ---------------------------------------------------------------- expressions

bool parser::binaryop(op& o, std::size_t& width) const {
  // Only looks ahead: o and width are results, and the caller steps over width tokens once it has
  // decided to take the operator. o is not set when the answer is false.
  const token& t = peek();
  width = 1;
  if (t.kind == tokkind::symbol) {
    std::string_view s = t.text;
    if (s == "^") o = op::power;
    else if (s == "*") o = op::times;
    else if (s == "/") o = op::divide;
    else if (s == "+") o = op::plus;
    else if (s == "-") o = op::minus;
    else if (s == "&") o = op::concat;
    else if (s == "&&") o = op::concatspace;
    else if (s == "<") o = op::less;
    else if (s == ">") o = op::greater;
    else if (s == "<=" || s == "\xE2\x89\xA4") o = op::lessequal;
    else if (s == ">=" || s == "\xE2\x89\xA5") o = op::greaterequal;
    else if (s == "=") o = op::equal;
    else if (s == "<>" || s == "\xE2\x89\xA0") o = op::notequal;
    else return false;
    return true;
  }
  if (t.kind != tokkind::word) return false;
  if (is(t, "div")) o = op::div;
  else if (is(t, "mod")) o = op::mod;
  else if (is(t, "and")) o = op::and_;
  else if (is(t, "or")) o = op::or_;
  else if (is(t, "contains")) o = op::contains;
  else if (is(t, "is")) {
    // k is the position of the word after `is` or `is not`. So `is` gives width 1, `is not` 2, `is
    // in` 2, and `is not in` has k = 2 and width 3. With no known word at k, the operator is plain
    // equality or its opposite, and that word is left as the start of the right operand.
    std::size_t k = 1;
    bool negated = false;
    if (is(peek(1), "not")) {
      negated = true;
      k = 2;
    }
    const token& u = peek(k);
    if (is(u, "in")) {
      o = negated ? op::isnotin : op::isin;
      width = k + 1;
    } else if (is(u, "within")) {
      o = negated ? op::isnotwithin : op::iswithin;
      width = k + 1;
    } else if (is(u, "a") || is(u, "an")) {
      o = negated ? op::isnota : op::isa;
      width = k + 1;
    } else {
      o = negated ? op::notequal : op::equal;
      width = k;
    }
  } else {
    return false;
  }
  return true;
}

// Reads a factor, then folds operators onto it while they bind tighter than limit. In `1 + 2 * 3`
// the right side of `+` is read with limit 7; `*` has 8 and is taken there, giving 1 + (2 * 3). In
// `1 * 2 + 3` the right side has limit 8, so `+` stops it and the outer loop adds 3 to the
// product.
exprid parser::expression(int limit) {
  exprid left = factor();
  if (left == noexpr) return noexpr;
  for (;;) {
    op o;
    std::size_t width;
    if (!binaryop(o, width)) break;
    bindingpower pr = operatorpower(o);
    // The operator is not consumed here, so the caller sees it next. Commands use this to keep a
    // word for themselves: with limit 1, `or` (priority 1) ends the expression and can separate
    // the buttons of `answer`.
    if (pr.left <= limit) break;
    const token& at = peek();
    for (std::size_t i = 0; i < width; ++i) next();
    exprid right;
    if (o == op::isa || o == op::isnota) {
      // The type is a word (number, integer, point, rect, date, logical).
      if (peek().kind != tokkind::word) return failexpr("expected a type after \"is a\", found " + found());
      // One word is taken as it stands rather than through expression(), so the type's name cannot
      // be read as a property, a chunk or a call.
      expr w = make(exprkind::word, peek());
      w.text = std::string(next().text);
      right = add(std::move(w));
    } else {
      right = expression(pr.right);
    }
    if (right == noexpr) return noexpr;
    expr e = make(exprkind::binary, at);
    e.oper = o;
    e.a = left;
    e.b = right;
    // The node takes the place of its left operand instead of the operator's, so a position
    // reported for it is where the whole expression starts. It is read through the id because
    // parsing the right side may have moved the vector.
    e.line = out_.exprs[left].line;
    e.column = out_.exprs[left].column;
    left = add(std::move(e));
  }
  return left;
}

// The operand of a sign or `not` is another factor, not an expression, so both bind tighter than
// the binary operators: `-2 ^ 2` is (-2) ^ 2, and `not a = b` is (not a) = b. The recursion also
// allows `not not x`.
exprid parser::factor() {
  const token& t = peek();
  if (t.kind == tokkind::symbol && t.text == "-") {
    next();
    exprid a = factor();
    if (a == noexpr) return noexpr;
    expr e = make(exprkind::unary, t);
    e.oper = op::negate;
    e.a = a;
    return add(std::move(e));
  }
  if (is(t, "not")) {
    next();
    exprid a = factor();
    if (a == noexpr) return noexpr;
    expr e = make(exprkind::unary, t);
    e.oper = op::not_;
    e.a = a;
    return add(std::move(e));
  }
  // Both words are required, so `there` alone can still be a variable. `there is no` and `there is
  // not a` both become thereisno, and after `not` the article may be left out.
  if (is(t, "there") && is(peek(1), "is")) {
    next();
    next();
    op o = op::thereis;
    if (accept("no")) {
      o = op::thereisno;
    } else if (accept("not")) {
      o = op::thereisno;
      if (!accept("a")) accept("an");
    } else if (!accept("a") && !accept("an")) {
      return failexpr("expected \"a\", \"an\" or \"no\" after \"there is\", found " + found());
    }
    exprid a;
    if (is(peek(), "file") || is(peek(), "disk") || is(peek(), "folder") ||
        is(peek(), "application") || is(peek(), "document")) {
      // there is a file "name": an object of its own kind
      const token& k = next();
      // These words are not in objectwords, so factor() would take them as plain names. The object
      // made here holds the kind in lower case in text and the name's expression in a.
      expr f = make(exprkind::object, k);
      f.object = objecttype::file;
      f.text = lowername(k.text);
      f.a = factor();
      if (f.a == noexpr) return noexpr;
      a = add(std::move(f));
    } else {
      a = factor();
    }
    if (a == noexpr) return noexpr;
    expr e = make(exprkind::unary, t);
    e.oper = o;
    e.a = a;
    return add(std::move(e));
  }
  return primary();
}

// Can the token start a factor? (Used where an optional expression may follow.)
bool parser::startsfactor() const {
  // A cheap test of the first token: nearly any word passes, also `into` or `of`. A caller that
  // must stop at such words has to exclude them itself, as objectexpr() does.
  const token& t = peek();
  switch (t.kind) {
    case tokkind::eol: return false;
    case tokkind::string: case tokkind::number: return true;
    case tokkind::symbol: return t.text == "(" || t.text == "-";
    case tokkind::word: return !(inlineif_ > 0 && is(t, "else"));
  }
  return false;
}

// Looks from the given distance without consuming, so it can be asked about what follows an `of`.
// A modifier counts only with its object: `this card`, `marked card`, `next card`, but not `next`
// alone.
bool parser::isobjectstart(std::size_t ahead) const {
  const token& t = peek(ahead);
  if (lookup(objectwords, t)) return true;
  if (is(t, "marked") && (is(peek(ahead + 1), "card") || is(peek(ahead + 1), "cd"))) return true;
  if (is(t, "this")) return lookup(objectwords, peek(ahead + 1)) != nullptr;
  if (lookup(ordinals, t)) return lookup(objectwords, peek(ahead + 1)) != nullptr ||
                                  is(peek(ahead + 1), "marked");
  return false;
}

exprid parser::primary() {
  const token& t = peek();
  switch (t.kind) {
    case tokkind::eol:
      return failexpr("expected an expression, found the end of the line");
    case tokkind::string: {
      next();
      // A missing closing quote does not fail the statement: the string's text is used up to the
      // end of the line, and a quirk is noted.
      if (t.unterminated)
        note(severity::quirk, t.line, t.column, "string without its closing quote ends at the line's end");
      expr e = make(exprkind::string, t);
      e.text = std::string(t.text);
      return add(std::move(e));
    }
    case tokkind::number: {
      next();
      expr e = make(exprkind::number, t);
      e.text = std::string(t.text);
      return add(std::move(e));
    }
    case tokkind::symbol: {
      if (t.text == "(") {
        next();
        // Inside parentheses an `of` can no longer belong to the chunk outside, so the restriction
        // is lifted: in `line (size of x) of y`, `size of x` is a property. The old value is put
        // back before the failure test, so it is restored on both paths.
        bool outer = chunkindex_;
        chunkindex_ = false;
        exprid e = expression();
        chunkindex_ = outer;
        if (e == noexpr) return noexpr;
        if (!acceptsymbol(")")) return failexpr("expected \")\", found " + found());
        return e;
      }
      return failexpr("expected an expression, found " + found());
    }
    case tokkind::word:
      break;
  }
  // Without this test, an expression missing before `else` in a one-line if would be read as a
  // variable called else, and the if would lose its second branch.
  if (inlineif_ > 0 && is(t, "else")) return failexpr("expected an expression, found \"else\"");
  if (is(t, "the")) {
    next();
    return theform(t);
  }
  return afterthe(t, false);
}

// Does the word after a chunk's word read as its number: `word 2`,
// `line i of x`, and not `word of` (a property) or `char to`?
bool chunknumber(const token& u) {
  // The words excluded here are those that go on with a statement or expression, which makes the
  // chunk's word a plain variable: in `put word into x` the `into` shows that `word` has no
  // number. Any other word is taken as the index.
  return u.kind == tokkind::number || u.kind == tokkind::string ||
         (u.kind == tokkind::symbol && (u.text == "(" || u.text == "-")) ||
         (u.kind == tokkind::word && !is(u, "of") && !is(u, "to") && !is(u, "into") &&
          !is(u, "and") && !is(u, "or") && !is(u, "then") && !is(u, "is") &&
          !is(u, "else") && !is(u, "in") && !is(u, "from") && !is(u, "by") &&
          !is(u, "with") && !is(u, "contains") && !is(u, "div") && !is(u, "mod") &&
          !is(u, "times") && !is(u, "down") && !is(u, "tempo"));
}

// After `the` (or where it could have been): ordinals, chunks, objects,
// counts, properties and functions, or a plain word.
exprid parser::afterthe(const token& start, bool the) {
  // The order of the tests matters, going from the most specific form to the plain word. Ordinals
  // need the chunk or object word after them, `number of` is tried as a count before it can be a
  // property, and namedform() takes what is left.
  const token& t = peek();
  if (t.kind != tokkind::word) {
    if (the) return failexpr("expected a property or function after \"the\", found " + found());
    return primary();
  }
  if (const named* o = lookup(ordinals, t)) {
    const token& u = peek(1);
    if (lookup(chunkwords, u)) {
      next();
      return chunkexpr(start, ordinal(o->value));
    }
    if (lookup(objectwords, u) || is(u, "marked")) {
      next();
      return objectexpr(start, ordinal(o->value));
    }
  }
  if (is(t, "this") && lookup(objectwords, peek(1))) {
    next();
    return objectexpr(start, ordinal::this_);
  }
  if (lookup(chunkwords, t) && chunknumber(peek(1))) return chunkexpr(start, ordinal::none);
  // The two calls of next() pass `number` and `of`, so countexpr() starts on the words that say
  // what is counted. It relies on countfollows() having accepted them.
  if (is(t, "number") && is(peek(1), "of") && countfollows()) {
    next();
    next();
    return countexpr(start, the);
  }
  if (isobjectstart(0)) return objectexpr(start, ordinal::none);
  // With `the` written, the test fails and `the target` goes on to namedform() as a property
  // called target; the bare word gives the object.
  if (is(t, "target") && !the) {
    next();
    expr e = make(exprkind::object, start);
    e.object = objecttype::target;
    return add(std::move(e));
  }
  if (is(t, "msg") || is(t, "message")) {
    next();
    if (!accept("box")) accept("window");
    expr e = make(exprkind::object, start);
    e.object = objecttype::messagebox;
    return add(std::move(e));
  }
  return namedform(start, the);
}

// At `number of`: the number of cards / words of x, or (false) the number
// property of an object: `the number of card 3`, `the number of char x`
// name one thing. (Consumes nothing.)
bool parser::countfollows() const {
  // Starts at 2 to skip `number` and `of`. For `the number of marked cards` k moves to 3, onto
  // `cards`. For `the number of card fields` the layer word is skipped because a countable word
  // follows it, and k is 3 again.
  std::size_t k = 2;
  if (is(peek(k), "marked")) ++k;
  if (layerword(peek(k)) && lookup(pluralobjects, peek(k + 1))) ++k;
  if (!lookup(pluralobjects, peek(k)) && !lookup(pluralchunks, peek(k))) return false;
  const token& w = peek(k);
  return !(is(w, "card") || is(w, "field") || is(w, "char"));
}

// A property or function: [adj] name [of factor]; a call: name(args); or
// the word itself.
exprid parser::namedform(const token& start, bool the) {
  // An adjective is accepted only when another word follows and either `the` was written or `of`
  // comes after that word: `the long date`, `long name of me`. In `put long into x` neither holds,
  // so k goes back to 0 and `long` is an ordinary name.
  adjective adj = adjective::none;
  std::size_t k = 0;
  const token& a = peek(0);
  if (is(a, "long")) adj = adjective::long_;
  else if (is(a, "short")) adj = adjective::short_;
  else if (is(a, "abbr") || is(a, "abbrev") || is(a, "abbreviated")) adj = adjective::abbrev;
  else if (is(a, "english")) adj = adjective::english;
  if (adj != adjective::none && peek(1).kind == tokkind::word && (the || is(peek(2), "of"))) k = 1;
  else adj = adjective::none;
  const token& name = peek(k);
  if (name.kind != tokkind::word) return failexpr("expected a name, found " + found());
  const token& after = peek(k + 1);
  // A call needs a bare name with `(` after it; after `the` or an adjective the parenthesis is
  // left unread. The two steps pass the name and the `(`, which is where callexpr() expects to
  // begin.
  if (!the && k == 0 && after.kind == tokkind::symbol && after.text == "(") {
    next();
    next();
    return callexpr(start, name);
  }
  // With `the`, a name is a property even without `of`, as in `the date`. Without it, the `of` is
  // what makes it one, and in a chunk's index the name must also be one that readsthroughof()
  // lists.
  if (the || (is(after, "of") && (!chunkindex_ || readsthroughof(name)))) {
    for (std::size_t i = 0; i <= k; ++i) next();
    expr e = make(exprkind::property, start);
    e.the = the;
    e.adj = adj;
    e.text = std::string(name.text);
    if (accept("of")) {
      // The owner is a factor, so operators after it apply to the property's value: `the length of
      // x + 1` is (the length of x) + 1.
      e.a = factor();
      if (e.a == noexpr) return noexpr;
    }
    // `the foo(x)` is a call of a function written with `the`: not kept.
    return add(std::move(e));
  }
  next();
  expr e = make(exprkind::word, start);
  e.text = std::string(name.text);
  return add(std::move(e));
}

// A call's arguments, after its `(`.
exprid parser::callexpr(const token& start, const token& name) {
  expr e = make(exprkind::call, start);
  e.text = std::string(name.text);
  // `f()` is settled here and gets no arguments. It must come before the loop, where emptyarg()
  // would see the `)` and add one empty argument.
  if (!acceptsymbol(")")) {
    for (;;) {
      exprid x = emptyarg() ? emptystring() : expression();
      if (x == noexpr) return noexpr;
      e.args.push_back(x);
      if (acceptsymbol(")")) break;
      if (!acceptsymbol(",")) return failexpr("expected \",\" or \")\", found " + found());
    }
  }
  return add(std::move(e));
}

exprid parser::theform(const token& start) { return afterthe(start, true); }

exprid parser::countexpr(const token& start, bool the) {
  expr e = make(exprkind::count, start);
  e.the = the;
  // The optional parts are read in the same order as countfollows() looked over them: marked,
  // layer, then the word counted. The two functions have to be changed together.
  if (accept("marked")) e.marked = true;
  if (layerword(peek()) && lookup(pluralobjects, peek(1))) {
    e.lay = (is(peek(), "card") || is(peek(), "cd")) ? layer::card : layer::background;
    next();
  }
  if (const named* c = lookup(pluralchunks, peek())) {
    e.countchunks = true;
    e.chunk = chunktype(c->value);
  } else if (const objword* o = lookup(pluralobjects, peek())) {
    e.object = o->type;
  }
  next();
  // Objects may be counted without naming an owner (`the number of cards`), but chunks need the
  // container they are counted in, so a missing `of` is an error for them.
  if (accept("of") || accept("in")) {
    e.a = factor();
    if (e.a == noexpr) return noexpr;
  } else if (e.countchunks) {
    return failexpr("expected \"of\" after the chunk to count, found " + found());
  }
  return add(std::move(e));
}

// chunk [N [to M]] of container; `ord` was written before the chunk word.
exprid parser::chunkexpr(const token& start, ordinal ord) {
  expr e = make(exprkind::chunk, start);
  // The result of lookup() is used without a null test. The callers must have seen a chunk word at
  // this position, as both branches of afterthe() that lead here do.
  e.chunk = chunktype(lookup(chunkwords, peek())->value);
  next();
  e.ord = ord;
  if (ord == ordinal::none) {
    bool outer = chunkindex_;
    // While the index and the end of the range are read, `of` is kept for the chunk itself. For
    // `char 1 to 3 of word 2 of x`, a is 1, b is 3, and c is the factor `word 2 of x`, a chunk of
    // its own.
    chunkindex_ = true;
    e.a = expression();
    if (e.a != noexpr && accept("to")) e.b = expression();
    chunkindex_ = outer;
    // A noexpr in b is normal when no `to` was written; bad_ tells that case from a `to` whose
    // expression failed.
    if (e.a == noexpr || (e.b == noexpr && bad_)) return noexpr;
  }
  if (!accept("of") && !accept("in")) return failexpr("expected \"of\" after a chunk, found " + found());
  e.c = factor();
  if (e.c == noexpr) return noexpr;
  return add(std::move(e));
}

// The name or number after an object's type: a factor that does not take
// `of` (that names the owner), where a bare name may run on without spaces
// (`stack HM4.5`).
exprid parser::designator() {
  // Words that start a form of their own, and a name followed by `(`, are handed to factor(). Any
  // other word or number is taken alone, so in `button ok of card 2` the name is `ok` and the `of`
  // is left for objectexpr() to read the owner.
  const token& t = peek();
  if (t.kind == tokkind::word || t.kind == tokkind::number) {
    if (t.kind == tokkind::word && (lookup(objectwords, t) || is(t, "the") || is(t, "not") ||
                                    lookup(chunkwords, t) || is(t, "there")))
      return factor();
    const token& u = peek(1);
    if (t.kind == tokkind::word && u.kind == tokkind::symbol && u.text == "(") return factor();
    std::string name(t.text);
    next();
    bool glued = false;
    for (;;) {
      const token& g = peek();
      // A space ends the name. For `stack HM4.5`, a `.5` written directly after `HM4` is added to
      // it. A word or number without a space before it is added only when the name so far ends in
      // `.` or `:`.
      if (g.spacebefore || g.kind == tokkind::eol || g.kind == tokkind::string) break;
      bool dotted = g.kind == tokkind::number && g.text[0] == '.';
      bool punct = g.kind == tokkind::symbol && (g.text == "." || g.text == ":");
      bool afterpunct = (g.kind == tokkind::word || g.kind == tokkind::number) &&
                        !name.empty() && (name.back() == '.' || name.back() == ':');
      if (!dotted && !punct && !afterpunct) break;
      name += g.text;
      glued = true;
      next();
    }
    // A lone number stays a number, so `card 3` is chosen by position; once something was added to
    // it, the result is a name and becomes a word.
    expr e = make(t.kind == tokkind::number && !glued ? exprkind::number : exprkind::word, t);
    e.text = std::move(name);
    return add(std::move(e));
  }
  return factor();
}

// The modifier must already have been consumed and passed as ord; the current token is then
// `marked` or the object's word. The fields of e are filled in as a for the name or number and c
// for the owner.
exprid parser::objectexpr(const token& start, ordinal ord) {
  expr e = make(exprkind::object, start);
  e.ord = ord;
  if (accept("marked")) e.marked = true;
  const objword* w = lookup(objectwords, peek());
  if (!w) return failexpr("expected an object, found " + found());
  next();
  // `card` or `bkgnd` before a field, button, part or picture is only its layer: in `bkgnd field
  // 2` w moves on to `field`. Before anything else the word is the object itself.
  if ((w->type == objecttype::card || w->type == objecttype::background)) {
    const objword* inner = lookup(objectwords, peek());
    if (inner && (inner->type == objecttype::field || inner->type == objecttype::button ||
                  inner->type == objecttype::part || inner->type == objecttype::picture)) {
      e.lay = w->type == objecttype::card ? layer::card : layer::background;
      w = inner;
      next();
    }
  }
  e.object = w->type;
  bool bare = w->type == objecttype::me || w->type == objecttype::hypercard ||
              w->type == objecttype::picture;
  // Nothing more is read to pick out an object that is unique by its word, like `me`, or that an
  // ordinal has already chosen, like `next card`. A `(` or name after those is left to the caller.
  if (!bare && ord == ordinal::none) {
    if (accept("id")) {
      e.byid = true;
      e.a = designator();
      // The words listed continue the command or expression, so they are not taken as the object's
      // name: in `put card into x`, `card` stays without one. A `-` is left to be the binary
      // operator.
      if (e.a == noexpr) return noexpr;
    } else if (startsfactor() && !is(peek(), "of") && !is(peek(), "to") && !is(peek(), "into") &&
               !is(peek(), "in") && !is(peek(), "then") && !is(peek(), "and") &&
               !is(peek(), "or") && !is(peek(), "is") && !is(peek(), "with") &&
               !is(peek(), "from") && !is(peek(), "by") && !is(peek(), "at") &&
               !is(peek(), "before") && !is(peek(), "after") && !is(peek(), "contains") &&
               !is(peek(), "div") && !is(peek(), "mod") && !is(peek(), "without") &&
               !is(peek(), "until") && !is(peek(), "for") && !is(peek(), "where") &&
               !is(peek(), "times") && !is(peek(), "down") && !is(peek(), "tempo") &&
               !(peek().kind == tokkind::symbol && peek().text == "-")) {
      e.a = designator();
      if (e.a == noexpr) return noexpr;
    }
  }
  // An `of` is consumed only when an object follows, otherwise it stays for the caller. `button 1
  // of card 2 of stack "x"` becomes a chain through c: button, card, stack.
  if (is(peek(), "of") && isobjectstart(1)) {
    next();
    // The lambda passes over `this` or an ordinal and returns it, because the nested objectexpr()
    // expects to find the object's word next. For `of next card` it returns next and leaves
    // `card`. An ordinal is taken only when an object or `marked` follows it.
    e.c = objectexpr(peek(), [&] {
      if (is(peek(), "this")) {
        next();
        return ordinal::this_;
      }
      if (const named* o = lookup(ordinals, peek())) {
        if (lookup(objectwords, peek(1)) || is(peek(1), "marked")) {
          next();
          return ordinal(o->value);
        }
      }
      return ordinal::none;
    }());
    if (e.c == noexpr) return noexpr;
  }
  return add(std::move(e));
}

// Words up to one of `enders` (or the statement's end), joined by one space,
// as written when there is no space between them.
std::string parser::joinedwords(std::initializer_list<std::string_view> enders) {
  std::string s;
  while (!stop()) {
    bool end = false;
    for (std::string_view e : enders)
      if (is(peek(), e)) end = true;
    if (end) break;
    const token& t = next();
    if (!s.empty() && t.spacebefore) s += ' ';
    // A string token's text comes without its quotes, so they are put back. playcommand() looks
    // for them in the joined text to tell that a string was among the words.
    if (t.kind == tokkind::string) {
      s += '"';
      s += t.text;
      s += '"';
    } else {
      s += t.text;
    }
  }
  return s;
}

exprid parser::wordsuntil(std::initializer_list<std::string_view> enders, bool allowempty) {
  // The starting token is kept before joinedwords() moves on, so the node is placed at the first
  // word and not at the one that ended the run.
  const token& t = peek();
  std::string s = joinedwords(enders);
  if (s.empty() && !allowempty) return failexpr("expected a word, found " + found());
  expr e = make(exprkind::word, t);
  e.text = std::move(s);
  return add(std::move(e));
}

// [the] [adj] name [of factor], as `set` takes it.
exprid parser::property() {
  // afterthe() is told that `the` was written even when it was not, so that a name without `of` is
  // read as a property, as in `set cursor to 1`. What was really written is then stored in e.the.
  const token& start = peek();
  bool the = accept("the");
  exprid x = afterthe(start, true);
  if (x == noexpr) return noexpr;
  // This reference is usable because nothing is added to out_.exprs while it is held. The kind has
  // to be tested since the words may have named an object, a chunk or a count.
  expr& e = out_.exprs[x];
  if (e.kind != exprkind::property) return failexpr("expected a property");
  e.the = the;
  return x;
}

// ---------------------------------------------------------------- statements

void parser::unparsed(std::vector<stmt>& out, std::size_t from, std::size_t arena) {
  // Drops the expressions made since arena, the size noted when the statement began. The
  // half-built statement must be thrown away with them, as its ids would now point past the end or
  // at later expressions.
  out_.exprs.resize(arena);
  // The line from the statement's first token to the line's end.
  std::size_t to = p_;
  while (to < toks_.size() && toks_[to].kind != tokkind::eol) ++to;
  const token& first = toks_[from];
  stmt s;
  s.kind = stmtkind::unparsed;
  s.line = first.line;
  s.column = first.column;
  if (to > from) {
    // The text is copied straight from the source, between the first and last tokens' views, so
    // spacing is kept. A string's view leaves out its quotes; one byte is added at either side to
    // keep them, except a closing quote that was not written. If parsing had gone on to later
    // lines, the text covers those too.
    const token& last = toks_[to - 1];
    const char* b = first.text.data();
    const char* e = last.text.data() + last.text.size();
    if (first.kind == tokkind::string) --b;
    if (last.kind == tokkind::string && !last.unterminated) ++e;
    s.text.assign(b, e);
  }
  // Gives a message to callers that arrive without a recorded error. The diagnostic uses the
  // position of the failure, while the kept statement has the position of its first token.
  if (!bad_) fail("cannot read this line");
  note(severity::error, whereline_, wherecolumn_, why_);
  bad_ = false;
  // Leaves the parser on the line's eol, so the caller's nextline() goes on with the following
  // line.
  p_ = to;
  out.push_back(std::move(s));
}

bool parser::argexpr(stmt& s, std::string key, int limit) {
  // An argument is added only when its expression was read. args keep the order of the text, and
  // those without a keyword have the key "", so a reader must go by order for these.
  exprid x = expression(limit);
  if (x == noexpr) return false;
  s.args.push_back({std::move(key), x});
  return true;
}

bool parser::optarg(stmt& s, std::string_view word, std::string key, int limit) {
  // A missing word counts as success and adds nothing; false means that the word was there but its
  // expression failed.
  if (!accept(word)) return true;
  return argexpr(s, std::move(key), limit);
}

bool parser::point(stmt& s, std::string key) {
  // `at 10, 20` gives two arguments, the first under key and the second under "". `at the loc of
  // x` gives just one, so a reader of the statement must accept both forms.
  if (!argexpr(s, std::move(key))) return false;
  if (acceptsymbol(",")) return argexpr(s, "");
  return true;
}

// [effect] name words [speed] [to image], as visual and unlock screen with.
bool parser::visualargs(stmt& s) {
  accept("effect");
  exprid name;
  if (peek().kind == tokkind::string) {
    name = expression();
  } else {
    const token& t = peek();
    // The words stop at the first `to`, which may belong to the name. For `shrink to center slowly
    // to black` they are `shrink` first, then `to center` and `slowly` are added, and the second
    // `to` is left to introduce the image.
    std::string words = joinedwords({"to"});
    // shrink to top, shrink to center, shrink to bottom: one name
    if (is(peek(), "to") && words.size() >= 6 && sameword(std::string_view(words).substr(words.size() - 6), "shrink") &&
        (is(peek(1), "top") || is(peek(1), "center") || is(peek(1), "bottom"))) {
      next();
      words += " to " + std::string(next().text);
      std::string more = joinedwords({"to"});
      if (!more.empty()) words += " " + more;
    }
    words = lowername(words);
    // The speed is the last word or two: very slow, slow(ly), fast, very fast.
    std::string speed;
    // The speed must follow a space and leave something before it, so an effect named by the
    // single word `fast` keeps its name.
    auto cut = [&](std::string_view w) {
      if (words.size() > w.size() && words.compare(words.size() - w.size(), w.size(), w) == 0 &&
          words[words.size() - w.size() - 1] == ' ') {
        speed = std::string(w);
        words.resize(words.size() - w.size() - 1);
        return true;
      }
      return false;
    };
    // The two-word speeds are tried first. Were `slowly` tried before `very slowly`, the effect
    // `dissolve very slowly` would be left with the name `dissolve very`.
    for (std::string_view w : {"very slowly", "very slow", "very fast", "slowly", "slow", "fast"})
      if (cut(w)) break;
    if (words.empty()) return fail("expected the name of a visual effect");
    expr e = make(exprkind::word, t);
    e.text = lowername(words);
    name = add(std::move(e));
    s.args.push_back({"effect", name});
    if (!speed.empty()) {
      expr sp = make(exprkind::word, t);
      sp.text = speed;
      s.args.push_back({"speed", add(std::move(sp))});
    }
    // The effect was already added here, ahead of its speed, so the name is cleared to keep the
    // line below from adding it again.
    name = noexpr;
  }
  if (name != noexpr) s.args.push_back({"effect", name});
  if (accept("to")) {
    exprid img = wordsuntil({});
    if (img == noexpr) return false;
    out_.exprs[img].text = lowername(out_.exprs[img].text);
    s.args.push_back({"to", img});
  }
  return done();
}

// An expression, or when words follow that do not make one, the words.
bool parser::exprorwords(stmt& s, std::string key) {
  // Tries the line as an expression, and goes back when that fails or does not reach the
  // statement's end. `doMenu New Card` reads `New` as a word with `Card` left over, so both are
  // read again as the words `New Card`.
  std::size_t save = p_, arena = out_.exprs.size();
  exprid x = expression();
  if (x != noexpr && stop()) {
    s.args.push_back({std::move(key), x});
    return true;
  }
  // A trial reading has to be undone in full: the recorded error, the position and the expressions
  // it added. If bad_ stayed set, the statement would count as failed although the words were
  // read.
  bad_ = false;
  p_ = save;
  out_.exprs.resize(arena);
  x = wordsuntil({});
  if (x == noexpr) return false;
  s.args.push_back({std::move(key), x});
  return true;
}

bool parser::message(stmt& s) {
  s.builtin = false;
  if (stop()) return true;
  for (;;) {
    // Arguments keep their places: `doIt x,,y` has three, the second an empty string.
    if (emptyarg()) s.args.push_back({"", emptystring()});
    else if (!argexpr(s, "")) return false;
    if (stop()) return true;
    if (!acceptsymbol(",")) return fail("expected \",\" or the end of the line, found " + found());
  }
}

// ---- the built-in commands, one parse function each

bool parser::putcommand(stmt& s) {
  if (!argexpr(s, "")) return false;
  // One destination at most is read, and its word becomes the argument's key. Without one the
  // statement has just the value, which is how a reader tells a plain `put x`.
  for (std::string_view w : {"into", "before", "after"})
    if (accept(w)) {
      if (!argexpr(s, std::string(w))) return false;
      // put "Item" after menu "Go" with menuMsg "go next"
      if (accept("with")) {
        if (!accept("menumsg") && !accept("menumessage") && !accept("menumessages"))
          return fail("expected \"menuMsg\" after \"with\", found " + found());
        if (!argexpr(s, "with menuMsg")) return false;
      }
      return done();
    }
  return done();
}

// get, do, delete, print: one expression.
bool parser::oneargcommand(stmt& s) { return argexpr(s, "") && done(); }

bool parser::setcommand(stmt& s) {
  // The property comes first under "" and the value under `to`; further values after commas are
  // added under "" in order, so `to 10, 20` gives the keys "", `to` and "".
  exprid p = property();
  if (p == noexpr) return false;
  s.args.push_back({"", p});
  if (!expect("to")) return false;
  if (!argexpr(s, "to")) return false;
  // set loc of x to 10, 20 / set rect of x to a, b, c, d
  while (acceptsymbol(","))
    if (!argexpr(s, "")) return false;
  return done();
}

bool parser::gocommand(stmt& s) {
  accept("to");
  const token& t = peek();
  // These words are taken before argexpr() can read them as variables.
  if (is(t, "back") || is(t, "forth") || is(t, "home") || is(t, "help")) {
    next();
    expr e = make(exprkind::word, t);
    e.text = lowername(t.text);
    s.args.push_back({"", add(std::move(e))});
  } else if (lookup(ordinals, t) && !isobjectstart(0) &&
             (is(peek(1), "in") || is(peek(1), "without") || peek(1).kind == tokkind::eol ||
              (inlineif_ > 0 && is(peek(1), "else")))) {
    // go next, go prev, go first: a card
    next();
    // A lone ordinal becomes a card object with no name or number. The test before it lets this
    // happen only at the end of the statement or before `in` or `without`, so `go next card` still
    // goes through argexpr().
    expr e = make(exprkind::object, t);
    e.object = objecttype::card;
    e.ord = ordinal(lookup(ordinals, t)->value);
    s.args.push_back({"", add(std::move(e))});
  } else if (!argexpr(s, "")) {
    return false;
  }
  // Words still left may be the rest of an unquoted stack name. gostackwords() takes them if they
  // can be, otherwise leaves them for done() to report.
  if (!stop() && !is(peek(), "in") && !is(peek(), "without")) gostackwords(s);
  if (is(peek(), "in")) {
    next();
    accept("a");
    if (!expect("new") || !expect("window")) return false;
    flag(s, "in a new window");
  }
  if (accept("without")) {
    if (!expect("dialog")) return false;
    flag(s, "without dialog");
  }
  return done();
}

// go stack Hypermaus 4.5: the rest of the line names the stack, when
// nothing follows the stack's name (`go stack x of card 2 y` is no name).
void parser::gostackwords(stmt& s) {
  // Follows the owners through c to find the stack, as in `go card 2 of stack Foo Bar`. Every
  // branch of gocommand() that gets here has added an argument, so back() is valid.
  exprid x = s.args.back().value, st = noexpr;
  while (x != noexpr && out_.exprs[x].kind == exprkind::object) {
    if (out_.exprs[x].object == objecttype::stack) st = x;
    x = out_.exprs[x].c;
  }
  // The name can be extended only if the stack has no owner after it, since the leftover words
  // would then follow the owner and not the name.
  exprid d = st == noexpr || out_.exprs[st].c != noexpr ? noexpr : out_.exprs[st].a;
  if (d != noexpr && (out_.exprs[d].kind == exprkind::word ||
                      out_.exprs[d].kind == exprkind::number)) {
    const token& t = peek();
    // For `go stack Hypermaus 4.5` the name so far is `Hypermaus` and the words left are `4.5`,
    // giving `Hypermaus 4.5`. The node is made a word because a number with more text after it is
    // a name.
    std::string more = joinedwords({"in", "without"});
    expr& e = out_.exprs[d];
    e.kind = exprkind::word;
    e.text += " " + more;
    note(severity::quirk, t.line, t.column,
         "the stack's name \"" + e.text + "\" is words without quotes: the rest of the line names it");
  }
}

bool parser::waitcommand(stmt& s) {
  if (accept("until")) return argexpr(s, "until") && done();
  if (accept("while")) return argexpr(s, "while") && done();
  accept("for");
  if (!argexpr(s, "")) return false;
  // No flag is added when no unit was written, so a reader has to handle a bare count as well.
  if (accept("seconds") || accept("second") || accept("secs") || accept("sec")) flag(s, "seconds");
  else if (accept("ticks") || accept("tick")) flag(s, "ticks");
  return done();
}

// Do the words read as notes: c d e, c#4q. e.?
bool allnotes(const std::string& notes) {
  // Works on the text from joinedwords(), where words are parted by single spaces. The first
  // letter must be a to g or r, and the rest sharps, dots, digits or the letters listed: `c#4q`
  // passes, `boing` fails at its `o`. Empty text is not notes.
  if (notes.empty()) return false;
  std::size_t i = 0;
  while (i < notes.size()) {
    std::size_t j = notes.find(' ', i);
    if (j == std::string::npos) j = notes.size();
    std::string_view w(notes.data() + i, j - i);
    // Setting this bit lowers an ASCII letter, so `C` and `c` are treated alike.
    char c = w.empty() ? 0 : static_cast<char>(w[0] | 0x20);
    if (!((c >= 'a' && c <= 'g') || c == 'r')) return false;
    for (std::size_t k = 1; k < w.size(); ++k) {
      char d = static_cast<char>(w[k] | 0x20);
      if (!(w[k] == '#' || w[k] == '.' || (w[k] >= '0' && w[k] <= '9') ||
            std::string_view("bwhqestx").find(d) != std::string_view::npos))
        return false;
    }
    i = j + 1;
  }
  return true;
}

bool parser::playcommand(stmt& s) {
  // `stop` is the command only when nothing follows it; otherwise it is read as the sound's name.
  if (is(peek(), "stop") && (peek(1).kind == tokkind::eol ||
                              (inlineif_ > 0 && is(peek(1), "else")))) {
    next();
    flag(s, "stop");
    return done();
  }
  // Limit 6 leaves `&`, the comparisons, `and` and `or` unread here; the notes after it may still
  // use them, as they are read without a limit.
  if (!argexpr(s, "", 6)) return false;
  if (accept("tempo")) {
    if (!argexpr(s, "tempo", 6)) return false;
  }
  if (stop()) return true;
  if (peek().kind == tokkind::string) return argexpr(s, "notes") && done();
  // Free notes: c d e, c#4q. e. -- words that read as notes; otherwise an
  // expression (a variable holding the notes).
  std::size_t save = p_;
  // Three readings are tried in order: notes, one expression, then the words as written. `c d e`
  // is notes at once, while `myNotes` fails at its `m` and is read as a variable. A variable whose
  // name happens to read as notes, such as `bee`, is taken as notes.
  const token& t = peek();
  std::string notes = joinedwords({});
  if (!allnotes(notes)) {
    // end remembers where the words stopped, so that when the expression fails the parser can jump
    // back behind them without joining them again.
    std::size_t end = p_, arena = out_.exprs.size();
    p_ = save;
    exprid x = expression();
    if (x != noexpr && stop()) {
      s.args.push_back({"notes", x});
      return true;
    }
    // Words that are neither notes nor one expression: HyperCard takes
    // them as the notes, as written.
    if (notes.find('"') != std::string::npos)
      return fail("expected notes or an expression after the sound, found " + found());
    bad_ = false;
    out_.exprs.resize(arena);
    p_ = end;
    note(severity::quirk, t.line, t.column,
         "\"" + notes + "\" are taken as the notes, though not all of them are notes");
  }
  expr e = make(exprkind::string, t);
  e.text = notes;
  s.args.push_back({"notes", add(std::move(e))});
  return true;
}

// lock and unlock: screen, messages, recent, error dialogs.
bool parser::lockcommand(stmt& s) {
  const token& t = peek();
  std::string what;
  if (accept("screen")) what = "screen";
  else if (accept("messages")) what = "messages";
  else if (accept("recent")) what = "recent";
  else if (accept("error")) {
    if (!expect("dialogs")) return false;
    what = "error dialogs";
  } else {
    return fail("expected \"screen\", \"messages\", \"recent\" or \"error dialogs\", found " + found());
  }
  expr e = make(exprkind::word, t);
  e.text = what;
  s.args.push_back({"", add(std::move(e))});
  // Comparing with lower case works because command() replaced s.name with the table's spelling
  // before calling here.
  if (what == "screen" && s.name == "unlock" && accept("with")) {
    accept("visual");
    return visualargs(s);
  }
  return done();
}

bool parser::answercommand(stmt& s) {
  if (is(peek(), "file") || is(peek(), "folder") || is(peek(), "program")) {
    flag(s, lowername(next().text));
    if (!argexpr(s, "")) return false;
    if (accept("of")) {
      if (!expect("type")) return false;
      if (!argexpr(s, "of type")) return false;
      while (acceptsymbol(",") || accept("or"))
        if (!argexpr(s, "or", 1)) return false;
    }
    return done();
  }
  if (!argexpr(s, "")) return false;
  if (accept("with")) {
    // Limit 1 keeps `or` out of the button's expression. `answer "Sure?" with "Yes" or "No"` gives
    // one argument under `with` and one under `or`, not a single logical value.
    if (!argexpr(s, "with", 1)) return false;
    for (;;) {
      const token& t = peek();
      if (acceptsymbol(",")) {
        note(severity::quirk, t.line, t.column, "a comma between the buttons of answer, read as \"or\"");
      } else if (!accept("or")) {
        break;
      }
      if (!argexpr(s, "or", 1)) return false;
    }
  }
  return done();
}

bool parser::askcommand(stmt& s) {
  if (accept("password")) flag(s, "password");
  else if (accept("file")) flag(s, "file");
  if (!argexpr(s, "")) return false;
  if (!optarg(s, "with", "with")) return false;
  return done();
}

// A word that stands for what is shown or hidden, lower case unless given.
void parser::wordarg(stmt& s, const token& t, std::string text) {
  expr e = make(exprkind::word, t);
  e.text = std::move(text);
  s.args.push_back({"", add(std::move(e))});
}

// hide and show.
bool parser::showcommand(stmt& s) {
  // The fixed words are tested before any expression is tried, since argexpr() would take
  // `menubar` or `groups` as a variable.
  if (is(peek(), "menubar") || is(peek(), "titlebar") || is(peek(), "groups") ||
      is(peek(), "tool") || is(peek(), "pattern")) {
    const token& t = next();
    wordarg(s, t, lowername(t.text));
    return done();
  }
  if ((is(peek(), "all") || is(peek(), "marked")) && is(peek(1), "cards")) {
    const token& t = next();
    next();
    wordarg(s, t, lowername(t.text) + " cards");
    return done();
  }
  if (is(peek(), "cards")) {
    const token& t = next();
    wordarg(s, t, "cards");
    return done();
  }
  if (!argexpr(s, "")) return false;
  // Serves forms such as `show 5 cards`, where the count has been read as the expression and
  // `cards` is left.
  if (accept("cards")) flag(s, "cards");
  if (accept("at")) return point(s, "at") && done();
  return done();
}

bool parser::addcommand(stmt& s) { return argexpr(s, "") && expect("to") && argexpr(s, "to") && done(); }

bool parser::subtractcommand(stmt& s) {
  return argexpr(s, "") && expect("from") && argexpr(s, "from") && done();
}

// multiply and divide.
bool parser::multiplycommand(stmt& s) {
  return argexpr(s, "") && expect("by") && argexpr(s, "by") && done();
}

bool parser::sendcommand(stmt& s) {
  if (!argexpr(s, "")) return false;
  if (!optarg(s, "to", "to")) return false;
  return done();
}

// beep and flash: an optional count.
bool parser::beepcommand(stmt& s) {
  if (stop()) return true;
  return argexpr(s, "") && done();
}

bool parser::findcommand(stmt& s) {
  for (std::string_view w : {"whole", "string", "words", "word", "chars", "normal"})
    if (accept(w)) {
      flag(s, std::string(w));
      break;
    }
  if (accept("international")) flag(s, "international");
  if (!argexpr(s, "")) return false;
  if (!optarg(s, "in", "in")) return false;
  // The `of` is still there to read: objectexpr() consumes one only before an object, and `marked
  // cards`, in the plural, does not start one.
  if (accept("of")) {
    if (!expect("marked") || !expect("cards")) return false;
    flag(s, "of marked cards");
  }
  return done();
}

bool parser::selectcommand(stmt& s) {
  if (accept("before")) flag(s, "before");
  else if (accept("after")) flag(s, "after");
  return argexpr(s, "") && done();
}

// with the keys held down: `with shiftKey, optionKey`.
bool parser::withkeys(stmt& s) {
  if (accept("with")) {
    if (!argexpr(s, "with")) return false;
    while (acceptsymbol(",")) {
      if (!argexpr(s, "")) return false;
    }
  }
  return done();
}

bool parser::clickcommand(stmt& s) {
  if (!expect("at") || !point(s, "at")) return false;
  return withkeys(s);
}

bool parser::dragcommand(stmt& s) {
  if (!expect("from") || !point(s, "from") || !expect("to") || !point(s, "to")) return false;
  return withkeys(s);
}

bool parser::choosecommand(stmt& s) {
  if (accept("tool")) return argexpr(s, "tool") && done();
  bool named = false;
  // Looks ahead for `tool` because `choose button tool` would otherwise begin as a button object.
  // When the word is found, what stands before it is the tool's name, in lower case.
  for (std::size_t k = 0; !named && peek(k).kind != tokkind::eol; ++k) named = is(peek(k), "tool");
  if (!named) return argexpr(s, "") && done();  // choose t: a variable names the tool
  exprid t = wordsuntil({"tool"});
  if (t == noexpr) return false;
  out_.exprs[t].text = lowername(out_.exprs[t].text);
  s.args.push_back({"", t});
  if (!expect("tool")) return false;
  flag(s, "tool");
  return done();
}

bool parser::domenucommand(stmt& s) {
  if (!exprorwords(s, "")) return false;
  return done();
}

bool parser::pushcommand(stmt& s) {
  if (accept("recent")) {
    if (!expect("card")) return false;
    flag(s, "recent card");
    return done();
  }
  return argexpr(s, "") && done();
}

bool parser::popcommand(stmt& s) {
  if (!expect("card")) return false;
  flag(s, "card");
  for (std::string_view w : {"into", "before", "after"})
    if (accept(w)) return argexpr(s, std::string(w)) && done();
  return done();
}

bool parser::resetcommand(stmt& s) {
  exprid w = wordsuntil({});
  if (w == noexpr) return false;
  out_.exprs[w].text = lowername(out_.exprs[w].text);
  s.args.push_back({"", w});
  return true;
}

// start using and stop using.
bool parser::usingcommand(stmt& s) {
  if (!expect("using")) return false;
  return argexpr(s, "using") && done();
}

bool parser::sortcommand(stmt& s) {
  // The parts are read in a fixed order: what is sorted, direction, kind of comparison, then `by`.
  // In the last branch of this chain, a word that starts one of the later parts means that nothing
  // was named to sort.
  if (accept("marked")) {
    if (!expect("cards")) return false;
    flag(s, "marked cards");
    if (!optarg(s, "of", "of")) return false;
  } else if (accept("cards")) {
    flag(s, "cards");
    if (!optarg(s, "of", "of")) return false;
  } else if ((is(peek(), "lines") || is(peek(), "items")) && is(peek(1), "of")) {
    std::string key = lowername(next().text) + " of";
    next();
    if (!argexpr(s, key)) return false;
  } else if (!is(peek(), "ascending") && !is(peek(), "descending") && !is(peek(), "text") &&
             !is(peek(), "numeric") && !is(peek(), "international") &&
             !is(peek(), "datetime") && !is(peek(), "by") && !stop()) {
    if (!argexpr(s, "")) return false;
  }
  if (accept("ascending")) flag(s, "ascending");
  else if (accept("descending")) flag(s, "descending");
  for (std::string_view w : {"text", "numeric", "international", "datetime"})
    if (accept(w)) {
      flag(s, std::string(w));
      break;
    }
  if (!optarg(s, "by", "by")) return false;
  return done();
}

// Words up to one of `enders`, lower case, as the argument under `key`.
bool parser::lowerwords(stmt& s, std::string key, std::initializer_list<std::string_view> enders) {
  exprid f = wordsuntil(enders);
  if (f == noexpr) return false;
  out_.exprs[f].text = lowername(out_.exprs[f].text);
  s.args.push_back({std::move(key), f});
  return true;
}

bool parser::convertcommand(stmt& s) {
  if (!argexpr(s, "")) return false;
  // A date format, or two joined by and.
  auto format = [&](std::string key) {
    // The first format ends at `and` or `to`, the second just at `to`. A second format gets the
    // key `and`, so it is found after the one it belongs with.
    if (!lowerwords(s, std::move(key), {"and", "to"})) return false;
    return !accept("and") || lowerwords(s, "and", {"to"});
  };
  if (accept("from") && !format("from")) return false;
  if (!expect("to") || !format("to")) return false;
  return done();
}

bool parser::typecommand(stmt& s) {
  if (!argexpr(s, "")) return false;
  return withkeys(s);
}

bool parser::writecommand(stmt& s) {
  if (!argexpr(s, "")) return false;
  if (!expect("to") || !expect("file") || !argexpr(s, "to file")) return false;
  if (!optarg(s, "at", "at")) return false;
  return done();
}

bool parser::readcommand(stmt& s) {
  // The options are accepted in this order only: at, until, for. Each may be missing.
  if (!expect("from") || !expect("file") || !argexpr(s, "from file")) return false;
  if (!optarg(s, "at", "at")) return false;
  if (!optarg(s, "until", "until")) return false;
  if (!optarg(s, "for", "for")) return false;
  return done();
}

// open and close: a file, printing, or an application and its document.
bool parser::opencommand(stmt& s) {
  if (accept("file")) flag(s, "file");
  else if (accept("printing")) {
    flag(s, "printing");
    if (accept("with")) {
      if (!expect("dialog")) return false;
      flag(s, "with dialog");
    }
    return done();
  }
  if (!argexpr(s, "")) return false;
  if (!optarg(s, "with", "with")) return false;
  return done();
}

bool parser::speakcommand(stmt& s) {
  if (!argexpr(s, "")) return false;
  if (accept("with")) {
    // `with voice x` takes an expression for the voice. In the other form the words before `voice`
    // describe it; they are stored in lower case and the flag `voice` tells the two apart.
    if (accept("voice")) {
      if (!argexpr(s, "with voice")) return false;
    } else {
      if (!lowerwords(s, "with", {"voice"})) return false;
      if (!expect("voice")) return false;
      flag(s, "voice");
    }
  }
  return done();
}

bool parser::createcommand(stmt& s) {
  if (accept("menu")) return argexpr(s, "menu") && done();
  if (accept("stack")) {
    if (!argexpr(s, "stack")) return false;
    if (!optarg(s, "with", "with")) return false;
    if (accept("in")) {
      if (!expect("new") || !expect("window")) return false;
      flag(s, "in new window");
    }
    return done();
  }
  // Other uses of `create` take a message's comma-separated arguments. message() clears builtin,
  // so it is set again afterwards; the assignment is also the true result.
  return message(s) && (s.builtin = true);
}

bool parser::editcommand(stmt& s) {
  accept("the");
  if (!expect("script") || !expect("of")) return false;
  return argexpr(s, "script of") && done();
}

bool parser::command(stmt& s) {
  using form = bool (parser::*)(stmt&);
  // HyperCard's own commands, by name, with what reads their arguments.
  static constexpr std::pair<std::string_view, form> builtins[] = {
      {"put", &parser::putcommand},         {"get", &parser::oneargcommand},
      {"set", &parser::setcommand},         {"go", &parser::gocommand},
      {"wait", &parser::waitcommand},       {"play", &parser::playcommand},
      {"visual", &parser::visualargs},      {"lock", &parser::lockcommand},
      {"unlock", &parser::lockcommand},     {"answer", &parser::answercommand},
      {"ask", &parser::askcommand},         {"hide", &parser::showcommand},
      {"show", &parser::showcommand},       {"add", &parser::addcommand},
      {"subtract", &parser::subtractcommand}, {"multiply", &parser::multiplycommand},
      {"divide", &parser::multiplycommand}, {"send", &parser::sendcommand},
      {"beep", &parser::beepcommand},       {"flash", &parser::beepcommand},
      {"delete", &parser::oneargcommand},   {"do", &parser::oneargcommand},
      {"find", &parser::findcommand},       {"select", &parser::selectcommand},
      {"click", &parser::clickcommand},     {"drag", &parser::dragcommand},
      {"choose", &parser::choosecommand},   {"domenu", &parser::domenucommand},
      {"push", &parser::pushcommand},       {"pop", &parser::popcommand},
      {"reset", &parser::resetcommand},     {"start", &parser::usingcommand},
      {"stop", &parser::usingcommand},      {"sort", &parser::sortcommand},
      {"convert", &parser::convertcommand}, {"type", &parser::typecommand},
      {"write", &parser::writecommand},     {"read", &parser::readcommand},
      {"open", &parser::opencommand},       {"close", &parser::opencommand},
      {"speak", &parser::speakcommand},     {"create", &parser::createcommand},
      {"edit", &parser::editcommand},       {"print", &parser::oneargcommand},
  };
  const token& t = peek();
  if (t.kind != tokkind::word) return fail("expected a command, found " + found());
  next();
  s.name = std::string(t.text);
  // The table's spelling replaces the one in the script for a built-in command, so later code can
  // compare names directly. A name not found here stays as written and becomes a message.
  for (const auto& [name, parse] : builtins) {
    if (sameword(t.text, name)) {
      // `stop` without `using` leaves the loop before builtin is set, and is sent as a message
      // with its arguments.
      if (name == "stop" && !is(peek(), "using")) break;
      s.builtin = true;
      s.name = std::string(name);
      return (this->*parse)(s);
    }
  }
  return message(s);
}

// A statement from the current token; for `if` and `repeat`, with the
// lines of their blocks.
bool parser::statement(stmt& s, int depth) {
  const token& t = peek();
  // The position is set before any branch, so the block and error messages that name the line of s
  // can use it.
  s.line = t.line;
  s.column = t.column;
  if (is(t, "if")) {
    next();
    return ifstatement(s, depth);
  }
  if (is(t, "repeat")) {
    next();
    return repeatstatement(s, depth);
  }
  if (is(t, "exit")) {
    next();
    if (accept("repeat")) {
      s.kind = stmtkind::exitrepeat;
    } else if (accept("to")) {
      if (!expect("hypercard")) return false;
      s.kind = stmtkind::exittohypercard;
    } else if (peek().kind == tokkind::word) {
      s.kind = stmtkind::exithandler;
      s.name = std::string(next().text);
    } else {
      return fail("expected \"repeat\", \"to HyperCard\" or a handler's name after \"exit\", found " + found());
    }
    return done();
  }
  // Both words are needed; a `next` followed by something else falls through to command().
  if (is(t, "next") && is(peek(1), "repeat")) {
    next();
    next();
    s.kind = stmtkind::nextrepeat;
    return done();
  }
  if (is(t, "pass")) {
    next();
    if (peek().kind != tokkind::word) return fail("expected a handler's name after \"pass\", found " + found());
    s.kind = stmtkind::pass;
    s.name = std::string(next().text);
    return done();
  }
  if (is(t, "return")) {
    next();
    s.kind = stmtkind::return_;
    // A bare `return` leaves s.value untouched. stop() also ends it at the `else` of a one-line
    // if.
    if (stop()) return true;
    s.value = expression();
    if (s.value == noexpr) return false;
    return done();
  }
  if (is(t, "global")) {
    next();
    s.kind = stmtkind::global;
    for (;;) {
      if (peek().kind != tokkind::word) return fail("expected a variable's name, found " + found());
      s.names.emplace_back(next().text);
      if (stop()) return true;
      if (!acceptsymbol(",")) return fail("expected \",\" or the end of the line, found " + found());
    }
  }
  if (is(t, "else")) return fail("\"else\" without \"if\"");
  if (is(t, "then")) return fail("\"then\" without \"if\"");
  if (is(t, "end")) return fail("\"end\" without a block to end");
  // `on` and `function` before a name start a handler, also after `then`
  // and `else` (where a script would read them once printed a line apart).
  if ((is(t, "on") || is(t, "function")) && (statementsmode_ || peek(1).kind == tokkind::word))
    return fail("\"" + std::string(t.text) + "\" starts a handler, which cannot be here");
  s.kind = stmtkind::command;
  return command(s);
}

// Is the current line `end WHAT`? (Consumes nothing.)
bool parser::endof(std::string_view what) { return is(peek(), "end") && is(peek(1), what); }

// After a block: its `end if` or `end repeat`. When another line ends the
// block, HyperCard would not run the script: an error, but the statement
// and its lines are kept, and the line is left for the enclosing block.
bool parser::closeblock(const stmt& s, std::string_view what) {
  // Expects the parser on the line that made body() stop. On success it is left after the closing
  // words, at the end of that line.
  if (endof(what)) {
    next();
    next();
    return done();
  }
  // The error is noted directly instead of through fail(), so bad_ stays clear and the block that
  // was read is kept.
  note(severity::error, peek().line, peek().column,
       "expected \"end " + std::string(what) + "\" for the \"" + std::string(what) + "\" of line " +
           std::to_string(s.line) + ", found " + (finished() ? std::string("the end of the script") : found()));
  // Back to the end of the block's last line, so that the line that ended
  // it is read again by the enclosing block.
  if (!finished() && p_ > 0 && toks_[p_ - 1].kind == tokkind::eol) --p_;
  // The step back matters because statementline() calls nextline() afterwards. From the previous
  // line's eol that lands on the line which ended the block; without it, that line would be
  // skipped and its `end` or `else` lost to the enclosing block.
  return true;
}

// The statements of a block, line by line, up to a line that starts with
// `end` or `else` (left for the caller), or the end of the text.
void parser::body(std::vector<stmt>& out, int depth) {
  for (;;) {
    if (finished()) return;
    if (blankline()) {
      nextline();
      continue;
    }
    const token& t = peek();
    // The line is not consumed, as its meaning depends on the caller: the end of this block, the
    // end of the handler, or a stray word.
    if (is(t, "end") || is(t, "else")) return;
    if (!statementsmode_ && (is(t, "on") || is(t, "function")) && peek(1).kind == tokkind::word)
      return;
    if (!statementline(out, depth)) return;
  }
}

// One line (a statement, with its blocks when it opens one), then the next
// line. False when the text ended.
bool parser::statementline(std::vector<stmt>& out, int depth) {
  // Both marks are taken before parsing, so a failure can give back the whole statement's text and
  // drop just its own expressions.
  std::size_t from = p_, arena = out_.exprs.size();
  stmt s;
  // bad_ is tested as well as the result, because a parse function can return true after an
  // expression inside it has failed, as visualargs() may at the end of a line.
  if (!statement(s, depth) || bad_) {
    unparsed(out, from, arena);
  } else {
    out.push_back(std::move(s));
  }
  // The statement that was read is kept, and the words left behind it become an unparsed statement
  // of their own.
  if (!atend()) {
    // a statement that left words behind
    fail("expected the end of the line, found " + found());
    unparsed(out, p_, out_.exprs.size());
  }
  nextline();
  return true;
}

bool parser::ifstatement(stmt& s, int depth) {
  s.kind = stmtkind::if_;
  s.value = expression();
  if (s.value == noexpr) return false;
  // At the end of the line peek(1) is the next line's first word. The parser moves only if that is
  // `then`; otherwise the missing `then` is reported on this line.
  if (atend() && is(peek(1), "then")) {
    // `then` on the next line
    nextline();
  }
  if (!expect("then")) return false;
  // Anything after `then` on its line makes this the one-line form, which needs no `end if`.
  if (!atend()) return onelineif(s, depth);
  // Block form: then, the lines, [else ...] end if.
  nextline();
  // Raised just while the inner lines are read, so that blockelse() deeper down knows that an
  // enclosing block still waits for its `end if`. It is lowered before this if's own `else` is
  // handled.
  ++openifs_;
  body(s.body, depth + 1);
  --openifs_;
  if (is(peek(), "else")) return blockelse(s, depth);
  return closeblock(s, "if");
}

// if C then S [else S], the else perhaps on the next line, perhaps with a
// block of its own.
bool parser::onelineif(stmt& s, int depth) {
  stmt inner;
  // Lets the inner statement stop at `else`. In `if a then if b then c else d` the inner if
  // reaches the `else` first and takes it, so d belongs to `if b`.
  ++inlineif_;
  bool ok = statement(inner, depth + 1);
  --inlineif_;
  if (!ok) return false;
  s.body.push_back(std::move(inner));
  // An `else` that starts the next line is taken by this if, not by a block if around it.
  // nextline() moves onto it and the next() below passes it, as it does for one on the same line.
  bool elseonline = is(peek(), "else");
  if (!elseonline && atend() && is(peek(1), "else")) {
    // else on the next line
    nextline();
  } else if (!elseonline) {
    return done();
  }
  next();
  // Nothing after `else` means that a block follows, so a one-line if with such an `else` does
  // need an `end if`.
  if (atend()) return elseblock(s, depth);
  stmt other;
  if (!statement(other, depth + 1)) return false;
  s.orelse.push_back(std::move(other));
  return done();
}

// At the end of an `else` line: the block up to end if.
bool parser::elseblock(stmt& s, int depth) {
  // Called at the end of the `else` line, which is why it first moves to the line after it.
  nextline();
  ++openifs_;
  body(s.orelse, depth + 1);
  --openifs_;
  return closeblock(s, "if");
}

// The `else` after a block if's lines: a block, an `else if` chain, or one
// statement on the line.
bool parser::blockelse(stmt& s, int depth) {
  const token& e = peek();
  next();
  if (atend()) return elseblock(s, depth);
  if (is(peek(), "if")) {
    // else if: the chain shares the one end if
    stmt chained;
    // ifstatement() does not set a position itself; statement() normally does, and it is bypassed
    // here. closeblock() uses the line in its message.
    chained.line = peek().line;
    chained.column = peek().column;
    next();
    // The nested call reads up to the shared `end if`. The outer if must not look for one again,
    // hence the plain return below.
    if (!ifstatement(chained, depth + 1)) return false;
    s.orelse.push_back(std::move(chained));
    return true;
  }
  // else S on one line: HyperCard ends the block here when no end if follows.
  stmt other;
  if (!statement(other, depth + 1)) return false;
  s.orelse.push_back(std::move(other));
  // The parser is now on this line's eol, so peek(1) and peek(2) below are the first words of the
  // next line. With no block if waiting, an `end if` there is consumed; with one waiting it is
  // left, so `if a`, `if b`, `else y`, `end if` closes the outer block.
  if (!atend()) return done();
  // An end if that follows belongs to an enclosing block if when there
  // is one waiting (HyperCard's reading); otherwise to this one.
  if (openifs_ == 0 && is(peek(1), "end") && is(peek(2), "if")) {
    nextline();
    next();
    next();
    return done();
  }
  note(severity::quirk, e.line, e.column,
       "\"else\" with its statement on the same line ends the block \"if\" of line " +
           std::to_string(s.line) + " (no \"end if\")");
  return true;
}

bool parser::repeatstatement(stmt& s, int depth) {
  s.kind = stmtkind::repeat;
  // A bare `repeat` is the same as `repeat forever`.
  if (accept("forever") || atend()) {
    s.loop = repeatkind::forever;
  } else if (accept("while")) {
    s.loop = repeatkind::while_;
    if ((s.value = expression()) == noexpr) return false;
  } else if (accept("until")) {
    s.loop = repeatkind::until;
    if ((s.value = expression()) == noexpr) return false;
  } else if (accept("with")) {
    s.loop = repeatkind::with;
    if (peek().kind != tokkind::word) return fail("expected a variable's name, found " + found());
    s.var = std::string(next().text);
    if (!acceptsymbol("=")) return fail("expected \"=\", found " + found());
    // value is the start and limit the end of the count. Neither `down` nor `to` is a binary
    // operator, so both end the start's expression by themselves.
    if ((s.value = expression()) == noexpr) return false;
    if (accept("down")) s.down = true;
    if (!expect("to")) return false;
    if ((s.limit = expression()) == noexpr) return false;
  } else {
    s.loop = repeatkind::count;
    accept("for");
    if ((s.value = expression()) == noexpr) return false;
    accept("times");
  }
  // Tests atend() and not stop(), because the block has to begin on a new line. If the first line
  // cannot be read, it alone is kept unparsed and the lines after it are read as part of the
  // enclosing block.
  if (!atend()) return fail("expected the end of the line, found " + found());
  nextline();
  body(s.body, depth + 1);
  return closeblock(s, "repeat");
}

// `on name p1, p2` or `function name ...`: the handler's first line.
bool parser::handlerline(handler& h) {
  // The caller has checked that the word is `on` or `function` and that a name follows, so neither
  // is tested again.
  const token& k = next();
  h.kind = is(k, "on") ? handlerkind::on : handlerkind::function;
  h.line = k.line;
  h.name = std::string(next().text);
  while (!atend()) {
    if (peek().kind != tokkind::word) return fail("expected a parameter's name, found " + found());
    h.params.emplace_back(next().text);
    if (atend()) break;
    if (!acceptsymbol(",")) return fail("expected \",\" between parameters, found " + found());
  }
  return true;
}

void parser::runhandler(handler& h) {
  // A bad parameter list does not lose the handler: the error is noted, the parameters read so far
  // stay, and the body is read as usual.
  if (!handlerline(h)) {
    note(severity::error, whereline_, wherecolumn_, why_);
    bad_ = false;
  }
  nextline();
  for (;;) {
    // body() may return several times for one handler, since a stray `else` or `end if` also stops
    // it. Each round adds to the same h.body until the handler's end, the next handler or the end
    // of the text.
    body(h.body, 0);
    if (finished()) {
      note(severity::error, h.line, 1, "\"" + h.name + "\" has no \"end " + h.name + "\"");
      return;
    }
    const token& t = peek();
    // The line is left unread, so wholescript() starts the next handler from it.
    if (is(t, "on") || is(t, "function")) {
      note(severity::error, t.line, t.column,
           "\"" + h.name + "\" has no \"end " + h.name + "\" before the next handler");
      return;
    }
    // Any `end` with a name other than `if` or `repeat` closes the handler, with a quirk when the
    // name differs. `end if` does so only in a handler that is itself called if.
    if (is(t, "end") && peek(1).kind == tokkind::word &&
        ((!is(peek(1), "if") && !is(peek(1), "repeat")) ||
         lowername(peek(1).text) == lowername(h.name))) {
      h.endline = t.line;
      const token& n = peek(1);
      if (lowername(n.text) != lowername(h.name))
        note(severity::quirk, n.line, n.column,
             "\"end " + std::string(n.text) + "\" ends the handler \"" + h.name + "\"");
      next();
      next();
      if (!atend()) {
        fail("expected the end of the line, found " + found());
        note(severity::error, whereline_, wherecolumn_, why_);
        bad_ = false;
      }
      nextline();
      return;
    }
    // A stray `end if`, `end repeat`, `else` or bare `end` at the handler's level.
    std::size_t from = p_, arena = out_.exprs.size();
    if (is(t, "else")) fail("\"else\" without \"if\"");
    else fail("\"" + std::string(t.text) + (is(peek(1), "if") || is(peek(1), "repeat") ? " " + std::string(peek(1).text) : std::string()) + "\" without a block to end");
    // The stray line is kept in the body as text, so the handler goes on behind it with nothing
    // dropped.
    unparsed(h.body, from, arena);
    nextline();
  }
}

void parser::wholescript() {
  while (!finished()) {
    if (blankline()) {
      nextline();
      continue;
    }
    const token& t = peek();
    if ((is(t, "on") || is(t, "function")) && peek(1).kind == tokkind::word) {
      handler h;
      // The index is taken before the empty entry is added, so it is that entry's own. The entry
      // holds the handler's place while diagnostics refer to it, and h replaces it once it has
      // been read.
      handler_ = static_cast<int>(out_.handlers.size());
      out_.handlers.emplace_back();
      runhandler(h);
      out_.handlers[static_cast<std::size_t>(handler_)] = std::move(h);
      handler_ = -1;
      continue;
    }
    // Lines outside any handler: HyperCard never runs them.
    if (out_.handlers.empty() || out_.handlers.back().kind != handlerkind::loose) {
      // Neighbouring lines outside handlers share one loose entry; a new one starts after a real
      // handler, so the entries follow the order of the script.
      handler h;
      h.kind = handlerkind::loose;
      h.line = t.line;
      out_.handlers.push_back(std::move(h));
    }
    handler_ = static_cast<int>(out_.handlers.size() - 1);
    std::size_t from = p_;
    fail("");
    bad_ = false;
    unparsed(out_.handlers.back().body, from, out_.exprs.size());
    // unparsed() has just added an error for this line at the back of the list. It is turned into
    // a quirk with its own message, so nothing may be noted between the two.
    out_.diagnostics.back().kind = severity::quirk;
    out_.diagnostics.back().message = "line outside any handler (HyperCard never runs it)";
    out_.diagnostics.back().line = t.line;
    out_.diagnostics.back().column = t.column;
    handler_ = -1;
    nextline();
  }
}

void parser::statementsonly() {
  statementsmode_ = true;
  handler h;
  h.kind = handlerkind::loose;
  // The single loose handler has index 0. Its empty entry is added before reading, for the same
  // reason as in wholescript(), and filled at the end.
  handler_ = 0;
  out_.handlers.emplace_back();
  while (!finished()) {
    body(h.body, 0);
    if (finished()) break;
    // body() has returned before the end of the text, so the line starts with an `end` or `else`
    // that closes nothing. It is kept unparsed and reading goes on behind it.
    std::size_t from = p_, arena = out_.exprs.size();
    const token& t = peek();
    fail("\"" + std::string(t.text) + "\" without a block to end");
    unparsed(h.body, from, arena);
    nextline();
  }
  out_.handlers[0] = std::move(h);
}

void parser::expressiononly() {
  exprid x = expression();
  if (x != noexpr && !atend()) x = failexpr("expected the end of the expression, found " + found());
  // The expressions are cleared on failure so that no partial tree is left, and out_.value is not
  // set. The diagnostic is what tells the caller.
  if (x == noexpr) {
    note(severity::error, whereline_, wherecolumn_, why_);
    out_.exprs.clear();
    return;
  }
  out_.value = x;
}

}  // namespace

std::string lowername(std::string_view name) {
  // Changes ASCII letters only. Other bytes, such as those of accented letters in UTF-8, pass
  // through, so the length stays the same and names that differ in such letters' case stay
  // different.
  std::string s(name);
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

script parsescript(std::string_view text) {
  script s;
  // The parser writes into s and is gone at the end of this line. Problems in the text come back
  // in s.diagnostics, not as a failure of the call.
  parser(text, s).wholescript();
  return s;
}

script parsestatements(std::string_view text) {
  script s;
  parser(text, s).statementsonly();
  return s;
}

script parseexpression(std::string_view text) {
  script s;
  parser(text, s).expressiononly();
  return s;
}

}  // namespace talk
