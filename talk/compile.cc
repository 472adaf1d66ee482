// The syntax tree (syntax.h) lowered to the engine's code (code.h): names
// folded to lower case, every variable of a handler given a slot, each
// built-in command's keyed arguments put where the engine looks for them.
#include "talk/compile.h"

#include "talk/parse.h"
#include "talk/syntax.h"

namespace talk {

namespace {

// Lowers a single handler; lower() makes a new one for each, so slot numbers start again at 0.
// Both members are borrowed: h must point at the handler being filled before slotof runs, and the
// tree must outlive the object, since expressions are read from it by id.
struct lowering {
  const script& tree;
  ir::handler* h = nullptr;

  // A slot number is the position of the folded name in slotnames, so entries may be added but not
  // moved or removed once a node holds one. The first mention of a name adds it and later ones
  // find it: Total and total share a slot.
  int slotof(const std::string& name) {
    std::string n = lowername(name);
    for (std::size_t i = 0; i < h->slotnames.size(); ++i)
      if (h->slotnames[i] == n) return int(i);
    h->slotnames.push_back(n);
    return int(h->slotnames.size() - 1);
  }


  ir::nodeptr literal(std::string text) {
    auto n = std::make_unique<ir::node>();
    n->kind = ir::nk::literal;
    n->lit = value(std::move(text));
    return n;
  }

  // Gives a node in every case, a literal when the id names no expression, so callers can push the
  // result without a null test.
  ir::nodeptr expression(exprid id);
  ir::nodeptr word(const expr& x);
  ir::nodeptr operation(const expr& x);
  ir::nodeptr property(const expr& x);
  ir::nodeptr count(const expr& x);
  ir::nodeptr chunk(const expr& x);
  ir::nodeptr objectref(const expr& x);
  void statements(const std::vector<talk::stmt>& in, std::vector<ir::stmt>& out);
  ir::stmt statement(const talk::stmt& s);
  ir::stmt command(const talk::stmt& s);
  // A built-in command's arguments: the first unkeyed one, the one under a
  // key, and the one under a key with the unkeyed ones that follow it.
  static exprid firstarg(const talk::stmt& s);
  static exprid keyedarg(const talk::stmt& s, const char* k);
  static bool haskey(const talk::stmt& s, const char* k);
  ir::nodeptr joinedargs(const talk::stmt& s, const char* k);
  void put(const talk::stmt& s, ir::stmt& o);
  void set(const talk::stmt& s, ir::stmt& o);
  void arithmetic(const talk::stmt& s, ir::stmt& o);
  void go(const talk::stmt& s, ir::stmt& o);
  void otherbuiltin(const talk::stmt& s, ir::stmt& o);
};

chunkkind chunkfrom(chunktype c) {
  switch (c) {
    case chunktype::char_: return chunkkind::character;
    case chunktype::word: return chunkkind::word;
    case chunktype::item: return chunkkind::item;
    case chunktype::line: return chunkkind::line;
  }
  return chunkkind::character;
}

// first .. tenth as numbers, last -1, middle -2, any -3.
int ordinalnumber(ordinal o) {
  switch (o) {
    case ordinal::first: return 1;
    case ordinal::second: return 2;
    case ordinal::third: return 3;
    case ordinal::fourth: return 4;
    case ordinal::fifth: return 5;
    case ordinal::sixth: return 6;
    case ordinal::seventh: return 7;
    case ordinal::eighth: return 8;
    case ordinal::ninth: return 9;
    case ordinal::tenth: return 10;
    case ordinal::last: return -1;
    case ordinal::middle: return -2;
    case ordinal::any: return -3;
    default: return 0;
  }
}

int adjectivenumber(adjective a) {
  switch (a) {
    case adjective::short_: return 1;
    case adjective::long_: return 2;
    case adjective::abbrev: return 3;
    default: return 0;
  }
}

// Gives false and leaves out as it was for an operator with no binop. operation() handles the
// unary operators and the two isa forms before it asks.
bool binary(op o, binop& out) {
  switch (o) {
    case op::power: out = binop::pow; return true;
    case op::times: out = binop::mul; return true;
    case op::divide: out = binop::div; return true;
    case op::div: out = binop::intdiv; return true;
    case op::mod: out = binop::mod; return true;
    case op::plus: out = binop::add; return true;
    case op::minus: out = binop::sub; return true;
    case op::concat: out = binop::concat; return true;
    case op::concatspace: out = binop::concatspace; return true;
    case op::less: out = binop::lt; return true;
    case op::greater: out = binop::gt; return true;
    case op::lessequal: out = binop::le; return true;
    case op::greaterequal: out = binop::ge; return true;
    case op::contains: out = binop::contains; return true;
    case op::isin: out = binop::isin; return true;
    case op::isnotin: out = binop::isnotin; return true;
    case op::iswithin: out = binop::within; return true;
    case op::isnotwithin: out = binop::notwithin; return true;
    case op::equal: out = binop::eq; return true;
    case op::notequal: out = binop::ne; return true;
    case op::and_: out = binop::and_; return true;
    case op::or_: out = binop::or_; return true;
    default: return false;
  }
}

// The constants a bare word may be.
bool constant(const std::string& w, std::string& out) {
  // Names are compared exactly, so w must be folded first. The words up, down, true and false
  // stand for themselves; being listed makes word() give a literal for them and not a variable.
  static const struct {
    const char* name;
    const char* text;
  } table[] = {
      {"empty", ""},      {"true", "true"},   {"false", "false"}, {"return", "\n"},  {"quote", "\""},
      {"space", " "},     {"tab", "\t"},      {"comma", ","},     {"colon", ":"},    {"formfeed", "\f"},
      {"linefeed", "\n"}, {"up", "up"},       {"down", "down"},   {"zero", "0"},     {"one", "1"},
      {"two", "2"},       {"three", "3"},     {"four", "4"},      {"five", "5"},     {"six", "6"},
      {"seven", "7"},     {"eight", "8"},     {"nine", "9"},      {"ten", "10"},     {"cr", "\n"},
      {"pi", "3.14159265358979323846"},
  };
  for (auto& t : table)
    if (w == t.name) {
      out = t.text;
      return true;
    }
  return false;
}

// Sets the type, the layer, how the object is picked out, and last its owner. The owner goes
// through expression(), so it may be an object with an owner of its own.
ir::nodeptr lowering::objectref(const expr& x) {
  auto n = std::make_unique<ir::node>();
  n->kind = ir::nk::object;
  switch (x.object) {
    case objecttype::stack: n->otype = ir::objtype::stack; break;
    case objecttype::background: n->otype = ir::objtype::background; break;
    case objecttype::card: n->otype = ir::objtype::card; break;
    case objecttype::field: n->otype = ir::objtype::field; break;
    case objecttype::button: n->otype = ir::objtype::button; break;
    case objecttype::part: n->otype = ir::objtype::part; break;
    case objecttype::me: n->otype = ir::objtype::me; break;
    case objecttype::target: n->otype = ir::objtype::target; break;
    case objecttype::hypercard: n->otype = ir::objtype::hypercard; break;
    // The message box is a node kind of its own and leaves before kids is resized, so it has no
    // key or owner entries.
    case objecttype::messagebox: n->kind = ir::nk::message; return n;
    case objecttype::window: n->otype = ir::objtype::window; n->name = "window"; break;
    case objecttype::menu: n->otype = ir::objtype::menu; n->name = "menu"; break;
    case objecttype::menuitem: n->otype = ir::objtype::menuitem; n->name = "menuItem"; break;
    case objecttype::picture: n->otype = ir::objtype::other; n->name = "picture"; break;
    case objecttype::file: n->otype = ir::objtype::other; n->name = "file"; break;
    case objecttype::program: n->otype = ir::objtype::other; n->name = "program"; break;
    case objecttype::family: n->otype = ir::objtype::other; n->name = "family"; break;
  }
  n->layer = x.lay == layer::card ? 1 : x.lay == layer::background ? 2 : 0;
  n->marked = x.marked;
  // Both places exist even when nothing fills them: a null kids[0] means no key, a null kids[1] no
  // owner, and the owner stays at index 1 either way.
  n->kids.resize(2);
  // The id test comes first because an id also sits in x.a, where the last branch would take it
  // for a name or a number.
  if (x.byid) {
    n->by = ir::bywhat::id;
    n->kids[0] = expression(x.a);
  } else if (x.ord == ordinal::next) {
    n->by = ir::bywhat::next;
  } else if (x.ord == ordinal::prev) {
    n->by = ir::bywhat::prev;
  } else if (x.ord == ordinal::this_) {
    n->by = ir::bywhat::this_;
  } else if (x.ord != ordinal::none) {
    n->by = ir::bywhat::ordinal;
    n->ival = ordinalnumber(x.ord);
  } else if (x.a != noexpr) {
    const expr& k = tree.at(x.a);
    // A quoted name is a name; a number is a number; anything else is
    // decided by its value when it runs.
    n->by = k.kind == exprkind::string ? ir::bywhat::name
            : k.kind == exprkind::number ? ir::bywhat::number
                                          : ir::bywhat::expr;
    // A bare word that is no variable is the name itself (go card intro).
    n->kids[0] = expression(x.a);
  }
  if (x.c != noexpr) n->kids[1] = expression(x.c);
  return n;
}

ir::nodeptr lowering::expression(exprid id) {
  if (id == noexpr || id >= tree.exprs.size()) return literal("");
  const expr& x = tree.at(id);
  switch (x.kind) {
    case exprkind::string:
    case exprkind::number:
      return literal(x.text);
    case exprkind::word:
      return word(x);
    case exprkind::unary:
    case exprkind::binary:
      return operation(x);
    case exprkind::call: {
      auto n = std::make_unique<ir::node>();
      n->kind = ir::nk::call;
      n->name = lowername(x.text);
      for (exprid a : x.args) n->kids.push_back(expression(a));
      // Only the one-argument form gets the param node, which has a kid to read; param with none
      // or several stays a call by that name.
      if (n->name == "param" && n->kids.size() == 1) n->kind = ir::nk::param;
      return n;
    }
    case exprkind::property:
      return property(x);
    case exprkind::count:
      return count(x);
    case exprkind::chunk:
      return chunk(x);
    case exprkind::object:
      if (x.object == objecttype::me && x.a == noexpr && x.c == noexpr) {
        auto n = std::make_unique<ir::node>();
        n->kind = ir::nk::me;
        return n;
      }
      return objectref(x);
  }
  return literal("");
}

// A constant, a variable, or words that are their own text.
ir::nodeptr lowering::word(const expr& x) {
  std::string w = lowername(x.text);
  std::string c;
  // Constants are tried before slots, so pi or space reads as its text even in a handler with a
  // parameter of that name.
  if (constant(w, c)) return literal(c);
  if (w.find(' ') != std::string::npos) return literal(x.text);
  auto n = std::make_unique<ir::node>();
  n->kind = w == "it" ? ir::nk::it : ir::nk::variable;
  n->name = x.text;
  n->slot = slotof(w);
  return n;
}

// A unary or binary operator.
ir::nodeptr lowering::operation(const expr& x) {
  auto n = std::make_unique<ir::node>();
  if (x.kind == exprkind::unary) {
    if (x.oper == op::thereis || x.oper == op::thereisno) {
      n->kind = ir::nk::thereis;
      n->flag = x.oper == op::thereisno;
      n->kids.push_back(expression(x.a));
      return n;
    }
    n->kind = x.oper == op::not_ ? ir::nk::not_ : ir::nk::negate;
    n->kids.push_back(expression(x.a));
    return n;
  }
  if (x.oper == op::isa || x.oper == op::isnota) {
    n->kind = ir::nk::isa;
    n->flag = x.oper == op::isnota;
    n->kids.push_back(expression(x.a));
    // The right side is not evaluated; its text is the name of the type, so x is a Number stores
    // number. An id outside the tree gives a node with no name.
    n->name = x.b < tree.exprs.size() ? lowername(tree.at(x.b).text) : "";
    return n;
  }
  n->kind = ir::nk::binary;
  if (!binary(x.oper, n->op)) return literal("");
  n->kids.push_back(expression(x.a));
  n->kids.push_back(expression(x.b));
  return n;
}

ir::nodeptr lowering::property(const expr& x) {
  auto n = std::make_unique<ir::node>();
  std::string p = lowername(x.text);
  n->ival = adjectivenumber(x.adj);
  // target, result and selection are special only without an owner; with one they become property
  // nodes like the rest. ival is already set, so the long target keeps its 2.
  if (x.a == noexpr) {
    if (p == "target") {
      n->kind = ir::nk::target;
      return n;
    }
    if (p == "result") {
      n->kind = ir::nk::result;
      return n;
    }
    if (p == "selection") {
      n->kind = ir::nk::selection;
      return n;
    }
  }
  n->kind = ir::nk::property;
  n->name = p;
  if (x.a != noexpr) n->kids.push_back(expression(x.a));
  return n;
}

// Chunk counts are told by ctype with name left unset, object counts by a plural in name, so a set
// name marks an object count. Marked cards differ by name, not by the marked flag.
ir::nodeptr lowering::count(const expr& x) {
  auto n = std::make_unique<ir::node>();
  n->kind = ir::nk::count;
  if (x.countchunks) {
    n->ctype = chunkfrom(x.chunk);
  } else {
    switch (x.object) {
      case objecttype::card: n->name = x.marked ? "marked cards" : "cards"; break;
      case objecttype::background: n->name = "backgrounds"; break;
      case objecttype::button: n->name = "buttons"; break;
      case objecttype::field: n->name = "fields"; break;
      case objecttype::part: n->name = "parts"; break;
      default: n->name = "other"; break;
    }
    n->layer = x.lay == layer::card ? 1 : x.lay == layer::background ? 2 : 0;
  }
  if (x.a != noexpr) n->kids.push_back(expression(x.a));
  // An object count keeps its kid only when that is an object node; otherwise the kid is dropped
  // and the node reads like a count with no owner. A chunk count keeps any kid, since text can
  // come from any expression.
  if (!x.countchunks && !n->kids.empty() && n->kids[0]->kind != ir::nk::object) n->kids.clear();
  return n;
}

ir::nodeptr lowering::chunk(const expr& x) {
  auto n = std::make_unique<ir::node>();
  n->kind = ir::nk::chunk;
  n->ctype = chunkfrom(x.chunk);
  n->kids.resize(3);
  if (x.ord != ordinal::none) {
    n->ival = ordinalnumber(x.ord);
  } else {
    n->kids[0] = expression(x.a);
    if (x.b != noexpr) n->kids[1] = expression(x.b);
  }
  n->kids[2] = expression(x.c);
  return n;
}

void lowering::statements(const std::vector<talk::stmt>& in, std::vector<ir::stmt>& out) {
  out.reserve(in.size());
  for (const auto& s : in) out.push_back(statement(s));
}

ir::stmt lowering::statement(const talk::stmt& s) {
  ir::stmt o;
  o.line = int(s.line);
  switch (s.kind) {
    case stmtkind::command:
      return command(s);
    case stmtkind::if_:
      o.kind = ir::sk::if_;
      o.args.push_back(expression(s.value));
      statements(s.body, o.body);
      statements(s.orelse, o.orelse);
      return o;
    case stmtkind::repeat:
      o.kind = ir::sk::repeat;
      switch (s.loop) {
        case repeatkind::forever: o.rk = ir::repeatkind::forever; break;
        case repeatkind::count: o.rk = ir::repeatkind::count; break;
        case repeatkind::while_: o.rk = ir::repeatkind::while_; break;
        case repeatkind::until: o.rk = ir::repeatkind::until; break;
        case repeatkind::with: o.rk = ir::repeatkind::with; break;
      }
      // For repeat with, the start goes in before the limit: repeat with i = 1 to 5 gives args 1
      // and 5 and the slot of i. The other loops have at most the one value.
      if (s.value != noexpr) o.args.push_back(expression(s.value));
      if (s.loop == repeatkind::with) {
        o.args.push_back(expression(s.limit));
        o.slot = slotof(s.var);
        o.down = s.down;
      }
      statements(s.body, o.body);
      return o;
    case stmtkind::exitrepeat: o.kind = ir::sk::exitrepeat; return o;
    case stmtkind::nextrepeat: o.kind = ir::sk::nextrepeat; return o;
    case stmtkind::exithandler: o.kind = ir::sk::exithandler; return o;
    case stmtkind::exittohypercard: o.kind = ir::sk::exittohc; return o;
    case stmtkind::pass: o.kind = ir::sk::pass; o.name = lowername(s.name); return o;
    case stmtkind::return_:
      o.kind = ir::sk::return_;
      if (s.value != noexpr) o.args.push_back(expression(s.value));
      return o;
    case stmtkind::global:
      o.kind = ir::sk::global;
      // slots and names run in parallel: the slot is this handler's number for the variable, the
      // name is what handlers have in common. Uses before and after this statement share the slot.
      for (auto& n : s.names) {
        o.slots.push_back(slotof(n));
        o.names.push_back(lowername(n));
      }
      return o;
    case stmtkind::unparsed:
      o.kind = ir::sk::unparsed;
      o.text = s.text;
      return o;
  }
  return o;
}

exprid lowering::firstarg(const talk::stmt& s) {
  for (auto& a : s.args)
    if (a.key.empty()) return a.value;
  return noexpr;
}

exprid lowering::keyedarg(const talk::stmt& s, const char* k) {
  for (auto& a : s.args)
    if (a.key == k) return a.value;
  return noexpr;
}

bool lowering::haskey(const talk::stmt& s, const char* k) {
  for (auto& a : s.args)
    if (a.key == k) return true;
  return false;
}

// The argument under a key and the unkeyed ones that follow it, joined
// by commas: `set loc to 10, 20`, `click at 3, 4`.
ir::nodeptr lowering::joinedargs(const talk::stmt& s, const char* k) {
  std::size_t i = 0;
  while (i < s.args.size() && s.args[i].key != k) ++i;
  if (i == s.args.size()) return literal("");
  ir::nodeptr out = expression(s.args[i].value);
  // Builds the text at run time, as each part may be any expression: 10, 20 becomes (10 concat
  // ",") concat 20. The next key ends the run, so arguments that belong to it stay out.
  for (++i; i < s.args.size() && s.args[i].key.empty(); ++i) {
    auto comma = std::make_unique<ir::node>();
    comma->kind = ir::nk::binary;
    comma->op = binop::concat;
    comma->kids.push_back(std::move(out));
    comma->kids.push_back(literal(","));
    auto next = std::make_unique<ir::node>();
    next->kind = ir::nk::binary;
    next->op = binop::concat;
    next->kids.push_back(std::move(comma));
    next->kids.push_back(expression(s.args[i].value));
    out = std::move(next);
  }
  return out;
}

// The words of a text apart, in lower case, onto `out`.
void splitwords(const std::string& text, std::vector<std::string>& out) {
  std::string k = lowername(text);
  std::size_t i = 0;
  while (i <= k.size()) {
    std::size_t j = k.find(' ', i);
    if (j == std::string::npos) j = k.size();
    // j == i happens between two spaces or at the end, and no word is stored for it: "wipe  left"
    // gives just wipe and left.
    if (j > i) out.push_back(k.substr(i, j - i));
    i = j + 1;
  }
}

ir::stmt lowering::command(const talk::stmt& s) {
  ir::stmt o;
  o.line = int(s.line);
  o.name = lowername(s.name);
  if (!s.builtin) {
    o.kind = ir::sk::command;
    for (auto& a : s.args) o.args.push_back(expression(a.value));
    return o;
  }
  // c refers to o.name itself, which set() and go() rewrite, so it must not be tested after those
  // calls.
  const std::string& c = o.name;
  if (c == "click" || c == "drag") {
    o.kind = ir::sk::builtin;
    o.args.push_back(joinedargs(s, c == "click" ? "at" : "from"));
  } else if (c == "put") {
    put(s, o);
  } else if (c == "get") {
    o.kind = ir::sk::get;
    o.args.push_back(expression(firstarg(s)));
    slotof("it");
  } else if (c == "set") {
    set(s, o);
  } else if (c == "add" || c == "subtract" || c == "multiply" || c == "divide") {
    arithmetic(s, o);
  } else if (c == "delete") {
    o.kind = ir::sk::del;
    o.dest = expression(firstarg(s));
  } else if (c == "send") {
    o.kind = ir::sk::send;
    o.args.push_back(expression(firstarg(s)));
    if (haskey(s, "to")) o.dest = expression(keyedarg(s, "to"));
  } else if (c == "do") {
    o.kind = ir::sk::do_;
    o.args.push_back(expression(firstarg(s)));
  } else if (c == "go") {
    go(s, o);
  } else {
    otherbuiltin(s, o);
  }
  return o;
}

void lowering::put(const talk::stmt& s, ir::stmt& o) {
  o.kind = ir::sk::put;
  o.args.push_back(expression(firstarg(s)));
  // With none of these keys dest stays null. Should several be there, the last in this list wins,
  // as each match overwrites dest and mode.
  for (const char* k : {"into", "before", "after"})
    if (haskey(s, k)) {
      o.dest = expression(keyedarg(s, k));
      o.mode = k[0] == 'i' ? putmode::into : k[0] == 'b' ? putmode::before : putmode::after;
    }
}

void lowering::set(const talk::stmt& s, ir::stmt& o) {
  o.kind = ir::sk::set;
  exprid p = firstarg(s);
  // The property expression is taken apart, not evaluated: set the loc of button 1 to 10, 20 gives
  // name loc, dest button 1 and the joined 10,20 as args[0]. With no owner dest stays null.
  if (p != noexpr && p < tree.exprs.size()) {
    const expr& x = tree.at(p);
    o.name = lowername(x.text);
    if (x.kind == exprkind::property && x.a != noexpr) o.dest = expression(x.a);
  }
  o.args.push_back(joinedargs(s, "to"));
}

// add, subtract, multiply, divide: the number in args, the container in dest.
void lowering::arithmetic(const talk::stmt& s, ir::stmt& o) {
  const std::string& c = o.name;
  o.kind = ir::sk::addsub;
  // The number and the container swap places between the two forms: add 3 to x has the number
  // first, multiply x by 3 the container. The verb stays in name to tell the four apart.
  if (c == "add" || c == "subtract") {
    o.args.push_back(expression(firstarg(s)));
    o.dest = expression(keyedarg(s, c == "add" ? "to" : "from"));
  } else {
    o.dest = expression(firstarg(s));
    o.args.push_back(expression(keyedarg(s, "by")));
  }
}

// go: a place by name (back, home, ...) in name, or the card or stack in dest.
void lowering::go(const talk::stmt& s, ir::stmt& o) {
  o.kind = ir::sk::go;
  exprid d = firstarg(s);
  if (d == noexpr) d = keyedarg(s, "to");
  if (d != noexpr && d < tree.exprs.size()) {
    const expr& x = tree.at(d);
    std::string w = lowername(x.text);
    // Only a bare word counts as a place: go home goes by name, while go "home" is a string and
    // falls through to a card of that name.
    if (x.kind == exprkind::word && (w == "back" || w == "home" || w == "forth" || w == "recent" || w == "help")) {
      o.name = w;
      return;
    }
    if (x.kind == exprkind::object) {
      o.dest = objectref(x);
    } else {
      // go "name", go to a bare word: a card by that name
      o.dest = std::make_unique<ir::node>();
      o.dest->kind = ir::nk::object;
      o.dest->otype = ir::objtype::card;
      o.dest->by = ir::bywhat::expr;
      o.dest->kids.resize(2);
      o.dest->kids[0] = expression(d);
    }
  }
  for (const char* k : {"back", "home", "forth", "recent", "help"})
    if (haskey(s, k)) o.name = k;
  // A dest wins over a place word, so no go has both.
  o.name = o.dest ? "" : o.name;
}

// Every other built-in: its expressions in order, its keys and free
// words as words; a container or object it works on as dest.
void lowering::otherbuiltin(const talk::stmt& s, ir::stmt& o) {
  const std::string& c = o.name;
  o.kind = ir::sk::builtin;
  if (c == "answer" || c == "ask" || c == "convert") slotof("it");
  // Walks the arguments once and sends each to one of three places: dest for the container, words
  // for keys and options, args for what is evaluated. For convert x to seconds, x is dest and
  // words gets to and then seconds.
  for (auto& a : s.args) {
    if (!a.key.empty()) splitwords(a.key, o.words);
    if (a.value == noexpr || a.value >= tree.exprs.size()) continue;
    const expr& x = tree.at(a.value);
    bool container = x.kind == exprkind::object || x.kind == exprkind::chunk ||
                     (x.kind == exprkind::word && (c == "convert" || c == "sort" || c == "pop"));
    // Only the first container becomes dest; later ones go on to the tests below. The by of sort
    // is the sort key, so it goes to args instead.
    if (container && !o.dest && !(c == "sort" && a.key == "by") && (c == "show" || c == "hide" || c == "convert" || c == "sort" || c == "pop" ||
                                 c == "find" || c == "select")) {
      if (c != "find" || a.key == "in") {
        o.dest = expression(a.value);
        continue;
      }
    }
    // For these commands a bare word is an option, as in visual wipe. Without this test it would
    // be lowered as a variable and take a slot.
    if (x.kind == exprkind::word && (c == "visual" || c == "lock" || c == "unlock" || c == "choose" || c == "play" ||
                                     c == "reset" || c == "show" || c == "hide" || c == "convert" || c == "sort" ||
                                     c == "start" || c == "stop") && !(c == "sort" && a.key == "by")) {
      if (c == "play" && o.args.empty()) {
        o.args.push_back(literal(x.text));
        continue;
      }
      splitwords(x.text, o.words);
      continue;
    }
    o.args.push_back(expression(a.value));
  }
}

// Adds to out and does not clear it. Errors are noted as text, yet every handler in the tree is
// still lowered, so out may hold both diagnostics and handlers.
void lower(const script& tree, ir::script& out) {
  for (const auto& d : tree.diagnostics)
    if (d.kind == severity::error)
      out.diagnostics.push_back("line " + std::to_string(d.line) + ": " + d.message);
  out.handlers.reserve(tree.handlers.size());
  for (const auto& hd : tree.handlers) {
    ir::handler h;
    h.name = lowername(hd.name);
    h.function = hd.kind == handlerkind::function;
    h.line = int(hd.line);
    lowering l{tree, &h};
    // Parameters come first so that their slots start at 0, then it, so that get and the like have
    // a slot for it even in a script that never names it.
    for (auto& p : hd.params) h.params.push_back(l.slotof(p));
    l.slotof("it");
    l.statements(hd.body, h.body);
    // No name keeps loose statements out of byname, so no message can reach them; they are found
    // by position in handlers.
    if (hd.kind == handlerkind::loose) h.name.clear();
    out.handlers.push_back(std::move(h));
  }
  // Stores positions, not pointers, so handlers may move in memory without harm to byname. The
  // prefix must match the one in script::find, and lets on x and function x stand side by side.
  for (std::size_t i = 0; i < out.handlers.size(); ++i) {
    const ir::handler& h = out.handlers[i];
    if (h.name.empty()) continue;
    std::string k = (h.function ? "f:" : "m:") + h.name;
    out.byname.emplace(k, i);  // the first of a name wins
  }
}

}  // namespace

void compilescript(const std::string& text, ir::script& out) { lower(parsescript(text), out); }

// Leaves at least one handler in out, so a caller can take the first even when the text has no
// statements; that one has no name and no slots.
void compilestatements(const std::string& text, ir::script& out) {
  script tree = parsestatements(text);
  lower(tree, out);
  // One handler with every statement, for do, send and the message box.
  if (out.handlers.empty()) out.handlers.emplace_back();
}

}  // namespace talk
