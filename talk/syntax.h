// The HyperTalk syntax tree: plain data, built by the parser (parse.h),
// written back by the printer (print.h), walked by the interpreter.
//
// A script is a list of handlers; a handler a list of statements; an `if`
// or `repeat` holds its blocks as nested statement lists, so any statement
// is reached by a path of indices (handler, statement, block, statement ...)
// and an interpreter can stop after one and carry on later. Expressions live
// in one arena per script and refer to each other by index (exprid), so a
// tree is cheap to copy and to move, and holds no pointers into the text it
// was read from.
//
// Names keep the spelling of the script; HyperTalk compares them without
// regard to case (lowername in parse.h gives the key to compare).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talk {

using exprid = std::uint32_t;
inline constexpr exprid noexpr = 0xffffffffu;

// Binary and unary operators, in the order of the priority table (parse.cc).
enum class op : std::uint8_t {
  none,
  // unary
  negate,      // -a
  not_,        // not a
  thereis,     // there is a <object>
  thereisno,   // there is no <object>, there is not a <object>
  // binary
  power,       // ^
  times,       // *
  divide,      // /
  div,         // div
  mod,         // mod
  plus,        // +
  minus,       // -
  concat,      // &
  concatspace, // &&
  less,        // <
  greater,     // >
  lessequal,   // <= or ≤
  greaterequal,// >= or ≥
  contains,    // contains
  isin,        // is in
  isnotin,     // is not in
  iswithin,    // is within
  isnotwithin, // is not within
  isa,         // is a, is an (b is a word: number, integer, point, rect, date, logical)
  isnota,      // is not a, is not an
  equal,       // = or is
  notequal,    // <>, ≠ or is not
  and_,        // and
  or_,         // or
};

enum class chunktype : std::uint8_t { char_, word, item, line };

// Ordinals and positions: `first card`, `last word`, `next card`, `this stack`.
enum class ordinal : std::uint8_t {
  none, first, second, third, fourth, fifth, sixth, seventh, eighth, ninth, tenth,
  last, middle, any, next, prev, this_,
};

enum class objecttype : std::uint8_t {
  stack,
  background,
  card,
  field,
  button,
  part,
  window,
  menu,
  menuitem,
  picture,     // card picture, bkgnd picture
  hypercard,   // HyperCard (as in `send ... to HyperCard`)
  me,
  target,      // `target` without `the`: the container that got the message
  messagebox,  // msg, message, message box, the message box
  file,        // only in `there is a file ...`
  program,     // `program "name"` (send to program)
  family,      // a family of buttons: `the selectedButton of family 1`
};

// The layer a button, field or part belongs to. `field` alone means the
// background's, `button` alone the card's: `unstated` keeps that it was not
// written, so the printer gives back what the script said.
enum class layer : std::uint8_t { unstated, card, background };

// `the long name`, `the short date`, `the abbrev time` ...
enum class adjective : std::uint8_t { none, long_, short_, abbrev, english };

enum class exprkind : std::uint8_t {
  string,    // "text": text (without the quotes)
  number,    // 12, 0.5, .5: text as written
  word,      // a bare word: a variable, a constant (empty, return, quote ...)
             // or a name taken literally; text. Several words joined by one
             // space (free-form arguments such as a visual effect's name).
  unary,     // op a
  binary,    // a op b
  call,      // text(args...): a function, built-in or a handler's
  property,  // [the] [adj] text [of a]: a property or a built-in function
             // without parentheses; a is noexpr when there is no `of`;
             // `the` says whether it was written
  count,     // the number of <plural> [of|in a]: count is a chunk or object
             // type; for objects, layer and marked; a is the container or owner
  chunk,     // chunk [ordinal | a [to b]] of c
  object,    // an object: see below
};

// An expression node.
//
// object: type; layer for buttons, fields and parts; then one of
//   byid (`card id a`), ord (`next card`, `this stack`, `first button`),
//   a (`card a`: a name or a number, decided when it runs), or nothing
//   (`me`, `HyperCard`, `msg`, `stack` alone); marked for `marked card`;
//   c is the owner written after `of` (`button 1 of card 2 of stack "x"`).
struct expr {
  exprkind kind = exprkind::word;
  op oper = op::none;                       // unary, binary
  chunktype chunk = chunktype::char_;       // chunk; count of chunks
  objecttype object = objecttype::card;     // object; count of objects
  bool countchunks = false;                 // count: chunks (true) or objects
  layer lay = layer::unstated;              // object, count
  ordinal ord = ordinal::none;              // chunk, object
  adjective adj = adjective::none;          // property
  bool byid = false;                        // object
  bool marked = false;                      // object, count: marked cards
  bool the = false;                         // property: `the` was written
  exprid a = noexpr, b = noexpr, c = noexpr;
  std::string text;                         // string, number, word, call, property
  std::vector<exprid> args;                 // call
  std::uint32_t line = 0, column = 0;       // where it starts (1-based)
};

enum class stmtkind : std::uint8_t {
  command,         // a built-in command or a message: name and args
  if_,             // if cond then body [else orelse]
  repeat,          // see repeatkind
  exitrepeat,      // exit repeat
  nextrepeat,      // next repeat
  exithandler,     // exit name
  exittohypercard, // exit to HyperCard
  pass,            // pass name
  return_,         // return [value]
  global,          // global names
  unparsed,        // a line that did not parse: text as written
};

enum class repeatkind : std::uint8_t {
  forever,   // repeat, repeat forever
  count,     // repeat [for] value [times]
  while_,    // repeat while value
  until,     // repeat until value
  with,      // repeat with var = value [down] to limit
};

// One argument of a command. Built-in commands have their forms spelled by
// key words in canonical spelling, lower case: `put x into y` is
// {"", x}, {"into", y}; `wait 2 seconds` is {"", 2}, {"seconds", noexpr};
// `answer q with a or b` is {"", q}, {"with", a}, {"or", b}. A message
// (a command the language does not define) has only unkeyed arguments,
// the expressions its call gives, comma-separated.
struct arg {
  std::string key;
  exprid value = noexpr;
};

struct stmt {
  stmtkind kind = stmtkind::command;
  std::uint32_t line = 0, column = 0;   // where it starts (1-based)
  // command: the command's name; built-ins in their canonical spelling,
  // messages as written. exithandler, pass: the handler named.
  std::string name;
  bool builtin = false;                 // command: a form the language defines
  std::vector<arg> args;                // command
  std::vector<std::string> names;       // global
  repeatkind loop = repeatkind::forever;
  std::string var;                      // repeat with
  bool down = false;                    // repeat with ... down to
  exprid value = noexpr;                // if, repeat (count, while, until, with: start), return
  exprid limit = noexpr;                // repeat with: the end
  std::vector<stmt> body;               // if: then; repeat: the loop
  std::vector<stmt> orelse;             // if: else (an `else if` is one if_ here)
  std::string text;                     // unparsed: the line(s) as written
};

enum class handlerkind : std::uint8_t {
  on,        // on name ... end name
  function,  // function name ... end name
  loose,     // statements outside any handler: the lines of a script that
             // no handler holds (kept unparsed), or the text given to `do`
};

struct handler {
  handlerkind kind = handlerkind::on;
  std::string name;
  std::vector<std::string> params;
  std::uint32_t line = 0;     // the `on` or `function` line (1-based)
  std::uint32_t endline = 0;  // the `end` line, 0 when none
  std::vector<stmt> body;
};

enum class severity : std::uint8_t {
  error,  // HyperCard would not run this line (kept unparsed)
  quirk,  // HyperCard accepted it; the tree holds what it meant
};

struct diagnostic {
  std::uint32_t line = 0, column = 0;   // 1-based
  severity kind = severity::error;
  std::string message;
  int handler = -1;                     // index into script::handlers, -1: none
};

struct script {
  std::vector<handler> handlers;        // in the order of the text
  std::vector<expr> exprs;              // the arena every exprid points into
  std::vector<diagnostic> diagnostics;  // in the order of the text
  exprid value = noexpr;                // parseexpression: the expression

  const expr& at(exprid id) const { return exprs[id]; }
  // The number of statements kept unparsed, nested blocks included.
  std::size_t unparsed() const;
  // The first handler of a kind with a name (compared without regard to
  // case), or nullptr.
  const handler* find(handlerkind kind, const std::string& name) const;
};

// Same tree: the same handlers, statements and expressions, whatever their
// places in the text and in the arena. Diagnostics are not compared.
bool sametree(const script& x, const script& y);

}  // namespace talk
