/*
 * Turns a syntax tree back into HyperTalk text, or into a prefix form with the grouping spelled
 * out. The free functions at the end each build a printer over one script and let it append to a
 * single string. An expression id is an index into that script's exprs, so a tree must be printed
 * with the script that owns it. Statements recurse through block and statement; expressions
 * recurse through expression, with side and factor deciding where an operand needs parentheses.
 * shape walks the same nodes but takes the grouping from the tree, without asking for priorities.
 */
#include "talk/print.h"

#include <string_view>

namespace talk {
namespace {

// A larger number binds tighter, and only the comparison matters. The order has to agree with the
// parser's: were `or` (1) not below `and` (2), `(a or b) and c` would lose its parentheses and
// parse back as another tree.
int precedence(op o) {
  switch (o) {
    case op::or_: return 1;
    case op::and_: return 2;
    case op::equal: case op::notequal: return 3;
    case op::isa: case op::isnota: return 4;
    case op::less: case op::greater: case op::lessequal: case op::greaterequal:
    case op::contains: case op::isin: case op::isnotin: case op::iswithin:
    case op::isnotwithin:
      return 5;
    case op::concat: case op::concatspace: return 6;
    case op::plus: case op::minus: return 7;
    case op::times: case op::divide: case op::div: case op::mod: return 8;
    case op::power: return 9;
    // The unary operators land here, but binary and side ask only about binary nodes.
    default: return 10;
  }
}

// Shared by the HyperTalk and the shape output, so a spelling changed here changes both. The
// switch has no default, which lets a compiler that checks enum switches point at an operator
// added without a spelling.
const char* opname(op o) {
  switch (o) {
    case op::negate: return "-";
    case op::not_: return "not";
    case op::thereis: return "there is a";
    case op::thereisno: return "there is no";
    case op::power: return "^";
    case op::times: return "*";
    case op::divide: return "/";
    case op::div: return "div";
    case op::mod: return "mod";
    case op::plus: return "+";
    case op::minus: return "-";
    case op::concat: return "&";
    case op::concatspace: return "&&";
    case op::less: return "<";
    case op::greater: return ">";
    case op::lessequal: return "<=";
    case op::greaterequal: return ">=";
    case op::contains: return "contains";
    case op::isin: return "is in";
    case op::isnotin: return "is not in";
    case op::iswithin: return "is within";
    case op::isnotwithin: return "is not within";
    case op::isa: return "is a";
    case op::isnota: return "is not a";
    case op::equal: return "=";
    case op::notequal: return "<>";
    case op::and_: return "and";
    case op::or_: return "or";
    case op::none: break;
  }
  return "?";
}

// The plural is for counts (`number of words of x`), the singular for a chunk itself (`word 2 of
// x`).
const char* chunkname(chunktype c, bool plural) {
  switch (c) {
    case chunktype::char_: return plural ? "chars" : "char";
    case chunktype::word: return plural ? "words" : "word";
    case chunktype::item: return plural ? "items" : "item";
    case chunktype::line: return plural ? "lines" : "line";
  }
  return "?";
}

// The callers test for none first, because they also write a space next to the word and an empty
// result would leave that space behind.
const char* ordname(ordinal o) {
  switch (o) {
    case ordinal::first: return "first";
    case ordinal::second: return "second";
    case ordinal::third: return "third";
    case ordinal::fourth: return "fourth";
    case ordinal::fifth: return "fifth";
    case ordinal::sixth: return "sixth";
    case ordinal::seventh: return "seventh";
    case ordinal::eighth: return "eighth";
    case ordinal::ninth: return "ninth";
    case ordinal::tenth: return "tenth";
    case ordinal::last: return "last";
    case ordinal::middle: return "middle";
    case ordinal::any: return "any";
    case ordinal::next: return "next";
    case ordinal::prev: return "prev";
    case ordinal::this_: return "this";
    case ordinal::none: break;
  }
  return "";
}

// From picture on the types have one form and plural is ignored.
const char* objectname(objecttype t, bool plural) {
  switch (t) {
    case objecttype::stack: return plural ? "stacks" : "stack";
    case objecttype::background: return plural ? "bkgnds" : "bkgnd";
    case objecttype::card: return plural ? "cards" : "card";
    case objecttype::field: return plural ? "fields" : "field";
    case objecttype::button: return plural ? "buttons" : "button";
    case objecttype::part: return plural ? "parts" : "part";
    case objecttype::window: return plural ? "windows" : "window";
    case objecttype::menu: return plural ? "menus" : "menu";
    case objecttype::menuitem: return plural ? "menuItems" : "menuItem";
    case objecttype::picture: return "picture";
    case objecttype::hypercard: return "HyperCard";
    case objecttype::me: return "me";
    case objecttype::target: return "target";
    case objecttype::messagebox: return "msg";
    case objecttype::file: return "file";
    case objecttype::program: return "program";
    case objecttype::family: return "family";
  }
  return "?";
}

// The space belongs to the result, so callers append it without a test: `short ` and `name` give
// `short name`, and none adds nothing.
const char* adjname(adjective a) {
  switch (a) {
    case adjective::long_: return "long ";
    case adjective::short_: return "short ";
    case adjective::abbrev: return "abbrev ";
    case adjective::english: return "english ";
    case adjective::none: break;
  }
  return "";
}

// The methods only append to out and never look back at it, so they nest freely. A separator or a
// parenthesis therefore has to be written by the caller that knows what comes next.
class printer {
 public:
  explicit printer(const script& s) : s_(s) {}

  // Writes a node without parentheses around it; adding them is up to the caller, through factor
  // or side. An id that is noexpr or past the end gives `?` and is never used as an index.
  void expression(exprid id, std::string& out) const {
    if (id == noexpr || id >= s_.exprs.size()) {
      out += "?";
      return;
    }
    const expr& e = s_.exprs[id];
    switch (e.kind) {
      case exprkind::string:
        out += '"';
        out += e.text;
        out += '"';
        return;
      case exprkind::number:
      case exprkind::word:
        out += e.text;
        return;
      case exprkind::unary:
        // Asking for the strict form puts a nested minus in parentheses: `-(-x)`. Written bare it
        // would be `--x`, and `--` starts a comment in HyperTalk.
        if (e.oper == op::negate) {
          out += '-';
          factor(e.a, out, true);
        } else {
          out += opname(e.oper);
          out += ' ';
          // The loose form lets `not the visible of card button 1` stand bare, while a binary
          // operand still gets its parentheses: `not (a and b)`.
          factor(e.a, out, false);
        }
        return;
      case exprkind::binary:
        binary(e, out);
        return;
      case exprkind::call:
        out += e.text;
        out += '(';
        for (std::size_t i = 0; i < e.args.size(); ++i) {
          if (i) out += ", ";
          // The commas bound each argument, so it needs no parentheses whatever its priority.
          expression(e.args[i], out);
        }
        out += ')';
        return;
      case exprkind::property:
        if (e.the) out += "the ";
        out += adjname(e.adj);
        out += e.text;
        // A property may stand without an owner. With one, chains such as `the name of card 1`
        // stay bare but an operator is wrapped: `the length of (a & b)`.
        if (e.a != noexpr) {
          out += " of ";
          factor(e.a, out, false);
        }
        return;
      case exprkind::count:
        count(e, out);
        return;
      case exprkind::chunk:
        chunk(e, out);
        return;
      case exprkind::object:
        object(e, out);
        return;
    }
  }

  // Equal priorities group to the left, except for `^`, which groups to the right. The side where
  // a bare operand of equal priority would regroup is marked tight. So `a - (b - c)` keeps its
  // parentheses and `(a - b) - c` becomes `a - b - c`, while for `^` it is the left operand that
  // keeps them: `(2 ^ 3) ^ 2`.
  void binary(const expr& e, std::string& out) const {
    int p = precedence(e.oper);
    bool right = e.oper == op::power;
    side(e.a, p, right, out);
    out += ' ';
    out += opname(e.oper);
    out += ' ';
    // What follows `is a` is a type such as number, so it is written as it stands and priorities
    // play no part.
    if (e.oper == op::isa || e.oper == op::isnota) {
      expression(e.b, out);
    } else {
      side(e.b, p, !right, out);
    }
  }

  // The words have a fixed order: marked, layer, then the plural. A card layer with type button
  // gives `number of card buttons`. countchunks tells which of chunk and object holds the type.
  void count(const expr& e, std::string& out) const {
    if (e.the) out += "the ";
    out += "number of ";
    if (e.marked) out += "marked ";
    if (e.lay == layer::card) out += "card ";
    if (e.lay == layer::background) out += "bkgnd ";
    out += e.countchunks ? chunkname(e.chunk, true) : objectname(e.object, true);
    if (e.a != noexpr) {
      out += " of ";
      factor(e.a, out, false);
    }
  }

  // An ordinal goes before the type (`last word of x`), a number or range after it (`word 2 to 4
  // of x`). The bounds use the strict form because an `of` inside them could be taken for the
  // chunk's own: `word (the number of lines of x) of y`. The source uses the loose form, so `char
  // 1 of word 2 of x` chains without parentheses.
  void chunk(const expr& e, std::string& out) const {
    if (e.ord != ordinal::none) {
      out += ordname(e.ord);
      out += ' ';
      out += chunkname(e.chunk, false);
    } else {
      out += chunkname(e.chunk, false);
      out += ' ';
      factor(e.a, out, true);
      if (e.b != noexpr) {
        out += " to ";
        factor(e.b, out, true);
      }
    }
    out += " of ";
    factor(e.c, out, false);
  }

  void object(const expr& e, std::string& out) const {
    // Here the leading word comes from the node's text and not from objectname, and ordinal, layer
    // and owner do not apply. shapeobject makes the same exception and has to stay in step.
    if (e.object == objecttype::file) {
      out += e.text;
      out += ' ';
      factor(e.a, out, true);
      return;
    }
    if (e.ord != ordinal::none) {
      out += ordname(e.ord);
      out += ' ';
    }
    if (e.marked) out += "marked ";
    if (e.lay == layer::card) out += "card ";
    if (e.lay == layer::background) out += "bkgnd ";
    // The type comes after ordinal, `marked` and layer, and before `id`, the designator and the
    // owner, as in `card button id 3 of card 2`.
    out += objectname(e.object, false);
    if (e.byid) out += " id";
    if (e.a != noexpr) {
      out += ' ';
      factor(e.a, out, true);
    }
    if (e.c != noexpr) {
      out += " of ";
      expression(e.c, out);
    }
  }

  // An operand that the grammar reads as a factor: anything but a plain
  // value goes in parentheses. `designator`: after an object's type or a
  // chunk's word, where a `the` form or an object would read on too.
  void factor(exprid id, std::string& out, bool designator) const {
    if (id == noexpr || id >= s_.exprs.size()) {
      out += "?";
      return;
    }
    const expr& e = s_.exprs[id];
    // These end by themselves, so nothing written after them can be read as part of them.
    bool plain = e.kind == exprkind::string || e.kind == exprkind::number ||
                 e.kind == exprkind::call;
    if (e.kind == exprkind::word) plain = true;
    if (!designator && (e.kind == exprkind::property || e.kind == exprkind::count ||
                        e.kind == exprkind::chunk || e.kind == exprkind::object))
      plain = true;
    // Other unary operators may stand bare in the loose form. `there is a` may not, which gives
    // `not (there is a card "x")`.
    if (!designator && e.kind == exprkind::unary && e.oper != op::thereis &&
        e.oper != op::thereisno)
      plain = true;
    // Without an owner an object has no `of` of its own that could be confused with an outer one,
    // so it stays bare even in the strict form.
    if (designator && e.kind == exprkind::object && e.c == noexpr) plain = true;
    if (plain) {
      expression(id, out);
    } else {
      out += '(';
      expression(id, out);
      out += ')';
    }
  }

  // An operand of a binary operator is wrapped if it binds looser than the parent, or equally on
  // the tight side. In `(1 + 2) * 3` the sum has 7 < 8 and is wrapped; in `1 * 2 + 3` the product
  // has 8 against 7 and is not. An id out of range leaves e null, and expression then writes `?`.
  void side(exprid id, int parent, bool tight, std::string& out) const {
    const expr* e = id < s_.exprs.size() ? &s_.exprs[id] : nullptr;
    bool paren = e && e->kind == exprkind::binary &&
                 (precedence(e->oper) < parent || (tight && precedence(e->oper) == parent));
    // `there is a` reads the rest of the expression's factor only.
    if (e && e->kind == exprkind::unary && (e->oper == op::thereis || e->oper == op::thereisno))
      paren = false;
    if (paren) out += '(';
    expression(id, out);
    if (paren) out += ')';
  }

  // An argument's key is the word written before its value: `put x into y` has x with an empty key
  // and y with the key `into`. A key without a value is written alone.
  void command(const stmt& st, std::string& out) const {
    out += st.name;
    bool value = false;  // the last argument had a value
    bool unlock = st.name == "unlock";
    for (const arg& a : st.args) {
      if (a.key.empty()) {
        // The comma parts two values, as in `foo 1, 2`. After the command's name, or after a key
        // that had no value, a space is enough.
        out += value ? ", " : " ";
      } else if (a.key == "speed" || a.key == "notes") {
        // These two keys only label the argument in the tree; just the value is written.
        out += ' ';
      } else {
        out += ' ';
        // After `unlock` the key effect is written out as `with visual effect`; after another
        // command it stays `effect`.
        if (unlock && a.key == "effect") out += "with visual ";
        out += a.key;
        if (a.value != noexpr) out += ' ';
      }
      if (a.value != noexpr) expression(a.value, out);
      value = a.value != noexpr;
    }
  }

  // Writes the indent of the first line and the newline after the last, for every kind. ifchain
  // and repeat therefore get pad for their own later lines and must end without a newline.
  void statement(const stmt& st, int indent, std::string& out) const {
    std::string pad(static_cast<std::size_t>(indent) * 2, ' ');
    out += pad;
    switch (st.kind) {
      case stmtkind::command:
        command(st, out);
        break;
      case stmtkind::if_:
        ifchain(st, indent, pad, out);
        break;
      case stmtkind::repeat:
        repeat(st, indent, pad, out);
        break;
      case stmtkind::exitrepeat: out += "exit repeat"; break;
      case stmtkind::nextrepeat: out += "next repeat"; break;
      case stmtkind::exithandler: out += "exit " + st.name; break;
      case stmtkind::exittohypercard: out += "exit to HyperCard"; break;
      case stmtkind::pass: out += "pass " + st.name; break;
      case stmtkind::return_:
        out += "return";
        if (st.value != noexpr) {
          out += ' ';
          expression(st.value, out);
        }
        break;
      case stmtkind::global:
        out += "global ";
        for (std::size_t i = 0; i < st.names.size(); ++i) {
          if (i) out += ", ";
          out += st.names[i];
        }
        break;
      case stmtkind::unparsed:
        out += st.text;
        break;
    }
    out += '\n';
  }

  // An if, and the `else if`s chained to it, up to its one end if.
  void ifchain(const stmt& st, int indent, const std::string& pad, std::string& out) const {
    // Walks down the chain in a loop, because going through statement for each `else if` would
    // indent it again and give it an `end if` of its own.
    const stmt* at = &st;
    for (;;) {
      out += "if ";
      expression(at->value, out);
      out += " then\n";
      block(at->body, indent + 1, out);
      // An else part that is exactly one `if` has the same tree as an `else if`, so both are
      // written in that form. Two statements, or a single one of another kind, take a block under
      // `else`.
      if (at->orelse.size() == 1 && at->orelse[0].kind == stmtkind::if_) {
        out += pad;
        out += "else ";
        at = &at->orelse[0];
        continue;
      }
      if (!at->orelse.empty()) {
        out += pad;
        out += "else\n";
        block(at->orelse, indent + 1, out);
      }
      break;
    }
    out += pad;
    out += "end if";
  }

  // value plays a different part in each loop: the number of times, the condition, or the start of
  // a `with` loop, whose end is limit. With down set, 10 and 1 give `repeat with i = 10 down to
  // 1`.
  void repeat(const stmt& st, int indent, const std::string& pad, std::string& out) const {
    out += "repeat";
    switch (st.loop) {
      case repeatkind::forever: out += " forever"; break;
      case repeatkind::count:
        out += " for ";
        expression(st.value, out);
        out += " times";
        break;
      case repeatkind::while_:
        out += " while ";
        expression(st.value, out);
        break;
      case repeatkind::until:
        out += " until ";
        expression(st.value, out);
        break;
      case repeatkind::with:
        out += " with ";
        out += st.var;
        out += " = ";
        expression(st.value, out);
        out += st.down ? " down to " : " to ";
        expression(st.limit, out);
        break;
    }
    out += '\n';
    block(st.body, indent + 1, out);
    out += pad;
    out += "end repeat";
  }

  void block(const std::vector<stmt>& body, int indent, std::string& out) const {
    for (const stmt& st : body) statement(st, indent, out);
  }

  // A loose handler has no `on` or `end` line, so its statements go out unindented. The closing
  // line repeats the handler's own name, whatever name the script's `end` carried. The type needs
  // its talk:: here because this method hides the name handler inside the class.
  void handler(const talk::handler& h, std::string& out) const {
    if (h.kind == handlerkind::loose) {
      block(h.body, 0, out);
      return;
    }
    out += h.kind == handlerkind::on ? "on " : "function ";
    out += h.name;
    for (std::size_t i = 0; i < h.params.size(); ++i) {
      out += i ? ", " : " ";
      out += h.params[i];
    }
    out += '\n';
    block(h.body, 1, out);
    out += "end ";
    out += h.name;
    out += '\n';
  }

  // Operators go in front and each gets parentheses: `1 + 2 * 3` gives `(+ 1 (* 2 3))`. Negation
  // and subtraction share a sign and are told apart by the operand count: `(- x)` and `(- x y)`.
  void shape(exprid id, std::string& out) const {
    if (id == noexpr || id >= s_.exprs.size()) {
      out += "?";
      return;
    }
    const expr& e = s_.exprs[id];
    switch (e.kind) {
      case exprkind::unary:
        out += '(';
        out += opname(e.oper);
        out += ' ';
        shape(e.a, out);
        out += ')';
        return;
      case exprkind::binary:
        out += '(';
        out += opname(e.oper);
        out += ' ';
        shape(e.a, out);
        out += ' ';
        shape(e.b, out);
        out += ')';
        return;
      case exprkind::call:
        out += '(';
        out += e.text;
        for (exprid a : e.args) {
          out += ' ';
          shape(a, out);
        }
        out += ')';
        return;
      case exprkind::property:
        // `the` is written whether or not the script had it, so both spellings have one shape.
        out += "(the ";
        out += adjname(e.adj);
        out += e.text;
        if (e.a != noexpr) {
          out += ' ';
          shape(e.a, out);
        }
        out += ')';
        return;
      case exprkind::chunk:
        shapechunk(e, out);
        return;
      case exprkind::object:
        shapeobject(e, out);
        return;
      // A count is written in its ordinary form inside one pair of parentheses, so its operand is
      // not broken down further.
      case exprkind::count:
        out += '(';
        expression(id, out);
        out += ')';
        return;
      default:
        expression(id, out);
    }
  }

  // The type comes first, then which one, then the source: `last word of x` gives `(word last x)`
  // and `char 1 to 3 of x` gives `(char 1 to 3 x)`.
  void shapechunk(const expr& e, std::string& out) const {
    out += '(';
    out += chunkname(e.chunk, false);
    out += ' ';
    if (e.ord != ordinal::none) {
      out += ordname(e.ord);
    } else {
      shape(e.a, out);
      if (e.b != noexpr) {
        out += " to ";
        shape(e.b, out);
      }
    }
    out += ' ';
    shape(e.c, out);
    out += ')';
  }

  void shapeobject(const expr& e, std::string& out) const {
    out += '(';
    if (e.object == objecttype::file) {
      out += e.text;
      out += ' ';
      shape(e.a, out);
      out += ')';
      return;
    }
    // The copy lets object write the words up to the type and `id` without going into the
    // operands, which are then added as shapes. `card button id 3 of card 2` gives `(card button
    // id 3 of (card 2))`.
    expr bare = e;
    bare.a = noexpr;
    bare.c = noexpr;
    object(bare, out);
    if (e.a != noexpr) {
      out += ' ';
      shape(e.a, out);
    }
    if (e.c != noexpr) {
      out += " of ";
      shape(e.c, out);
    }
    out += ')';
  }

 private:
  // Not owned: the script has to outlive the printer.
  const script& s_;
};

}  // namespace

std::string print(const script& s) {
  std::string out;
  printer p(s);
  // The empty line goes before every handler but the first, so the text does not end in one.
  bool first = true;
  for (const handler& h : s.handlers) {
    if (!first) out += '\n';
    first = false;
    p.handler(h, out);
  }
  return out;
}

std::string print(const script& s, const handler& h) {
  std::string out;
  printer(s).handler(h, out);
  return out;
}

// indent counts block levels of two spaces, so 2 starts the line with four.
std::string print(const script& s, const stmt& st, int indent) {
  std::string out;
  printer(s).statement(st, indent, out);
  return out;
}

std::string print(const script& s, exprid e) {
  std::string out;
  printer(s).expression(e, out);
  return out;
}

std::string shape(const script& s, exprid e) {
  std::string out;
  printer(s).shape(e, out);
  return out;
}

}  // namespace talk
