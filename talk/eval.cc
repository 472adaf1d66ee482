// Expressions, objects, their properties and containers.
#include "talk/engineimpl.h"

#include <cstdio>

namespace talk {

namespace {

std::string boolword(bool b) { return b ? "true" : "false"; }

// The order is left, top, right, bottom, the order in which scripts read a rect: a part from 10,20
// to 110,60 gives "10,20,110,60".
std::string recttext(const hcstack::rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// A part's flags as properties; a script may set the settable ones (the
// others, when set, are kept as set, like any property the part lacks).
struct partflag {
  std::string_view name;
  // A pointer to member lets the one table serve both partproperty, which reads the flag, and
  // setpartproperty, which writes it.
  bool hcstack::part::* member;
  bool settable;
};
// Two names may share a member: hilite and highlight reach the same flag, so a change through one
// is seen through the other. A new flag needs just a row here to be readable, and true in its last
// column to be settable in the part itself.
constexpr partflag partflags[] = {
    {"visible", &hcstack::part::visible, true},          {"hilite", &hcstack::part::hilite, true},
    {"highlight", &hcstack::part::hilite, true},         {"enabled", &hcstack::part::enabled, true},
    {"autohilite", &hcstack::part::auto_hilite, true},   {"sharedhilite", &hcstack::part::shared_hilite, false},
    {"showname", &hcstack::part::show_name, true},       {"locktext", &hcstack::part::lock_text, true},
    {"sharedtext", &hcstack::part::shared_text, true},   {"dontwrap", &hcstack::part::dont_wrap, true},
    {"dontsearch", &hcstack::part::dont_search, false},  {"autoselect", &hcstack::part::auto_select, false},
    {"showlines", &hcstack::part::show_lines, false},    {"widemargins", &hcstack::part::wide_margins, false},
    {"autotab", &hcstack::part::auto_tab, false},
};

}  // namespace

// Recurses into the node's kids and looks names up in the top frame. A button or field gives its
// text, while a card, background or stack gives its name. The code relies on fail and unavailable
// not returning: nothing is returned after the last fail, and results are dereferenced straight
// after a check that calls it.
value engine::impl::eval(const node& n) {
  // This reference stays good while a nested function call pushes and pops frames, because frames
  // holds pointers to them, not the frames themselves.
  frame& f = top();
  switch (n.kind) {
    case nk::literal:
      return n.lit;
    case nk::variable:
    case nk::it: {
      if (n.slot < 0) return value(n.name);
      std::size_t s = std::size_t(n.slot);
      // A slot counts as having a value when it was assigned or is bound to a global through refs.
      // Without either, foo gives the text "foo".
      if (!f.assigned[s] && !f.refs[s]) return value(n.name);  // a bare word is its own name
      return f.var(n.slot);
    }
    case nk::binary: {
      // Both sides are evaluated, of `and` and `or` too, as HyperCard did
      // (no short cut).
      value a = eval(*n.kids[0]);
      value b = eval(*n.kids[1]);
      opresult r = apply(n.op, a, b, fmt);
      if (!r.ok()) fail(r.error);
      return r.v;
    }
    case nk::negate:
      return value(-number(*n.kids[0]));
    case nk::not_:
      return value::boolean(!truth(*n.kids[0]));
    case nk::isa: {
      value v = eval(*n.kids[0]);
      auto r = talk::isa(v, n.name, fmt);
      if (!r) fail("unknown type \"" + n.name + "\" after is a");
      // The flag marks the negated form, so the answer is turned round here; thereis does the same
      // below.
      return value::boolean(n.flag ? !*r : *r);
    }
    case nk::thereis: {
      bool there = tryobject(*n.kids[0]).has_value();
      if (n.kids[0]->otype == objtype::stack || n.kids[0]->otype == objtype::other) {
        // For a kind of object the engine doesn't know, the statement stops here instead of
        // answering false, which a script would take as a real answer.
        if (n.kids[0]->otype == objtype::other) unavailable("there is a " + n.kids[0]->name);
      }
      return value::boolean(n.flag ? !there : there);
    }
    case nk::chunk: {
      // The view may point into scratch, so the text is copied into its own string before scratch
      // goes out of scope.
      std::string scratch;
      return value(std::string(chunkview(n, scratch)));
    }
    case nk::call:
      return callfunction(n);
    case nk::property:
      return property(n.name, n.ival, n.kids.empty() ? nullptr : n.kids[0].get());
    case nk::object: {
      objectid o = object(n);
      if (o.k == objectid::kind::button || o.k == objectid::kind::field) return value(textref(o));
      return value(objectname(o, 0));
    }
    case nk::count:
      return countof(n);
    case nk::me: {
      if (f.me.k == objectid::kind::button || f.me.k == objectid::kind::field) return value(textref(f.me));
      return value(objectname(f.me, 0));
    }
    case nk::target:
      return value(objectname(f.target, n.ival));
    case nk::message:
      return msgbox;
    // The selection reads as empty, and writecontainer quietly ignores a put into it, so scripts
    // that use it keep running.
    case nk::selection:
      return value();
    case nk::result:
      return result;
    case nk::param: {
      // Parameters count from 1, and 0 is the name of the message itself. Beyond the last one the
      // result is empty, not an error: with two parameters, param 3 gives an empty value.
      long k = integer(*n.kids[0]);
      if (k == 0) return value(f.message);
      if (k < 1 || k > long(f.params.size())) return value();
      return f.params[std::size_t(k - 1)];
    }
  }
  fail("can't evaluate this expression");
}

// The number of chunks of a text, or of cards, backgrounds, buttons,
// fields or parts.
value engine::impl::countof(const node& n) {
  // An operand that isn't an object is taken as text, and its chunks are counted with the current
  // itemDelimiter. Objects go on to the counts of cards, backgrounds and parts below.
  if (!n.kids.empty() && n.kids[0] && n.kids[0]->kind != nk::object) {
    std::string t = text(*n.kids[0]);
    return value(double(chunkcount(t, n.ctype, itemdelim)));
  }
  // the number of cards / backgrounds / buttons / fields / marked cards
  const std::string& what = n.name;
  if (what == "cards" || what == "marked cards") {
    long k = 0;
    // -1 means no background was named, so cards of every background count. With a background
    // named, a card counts when its own background has that index: for cards on backgrounds 0, 0
    // and 1, background 0 gives 2.
    int bgf = -1;
    if (!n.kids.empty() && n.kids[0] && n.kids[0]->otype == objtype::background) bgf = object(*n.kids[0]).layer;
    for (int i = 0; i < int(e.stack_.cards.size()); ++i)
      if ((what == "cards" || e.stack_.cards[std::size_t(i)].marked) && (bgf < 0 || bgindex(i) == bgf)) ++k;
    return value(double(k));
  }
  if (what == "backgrounds") return value(double(e.stack_.backgrounds.size()));
  // With no layer said, fields are counted on the background, and buttons and parts on the card.
  // This matches the defaults in partobject for buttons and fields.
  bool bg = n.layer == 2 || (n.layer == 0 && (what == "fields"));
  if (n.layer == 1) bg = false;
  // This holds a card index until a background is named; then it holds a background index and bg
  // is set. The lines that fill in base depend on knowing which of the two it is.
  int layer = e.current_;
  if (!n.kids.empty() && n.kids[0] && n.kids[0]->kind == nk::object) {
    objectid o = object(*n.kids[0]);
    if (o.k == objectid::kind::card) layer = o.layer;
    if (o.k == objectid::kind::background) {
      bg = true;
      layer = o.layer;
    }
  }
  objectid base{objectid::kind::card, bg, bg ? (n.kids.empty() ? bgindex(layer) : layer) : layer, -1};
  if (bg && base.layer < 0) return value(0.0);
  // Unless a background was named, layer is still a card index and has to be turned into the index
  // of that card's background before layerof can use it.
  if (bg && (n.kids.empty() || !n.kids[0] || n.kids[0]->otype != objtype::background)) base.layer = bgindex(layer);
  long k = 0;
  for (const auto& pt : layerof(base).parts) {
    if (what == "parts" || (what == "buttons" && pt.type == hcstack::parttype::button) ||
        (what == "fields" && pt.type == hcstack::parttype::field))
      ++k;
  }
  return value(double(k));
}

// The text of a chunk without copying its container where it can: the
// container is a field's or button's text, or a variable holding text, read
// in place. Every expression of the chain (the chunk numbers, an object's
// name) is evaluated before any text is looked at, so none can change the
// text under the view; `scratch` holds a container that has to be made.
std::string_view engine::impl::containerview(const node& n, std::string& scratch) {
  frame& f = top();
  // For a chunk of a chunk the inner view becomes the container of the outer one, so char 1 of
  // word 2 of x narrows the same text twice without a copy.
  if (n.kind == nk::chunk) return chunkview(n, scratch);
  if (n.kind == nk::object) {
    objectid o = object(n);
    // The view points straight into the part's own text, so it must be used or copied before
    // anything changes that text.
    if (o.k == objectid::kind::button || o.k == objectid::kind::field) return textref(o);
  } else if ((n.kind == nk::variable || n.kind == nk::it) && n.slot >= 0) {
    std::size_t s = std::size_t(n.slot);
    if (f.assigned[s] || f.refs[s]) {
      const value& v = f.var(n.slot);
      // A number held as a number has no text to point at, so it goes on to be formatted into
      // scratch. So does a variable without a value, whose text is its own name.
      if (!v.isnumber()) return v.rawtext();
    }
  }
  scratch = text(n);
  return scratch;
}

std::string_view engine::impl::chunkview(const node& n, std::string& scratch) {
  long a = 0, b = 0;
  // The first two kids are the first and last chunk numbers and the third is the container. With
  // no first kid the chunk is named by an ordinal kept in ival; with no second one the range is a
  // single chunk.
  bool ordinal = !n.kids[0];
  if (!ordinal) {
    // The numbers are worked out before the container is viewed, since evaluating them can run a
    // script function that changes the text.
    a = integer(*n.kids[0]);
    b = n.kids[1] ? integer(*n.kids[1]) : a;
  }
  std::string_view t = containerview(*n.kids[2], scratch);
  if (ordinal) {
    long count = chunkcount(t, n.ctype, itemdelim);
    // -1 is the last chunk, -2 the middle and -3 a random one; other values are the number itself.
    // For the last item of "a,b,c" the count is 3, so a and b are 3 and the result is "c". The
    // middle of 4 chunks is 4 / 2 + 1 = 3, and of 5 also 3.
    a = n.ival == -1 ? count : n.ival == -2 ? count / 2 + 1 : n.ival == -3 ? h.random(count) : n.ival;
    b = a;
  }
  // A single chunk below 1 is empty, which also covers the last chunk of a text that has none. A
  // range that starts below 1 is left to chunkspan, while a range that runs backwards, such as 5
  // to 2, is empty.
  if ((a < 1 && !n.kids[1]) || b < a) return {};
  span sp = chunkspan(t, n.ctype, a, b, itemdelim);
  return t.substr(sp.begin, sp.end - sp.begin);
}

// ----- objects -----

objectid engine::impl::object(const node& n) {
  frame& f = top();
  switch (n.otype) {
    case objtype::me:
      return f.me;
    case objtype::target:
      return f.target;
    case objtype::stack:
      return stackobject(n);
    case objtype::card:
      // For cards and backgrounds the layer field is the index into the stack's list, counted from
      // 0. The last field, the part index, is -1 because no part is meant.
      return {objectid::kind::card, false, cardref(n), -1};
    case objtype::background:
      return backgroundobject(n);
    case objtype::button:
    case objtype::field:
    case objtype::part:
      return partobject(n);
    case objtype::hypercard:
    case objtype::home:
      unavailable(n.otype == objtype::home ? "the Home stack" : "HyperCard as an object");
    case objtype::window:
    case objtype::menu:
    case objtype::menuitem:
    case objtype::other:
    case objtype::none:
      break;
  }
  unavailable(n.name.empty() ? "this kind of object" : n.name);
}

// This stack, or Home (a stand-in); any other is not at hand.
objectid engine::impl::stackobject(const node& n) {
  if (n.by == bywhat::this_ || n.kids.empty() || !n.kids[0]) return {objectid::kind::stack, false, -1, -1};
  std::string name = text(*n.kids[0]);
  // Drops a path in front of the name, up to the last colon or slash: "Disk:Stacks:Art" becomes
  // "Art".
  std::string bare = name.substr(name.find_last_of(":/") == std::string::npos ? 0 : name.find_last_of(":/") + 1);
  // The .stak ending may be missing on either side, so "Art" finds a stack named "Art.stak" and
  // the other way round.
  if (same(bare, stackname) || same(bare + ".stak", stackname) || same(bare, stackname + ".stak"))
    return {objectid::kind::stack, false, -1, -1};
  // Home is told apart from this stack by homestack in the layer field, where this stack has -1.
  // The naming and property code tests for that mark before it looks at the open stack's data.
  if (same(bare, "home") || same(bare, "home.stak")) return {objectid::kind::stack, false, homestack, -1};
  unavailable("stack \"" + name + "\"");
}

objectid engine::impl::backgroundobject(const node& n) {
  const auto& bgs = e.stack_.backgrounds;
  if (bgs.empty()) fail("no such background");
  long count = long(bgs.size());
  int cur = bgindex(e.current_);
  // Takes a number as scripts count, from 1, and gives the index from 0. The range check here
  // guards the ordinals and numbers, which can come out below 1 or past the end.
  auto at = [&](long k) -> objectid {
    if (k < 1 || k > count) fail("no such background");
    return {objectid::kind::background, false, int(k - 1), -1};
  };
  switch (n.by) {
    case bywhat::none:
    case bywhat::this_:
      if (cur < 0) fail("the card has no background");
      return {objectid::kind::background, false, cur, -1};
    case bywhat::next:
      // Goes round at the end. With three backgrounds and cur at 2, (2 + 1) % 3 + 1 is 1, the
      // first.
      return at((cur + 1) % count + 1);
    case bywhat::prev:
      // Adding count first keeps the remainder from going negative: at cur 0 of three, (0 + 3 - 1)
      // % 3 + 1 is 3, the last.
      return at((cur + count - 1) % count + 1);
    case bywhat::ordinal:
      return at(n.ival == -1 ? count : n.ival == -2 ? count / 2 + 1 : n.ival == -3 ? h.random(count) : n.ival);
    case bywhat::id: {
      long i = e.stack_.findbackground(int(integer(*n.kids[0])));
      if (i < 0) fail("no such background");
      return {objectid::kind::background, false, int(i), -1};
    }
    case bywhat::number:
      return at(integer(*n.kids[0]));
    case bywhat::name:
    case bywhat::expr: {
      value v = eval(*n.kids[0]);
      // A plain expression that looks like a number is a position, not a name. When the node asks
      // for a name outright, a numeric value is still matched as text.
      if (n.by == bywhat::expr && v.isnumeric()) return at(long(*v.arithmetic()));
      std::string name = v.text(fmt);
      // When several backgrounds share a name, the first in stack order is taken.
      for (std::size_t i = 0; i < bgs.size(); ++i)
        if (same(bgs[i].name, name)) return {objectid::kind::background, false, int(i), -1};
      fail("no such background: \"" + name + "\"");
    }
  }
  fail("no such background");
}

// A button, field or part. The layer: a button is a card button unless
// said, a field a background field unless said.
objectid engine::impl::partobject(const node& n) {
  bool bg = n.layer == 2 || (n.layer == 0 && n.otype == objtype::field);
  int cardi = e.current_;
  if (n.kids.size() > 1 && n.kids[1]) {
    const node& owner = *n.kids[1];
    // Naming a card changes which card is looked at, not the layer. A field with no layer said
    // therefore still comes from the background, that of the named card.
    if (owner.otype == objtype::card) cardi = cardref(owner);
    else if (owner.otype == objtype::background) {
      // The background named must be there; the parts looked in are still
      // those of the card's own background, not the named one's.
      object(owner);
      bg = true;
    }
  }
  objectid base{objectid::kind::button, bg, bg ? bgindex(cardi) : cardi, -1};
  if (base.layer < 0) fail("no such " + std::string(n.otype == objtype::button ? "button" : "field"));
  const auto& parts = layerof(base).parts;
  // Holds the indexes of the parts that fit the type asked for, because buttons and fields are
  // numbered separately. With parts button, field, button, the pool for buttons is 0 and 2, so
  // button 2 is the part at index 2. For the part type the pool takes in both.
  std::vector<int> pool;
  for (int i = 0; i < int(parts.size()); ++i) {
    bool isbutton = parts[std::size_t(i)].type == hcstack::parttype::button;
    if (n.otype == objtype::part || (n.otype == objtype::button) == isbutton) pool.push_back(i);
  }
  std::string what = std::string(bg ? "background " : "card ") +
                     (n.otype == objtype::button ? "button" : n.otype == objtype::field ? "field" : "part");
  // The kind comes from the part found, so a reference to a part becomes a proper button or field.
  // The part index kept is its place in the layer's whole list, not its number in the pool.
  auto done = [&](int i) {
    objectid o = base;
    o.k = parts[std::size_t(i)].type == hcstack::parttype::button ? objectid::kind::button : objectid::kind::field;
    o.part = i;
    return o;
  };
  auto at = [&](long k) -> objectid {
    // An empty pool fails here for ordinals too: last asks for 0 and middle for 1, and both are
    // out of range.
    if (k < 1 || k > long(pool.size())) fail("no such " + what + " " + std::to_string(k));
    return done(pool[std::size_t(k - 1)]);
  };
  switch (n.by) {
    case bywhat::ordinal:
      return at(n.ival == -1 ? long(pool.size())
                : n.ival == -2 ? long(pool.size()) / 2 + 1
                : n.ival == -3 ? h.random(long(pool.size()))
                               : n.ival);
    case bywhat::id: {
      long id = integer(*n.kids[0]);
      // The search stays in the pool, so the id of a field isn't found when a button is asked for.
      for (int i : pool)
        if (parts[std::size_t(i)].id == id) return done(i);
      fail("no such " + what + ": id " + std::to_string(id));
    }
    case bywhat::number:
      return at(integer(*n.kids[0]));
    case bywhat::name:
    case bywhat::expr: {
      value v = eval(*n.kids[0]);
      if (n.by == bywhat::expr && v.isnumeric()) return at(long(*v.arithmetic()));
      std::string name = v.text(fmt);
      for (int i : pool)
        if (same(parts[std::size_t(i)].name, name)) return done(i);
      fail("no such " + what + ": \"" + name + "\"");
    }
    default:
      fail("no such " + what);
  }
}

std::string engine::impl::objectname(objectid o, int adjective) {
  // adjective: 0 plain, 1 short, 2 long, 3 abbreviated
  std::string kind, name;
  int id = 0;
  switch (o.k) {
    case objectid::kind::stack:
      if (o.layer == homestack) return adjective == 1 ? "Home" : "stack \"Home\"";
      if (adjective == 1) return stackname;
      return "stack \"" + stackname + "\"";
    case objectid::kind::background: {
      const auto& b = e.stack_.backgrounds[std::size_t(o.layer)];
      kind = "bkgnd";
      name = b.name;
      id = b.id;
      break;
    }
    case objectid::kind::card: {
      const auto& c = e.stack_.cards[std::size_t(o.layer)];
      kind = "card";
      name = c.name;
      id = c.id;
      break;
    }
    case objectid::kind::button:
    case objectid::kind::field: {
      const auto& pt = partof(o);
      kind = std::string(o.bg ? "bkgnd " : "card ") + (o.k == objectid::kind::button ? "button" : "field");
      name = pt.name;
      id = pt.id;
      break;
    }
    case objectid::kind::none:
      return "";
  }
  std::string s;
  // An object without a name is called by its id, in the short form as well, so the result is not
  // left empty.
  if (name.empty()) {
    s = kind + " id " + std::to_string(id);
    if (adjective == 1) return s;
  } else {
    if (adjective == 1) return name;
    s = kind + " \"" + name + "\"";
  }
  // The long form adds the owners by recursion, up to the stack, as in: card button "OK" of card
  // "Intro" of stack "Demo". Stack names have already been returned above.
  if (adjective == 2 && o.k != objectid::kind::stack) {
    if (o.k == objectid::kind::button || o.k == objectid::kind::field) {
      // For a background part o.layer is a background index, so the other branch names the current
      // card as owner instead of using it as a card index.
      if (!o.bg) s += " of " + objectname({objectid::kind::card, false, o.layer, -1}, 2);
      else s += " of " + objectname({objectid::kind::card, false, e.current_, -1}, 2);
    } else {
      s += " of stack \"" + stackname + "\"";
    }
  }
  return s;
}

value engine::impl::objectproperty(objectid o, const std::string& p, int adjective) {
  std::string k = key(o) + "." + p;
  // What a script set and setobjectproperty kept comes before the built-in answers, so once kept
  // it hides the value stored in the stack. This is how a set of a flag that isn't settable reads
  // back.
  auto kept = props.find(k);
  if (kept != props.end()) return kept->second;
  // With no adjective the name property asks for the abbreviated form, such as: card "Intro".
  // objectname words that the same as its plain form.
  if (p == "name") return value(objectname(o, adjective == 0 ? 3 : adjective));
  if (p == "script") {
    const std::string* t = scripttext(o);
    return value(t ? *t : "");
  }
  // Home has no data behind it, so it must be caught before stackproperty, which would answer from
  // the open stack's header.
  if (o.k == objectid::kind::stack && o.layer == homestack) {
    if (p == "cantmodify" || p == "cantdelete" || p == "cantpeek" || p == "cantabort") return value("false");
    unavailable("the " + p + " of the Home stack");
  }
  if (o.k == objectid::kind::stack) return stackproperty(p);
  if (o.k == objectid::kind::card || o.k == objectid::kind::background) return layerproperty(o, p, adjective);
  if (o.k == objectid::kind::none) fail("no such object");
  return partproperty(o, p);
}

value engine::impl::stackproperty(const std::string& p) {
  if (p == "id") return value("WILD");
  if (p == "freesize") return value(double(e.stack_.head.free_size));
  if (p == "size") return value(double(e.stack_.head.data_size));
  if (p == "cantmodify") return value(boolword(e.stack_.head.cant_modify));
  if (p == "cantdelete") return value(boolword(e.stack_.head.cant_delete));
  if (p == "cantpeek") return value(boolword(e.stack_.head.cant_peek));
  if (p == "cantabort") return value(boolword(e.stack_.head.cant_abort));
  if (p == "version") return value(e.stack_.head.created_by.str());
  if (p == "number") return value(1.0);
  unavailable("the " + p + " of a stack");
}

// A card's or a background's.
value engine::impl::layerproperty(objectid o, const std::string& p, int adjective) {
  // Cards and backgrounds share the fields of hcstack::layer. The cast gives both sides of the
  // choice that one type, so the result is a reference to the stored object.
  const hcstack::layer& l = o.k == objectid::kind::card ? (const hcstack::layer&)e.stack_.cards[std::size_t(o.layer)]
                                                        : e.stack_.backgrounds[std::size_t(o.layer)];
  if (p == "id") {
    // Plain and short ids are bare numbers; the long and abbreviated ones carry the kind, as in
    // "card id 3000".
    if (adjective == 0 || adjective == 1) return value(double(l.id));
    return value(std::string(o.k == objectid::kind::card ? "card" : "bkgnd") + " id " + std::to_string(l.id));
  }
  if (p == "number") return value(double(o.layer + 1));
  if (p == "marked" && o.k == objectid::kind::card) return value(boolword(e.stack_.cards[std::size_t(o.layer)].marked));
  if (p == "cantdelete") return value(boolword(l.cant_delete));
  if (p == "dontsearch") return value(boolword(l.dont_search));
  // The file keeps the opposite flag, hide_picture, so the value is turned round.
  if (p == "showpict") return value(boolword(!l.hide_picture));
  if (p == "rect" || p == "rectangle")
    return value("0,0," + std::to_string(e.stack_.head.card_width) + "," + std::to_string(e.stack_.head.card_height));
  if (p == "width") return value(double(e.stack_.head.card_width));
  if (p == "height") return value(double(e.stack_.head.card_height));
  if (p == "owner" && o.k == objectid::kind::card) return value(objectname(bgobj(o.layer), adjective));
  unavailable("the " + p + " of a " + (o.k == objectid::kind::card ? "card" : "background"));
}

// A button's or a field's.
value engine::impl::partproperty(objectid o, const std::string& p) {
  const hcstack::part& pt = partof(o);
  const auto& r = pt.r;
  if (p == "id") return value(double(pt.id));
  if (p == "number") {
    // Counts the parts of the same type up to and including this one, which gives the number
    // partobject accepts. In a layer of button, field, button, the last part has number 2.
    long k = 0;
    for (int i = 0; i <= o.part; ++i)
      if (layerof(o).parts[std::size_t(i)].type == pt.type) ++k;
    return value(double(k));
  }
  for (const auto& f : partflags)
    if (p == f.name) return value(boolword(pt.*f.member));
  if (p == "icon") return value(double(pt.icon));
  if (p == "style") return value(hcstack::stylename(pt.style));
  if (p == "textfont") return value(pt.text_font_name);
  if (p == "textsize") return value(double(pt.text_size));
  if (p == "textheight") return value(double(pt.line_height));
  if (p == "textalign") return value(hcstack::alignname(pt.text_align));
  if (p == "textstyle") {
    // Several styles are joined by commas, as in "bold,italic", and no style at all reads as
    // "plain".
    auto names = hcstack::stylenames(pt.text_style);
    std::string s;
    for (auto& nm : names) s += (s.empty() ? "" : ",") + nm;
    return value(s.empty() ? "plain" : s);
  }
  if (p == "rect" || p == "rectangle") return value(recttext(r));
  if (p == "loc" || p == "location")
    return value(std::to_string((r.left + r.right) / 2) + "," + std::to_string((r.top + r.bottom) / 2));
  if (p == "left") return value(double(r.left));
  if (p == "top") return value(double(r.top));
  if (p == "right") return value(double(r.right));
  if (p == "bottom") return value(double(r.bottom));
  if (p == "width") return value(double(r.right - r.left));
  if (p == "height") return value(double(r.bottom - r.top));
  if (p == "text" || p == "contents") return value(textref(o));
  if (p == "family") return value(double(pt.family));
  unavailable("the " + p + " of a " + std::string(o.k == objectid::kind::button ? "button" : "field"));
}

void engine::impl::setobjectproperty(objectid o, const std::string& p, const value& v) {
  std::string t = v.text(fmt);
  if (p == "script") return setscript(o, t);
  // A part takes what it can hold itself; when it answers false, the value goes on to props below.
  // Reading looks there first, so a property that gains a field of its own must be handled before
  // that last step.
  if ((o.k == objectid::kind::button || o.k == objectid::kind::field) && setpartproperty(o, p, v, t)) return;
  if (o.k == objectid::kind::card && p == "marked") {
    setflag(e.stack_.cards[std::size_t(o.layer)].marked, p, v, t);
    return;
  }
  if (o.k == objectid::kind::card && p == "name") {
    e.stack_.cards[std::size_t(o.layer)].name = t;
    return;
  }
  // Any other property keeps what it was set to.
  props[key(o) + "." + p] = v;
}

void engine::impl::setflag(bool& b, const std::string& p, const value& v, const std::string& t) {
  // The flag is changed only after the value has been understood, so a bad value leaves it as it
  // was. The text t serves just the error message.
  auto l = logical(v, fmt);
  if (!l) fail("expected true or false for " + p + ", not \"" + t + "\"");
  b = *l;
}

void engine::impl::setscript(objectid o, const std::string& t) {
  e.events.push_back({"contained", "set the script of " + describe(o) + " (changed in this copy only)"});
  // scripttext gives a pointer to const text for readers; this is the place that writes through
  // it. A null pointer means there is no text to replace, and the compiled script is still dropped
  // below.
  std::string* s = const_cast<std::string*>(scripttext(o));
  if (s) *s = t;
  // A handler still running from the old script keeps it until the engine
  // ends; the next message compiles the new text.
  auto old = scripts.find(key(o));
  if (old != scripts.end()) {
    // Frames point at their script without owning it. If one still runs this script, ownership
    // moves to retired so that its statements stay in memory. The loop must stop there, since
    // old->second is empty after the move.
    for (const auto& f : frames)
      if (f->sc == old->second.get()) {
        retired.push_back(std::move(old->second));
        break;
      }
    scripts.erase(old);
  }
}

// A button's or field's property that the part holds: false when it is
// none of those (kept as set, like any other).
bool engine::impl::setpartproperty(objectid o, const std::string& p, const value& v, const std::string& t) {
  hcstack::part& pt = partof(o);
  // A flag that isn't settable is passed over and matches nothing further down, so the caller gets
  // false and keeps the value in props.
  for (const auto& f : partflags)
    if (f.settable && p == f.name) {
      setflag(pt.*f.member, p, v, t);
      return true;
    }
  // Values that aren't numbers raise no error here: icon becomes 0 and textsize stays as it was.
  if (p == "name") pt.name = t;
  else if (p == "icon") pt.icon = int(v.arithmetic().value_or(0));
  else if (p == "textsize") pt.text_size = int(v.arithmetic().value_or(pt.text_size));
  else if (p == "textfont") pt.text_font_name = t;
  else if (p == "text" || p == "contents") textref(o) = t;
  else return setpartrect(pt.r, p, v, t);
  return true;
}

// rect, loc, left, top, right, bottom, width, height: false for any other.
bool engine::impl::setpartrect(hcstack::rect& r, const std::string& p, const value& v, const std::string& t) {
  long a, b, c, d;
  if (p == "rect" || p == "rectangle") {
    if (!readrect(t, a, b, c, d)) fail("expected a rectangle, not \"" + t + "\"");
    // The values go in as second, first, fourth, third because the braces follow the member order
    // of hcstack::rect, not that of the text.
    r = {int(b), int(a), int(d), int(c)};
    return true;
  }
  if (p == "loc" || p == "location") {
    if (!readpoint(t, a, b)) fail("expected a point, not \"" + t + "\"");
    // Moving to a new centre keeps the size. For 10,20,110,60 the width is 100 and the height 40,
    // so a loc of 100,100 gives 50,80,150,120.
    int w = r.right - r.left, hgt = r.bottom - r.top;
    r.left = int(a) - w / 2;
    r.top = int(b) - hgt / 2;
    r.right = r.left + w;
    r.bottom = r.top + hgt;
    return true;
  }
  if (p == "left" || p == "top" || p == "right" || p == "bottom") {
    auto n = v.arithmetic();
    if (!n) fail("expected a number for " + p + ", not \"" + t + "\"");
    int k = int(*n);
    int w = r.right - r.left, hgt = r.bottom - r.top;
    // Setting one side moves the whole part and keeps its size: for a part from 10 to 110, a left
    // of 30 gives 30 to 130.
    if (p == "left") r.left = k, r.right = k + w;
    if (p == "right") r.right = k, r.left = k - w;
    if (p == "top") r.top = k, r.bottom = k + hgt;
    if (p == "bottom") r.bottom = k, r.top = k - hgt;
    return true;
  }
  if (p == "width" || p == "height") {
    auto n = v.arithmetic();
    if (!n) fail("expected a number for " + p + ", not \"" + t + "\"");
    // Width and height keep the top left corner in place and move the right or bottom side.
    if (p == "width") r.right = r.left + int(*n);
    else r.bottom = r.top + int(*n);
    return true;
  }
  return false;
}

value engine::impl::property(const std::string& p, int adjective, const node* of) {
  if (of && of->kind == nk::object && of->otype == objtype::other && of->name == "family" &&
      p == "selectedbutton" && !of->kids.empty() && of->kids[0]) {
    // The hilited button of a family: card buttons first, then the
    // background's, named by number as HyperCard names it.
    long fam = integer(*of->kids[0]);
    for (int layer = 0; layer < 2; ++layer) {
      objectid base{objectid::kind::button, layer == 1, layer == 1 ? bgindex(e.current_) : e.current_, -1};
      // A card without a background has no second layer to search, and layerof must not be given a
      // negative index.
      if (base.layer < 0) continue;
      long k = 0;
      for (const auto& pt : layerof(base).parts) {
        if (pt.type != hcstack::parttype::button) continue;
        // Every button of the layer is counted, whatever its family, so the number in the result
        // can be used to refer to the button again.
        ++k;
        if (pt.family == fam && pt.hilite)
          return value(std::string(layer ? "bkgnd" : "card") + " button " + std::to_string(k));
      }
    }
    return value();
  }
  if (of) {
    if (of->kind == nk::object || of->kind == nk::me || of->kind == nk::target) {
      objectid o = of->kind == nk::me ? top().me : of->kind == nk::target ? top().target : object(*of);
      return objectproperty(o, p, adjective);
    }
    // the length of x and the like are functions on a value.
    node call;
    // builtinfunction expects the node of a call, so one is made up here with the property's name,
    // and the value before it becomes the single argument.
    call.kind = nk::call;
    call.name = p;
    std::vector<value> args{eval(*of)};
    return builtinfunction(p, call, args);
  }
  if (p == "numberformat") return value(fmt.text);
  if (p == "itemdelimiter") return value(std::string(1, itemdelim));
  // A value set by a script comes before the built-in function of the same name, which is tried
  // last. The adjective travels in ival so that the function can tell short from long.
  auto i = settings.find(p);
  if (i != settings.end()) return i->second;
  node call;
  call.kind = nk::call;
  call.name = p;
  call.ival = adjective;
  std::vector<value> args;
  return builtinfunction(p, call, args);
}

void engine::impl::setproperty(const std::string& p, const node* of, const value& v) {
  if (of) {
    objectid o = of->kind == nk::me ? top().me : of->kind == nk::target ? top().target : object(*of);
    setobjectproperty(o, p, v);
    return;
  }
  std::string t = v.text(fmt);
  if (p == "numberformat") {
    auto f = numberformat::parse(t);
    if (!f) fail("bad numberFormat \"" + t + "\"");
    fmt = *f;
    return;
  }
  if (p == "itemdelimiter") {
    // Just the first character counts, so "::" sets a colon. An empty text puts the comma back.
    itemdelim = t.empty() ? ',' : t[0];
    return;
  }
  settings[p] = v;
}

// ----- containers -----

std::string engine::impl::readcontainer(const node& n) { return text(n); }

void engine::impl::writecontainer(const node& n, putmode mode, const std::string& what) {
  if (what.size() > maxtext) fail("text too long (over 64 MB)");
  // Changes a text in place for the three modes. The size is checked before the text grows; into
  // needs no second check, as the new text alone was measured above.
  auto apply = [&](std::string& target) {
    if (mode != putmode::into && target.size() + what.size() > maxtext) fail("text too long (over 64 MB)");
    if (mode == putmode::into) target = what;
    else if (mode == putmode::before) target.insert(0, what);
    else target += what;
  };
  frame& f = top();
  switch (n.kind) {
    case nk::variable:
    case nk::it: {
      if (n.slot < 0) fail("can't put into " + n.name);
      std::size_t s = std::size_t(n.slot);
      // In a frame marked msgbox, a variable not yet bound is tied to the global of the same name,
      // so its value outlives the frame. This has to come before f.var, which then gives the
      // global.
      if (f.msgbox && !f.refs[s] && n.kind == nk::variable) f.refs[s] = &globals[f.h->slotnames[s]];
      value& v = f.var(n.slot);
      if (mode == putmode::into) {
        v = value(what);
      } else {
        // A variable without a value counts as empty here, not as its own name: putting "x" after
        // an unused foo gives "x", not "foox".
        std::string t = f.assigned[s] || f.refs[s] ? v.text(fmt) : std::string();
        apply(t);
        v = value(std::move(t));
      }
      // Without this mark, eval would go on taking the variable for a bare word and give its name.
      f.assigned[s] = 1;
      return;
    }
    case nk::object:
    case nk::me:
    case nk::target: {
      objectid o = n.kind == nk::me ? f.me : n.kind == nk::target ? f.target : object(n);
      if (o.k != objectid::kind::button && o.k != objectid::kind::field)
        fail("can't put into " + describe(o));
      apply(textref(o));
      return;
    }
    case nk::message:
      if (mode == putmode::into) msgbox = value(what);
      else {
        std::string t = msgbox.text(fmt);
        apply(t);
        msgbox = value(t);
      }
      // Each write to the message box is also logged, with the whole new content even when text
      // was only added.
      e.messages.push_back(msgbox.text(fmt));
      return;
    case nk::chunk: {
      // Read the container, change the chunk, write it back whole.
      std::string t = text(*n.kids[2]);
      long a, b;
      if (!n.kids[0]) {
        long count = chunkcount(t, n.ctype, itemdelim);
        // The last chunk of a text without any is taken as chunk 1, so there is a place to write
        // to. Reading and deleting leave it at 0.
        a = n.ival == -1 ? std::max(count, 1L) : n.ival == -2 ? count / 2 + 1 : n.ival == -3 ? h.random(count) : n.ival;
        b = a;
      } else {
        a = integer(*n.kids[0]);
        b = n.kids[1] ? integer(*n.kids[1]) : a;
      }
      if (a > 1000000 || b > 1000000) fail("chunk number too large: " + std::to_string(std::max(a, b)));
      putchunk(t, n.ctype, a, b, mode, what, itemdelim);
      // The mode is into at this level, since before or after has already been applied within t.
      // Going through writecontainer again also checks the length of the whole new text.
      writecontainer(*n.kids[2], putmode::into, t);
      return;
    }
    case nk::selection:
      return;
    default:
      fail("can't put into this");
  }
}

void engine::impl::deletecontainer(const node& n) {
  // Only a chunk can be deleted; an object gets its own message because deleting one is a valid
  // command that the engine doesn't carry out.
  if (n.kind != nk::chunk) {
    if (n.kind == nk::object) unavailable("delete of an object");
    fail("can't delete this");
  }
  std::string t = text(*n.kids[2]);
  long a, b;
  if (!n.kids[0]) {
    long count = chunkcount(t, n.ctype, itemdelim);
    a = n.ival == -1 ? count : n.ival == -2 ? count / 2 + 1 : n.ival == -3 ? h.random(count) : n.ival;
    b = a;
  } else {
    a = integer(*n.kids[0]);
    b = n.kids[1] ? integer(*n.kids[1]) : a;
  }
  deletechunk(t, n.ctype, a, b, itemdelim);
  // Writes the shortened text back the way a put into the container would, so nested chunks,
  // variables, parts and the message box need no code of their own here.
  writecontainer(*n.kids[2], putmode::into, t);
}

}  // namespace talk
