// The engine's own form of a script: handlers of statements over
// expressions, lowered once from the syntax tree, with every local variable
// given a slot and every name folded to lower case. Plain data; the engine
// walks it one statement at a time.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "talk/chunk.h"
#include "talk/ops.h"
#include "talk/value.h"

namespace talk {
namespace ir {

struct node;
using nodeptr = std::unique_ptr<node>;

enum class nk : std::uint8_t {
  literal,     // lit
  variable,    // slot (a local, a parameter or a declared global); name
  it,          // the variable `it`
  binary,      // op; kids[0], kids[1]
  negate,      // kids[0]
  not_,        // kids[0]
  isa,         // kids[0] is [not] a `name`; flag: not
  thereis,     // there is [not] a kids[0] (an object); flag: not
  chunk,       // ctype; kids[0] first, kids[1] last or null, kids[2] the container;
               // ordinal when kids[0] is null (ival: 1.., -1 last, -2 middle, -3 any)
  call,        // a function: name; kids: arguments (user handlers first, then built in)
  property,    // the `name` [adjective] of kids[0] (an object) or global when no kid;
               // adjective in ival: 0 none, 1 short, 2 long, 3 abbreviated
  object,      // an object reference: see objref
  count,       // the number of (objtype or chunk type) in/of kids[0]
  me,
  target,      // the target (as a value: its name), or as an object
  message,     // the message box (msg)
  selection,
  result,      // the result
  param,       // param(kids[0])
};

// How an object reference names its object.
enum class objtype : std::uint8_t { none, button, field, part, card, background, stack, me, target,
                                    hypercard, home, window, menu, menuitem, other };
enum class bywhat : std::uint8_t { none, number, name, id, ordinal, next, prev, this_, expr };

struct node {
  nk kind = nk::literal;
  value lit;
  std::string name;   // lower case
  int slot = -1;
  int ival = 0;
  bool flag = false;
  binop op = binop::add;
  chunkkind ctype = chunkkind::character;
  // object references
  objtype otype = objtype::none;
  int layer = 0;      // 0 default for the type, 1 card, 2 background
  bywhat by = bywhat::none;
  bool marked = false;  // "marked card"
  std::vector<nodeptr> kids;  // object: kids[0] the key (name/number/id expression),
                              // kids[1] the owner (card of a part, stack of a card)
};

enum class sk : std::uint8_t {
  command,       // a message or built-in command: name; args (evaluated as values)
  put,           // args[0] what; dest (null: the message box); mode
  get,           // args[0]
  set,           // name (property); dest object or null; args[0] value
  global,        // slots with names
  if_,           // args[0] condition; body, orelse
  repeat,        // rk; body
  exitrepeat, nextrepeat, exithandler, exittohc, pass, return_,
  do_,           // args[0] the text
  send,          // args[0] the message text; dest the object, null for the current card
  go,            // dest the card/stack reference, or name: back, home, forth, recent
  addsub,        // name: add, subtract, multiply, divide; args[0] the number; dest container
  del,           // dest a chunk or object
  unparsed,      // name the text, for "not available"
  builtin,       // a built-in command with its own arguments: name; args; words
};

enum class repeatkind : std::uint8_t { forever, count, while_, until, with };

struct stmt {
  sk kind = sk::command;
  int line = 0;
  std::string name;              // lower case
  std::vector<nodeptr> args;
  std::vector<std::string> words;  // free-form words (effect names, units ...)
  nodeptr dest;
  putmode mode = putmode::into;
  std::vector<int> slots;        // global
  std::vector<std::string> names;
  // if and repeat
  std::vector<stmt> body, orelse;
  repeatkind rk = repeatkind::forever;
  bool down = false;             // repeat with ... down to
  int slot = -1;                 // repeat with: the variable
  std::string text;              // the statement as written (for messages)
};

struct handler {
  std::string name;              // lower case
  bool function = false;
  int line = 0;
  std::vector<int> params;       // slots of the named parameters
  std::vector<std::string> slotnames;  // every slot's name, lower case
  std::vector<stmt> body;
};

struct script {
  std::vector<handler> handlers;
  std::unordered_map<std::string, std::size_t> byname;  // "on name" and "function name" apart:
                                                        // key "f:" + name for functions
  const handler* find(const std::string& name, bool function) const {
    auto i = byname.find((function ? "f:" : "m:") + name);
    return i == byname.end() ? nullptr : &handlers[i->second];
  }
  std::vector<std::string> diagnostics;
};

}  // namespace ir
}  // namespace talk
