// Statements: control flow, the message path and the built-in commands.
#include "talk/engineimpl.h"

namespace talk {

namespace {
const std::string itname = "it";
}

bool engine::impl::loopnext(cursor& c) {
  const stmt& s = *c.loop;
  frame& f = top();
  switch (s.rk) {
    case repeatkind::forever:
      return true;
    case repeatkind::count:
      c.counter += 1;
      return c.counter <= c.limit;
    case repeatkind::while_:
      return truth(*s.args[0]);
    case repeatkind::until:
      return !truth(*s.args[0]);
    case repeatkind::with:
      c.counter += s.down ? -1 : 1;
      if (s.down ? c.counter < c.limit : c.counter > c.limit) return false;
      f.var(s.slot) = value(c.counter);
      f.assigned[std::size_t(s.slot)] = 1;
      return true;
  }
  return false;
}

void engine::impl::endframe(const value& ret, bool isreturn) {
  std::unique_ptr<frame> f = std::move(frames.back());
  frames.pop_back();
  if (f->h->function) {
    returned = ret;
  } else if (isreturn) {
    result = ret;
  }
}

void engine::impl::passmessage() {
  frame& f = top();
  std::string msg = f.message;
  bool function = f.h->function;
  std::vector<value> params = f.params;
  std::vector<objectid> path = f.path;
  std::size_t pos = f.pathpos + 1;
  objectid target = f.target;
  bool nested = f.nested;
  frames.pop_back();
  if (dispatch(msg, function, params, path, pos, target, nested)) return;
  // Nobody else takes it: HyperCard's own behaviour.
  if (function) {
    node none;
    returned = builtinfunction(msg, none, params);
    return;
  }
  if (systemmessage(msg)) {
    keytaken(msg, params);
    return;
  }
  stmt s;
  s.name = msg;
  builtin(msg, s, params);
}

void engine::impl::exec(const stmt& s) {
  frame& f = top();
  switch (s.kind) {
    case sk::command:
      command(s);
      return;
    case sk::put:
      execput(s);
      return;
    case sk::get:
      execget(s, f);
      return;
    case sk::set: {
      value v = eval(*s.args[0]);
      setproperty(s.name, s.dest.get(), v);
      return;
    }
    case sk::global:
      execglobal(s, f);
      return;
    case sk::if_: {
      bool c = truth(*s.args[0]);
      const std::vector<stmt>& b = c ? s.body : s.orelse;
      if (!b.empty()) f.cur.push_back({&b, 0, nullptr, 0, 0});
      return;
    }
    case sk::repeat:
      execrepeat(s, f);
      return;
    case sk::exitrepeat:
    case sk::nextrepeat:
      execloopexit(s, f);
      return;
    case sk::exithandler:
      endframe(value(), false);
      return;
    case sk::exittohc:
      throw failure{"", "", true};
    case sk::pass:
      passmessage();
      return;
    case sk::return_: {
      value v = s.args.empty() ? value() : eval(*s.args[0]);
      endframe(v, true);
      return;
    }
    case sk::do_:
      execdo(s, f);
      return;
    case sk::send:
      execsend(s);
      return;
    case sk::go:
      go(s);
      return;
    case sk::addsub:
      execarith(s, f);
      return;
    case sk::del:
      deletecontainer(*s.dest);
      return;
    case sk::unparsed:
      fail("can't understand \"" + s.text + "\"");
    case sk::builtin: {
      std::vector<value> args;
      builtin(s.name, s, args);
      return;
    }
  }
}

// put into a container, or into the message box when none is named.
void engine::impl::execput(const stmt& s) {
  value v = eval(*s.args[0]);
  if (!s.dest) {
    msgbox = v;
    e.messages.push_back(v.text(fmt));
    return;
  }
  writecontainer(*s.dest, s.mode, v.text(fmt));
}

void engine::impl::execget(const stmt& s, frame& f) {
  value v = eval(*s.args[0]);
  for (std::size_t i = 0; i < f.h->slotnames.size(); ++i)
    if (f.h->slotnames[i] == itname) f.var(int(i)) = v, f.assigned[i] = 1;
}

// global: the handler's slots of those names are the globals from here on.
void engine::impl::execglobal(const stmt& s, frame& f) {
  for (std::size_t i = 0; i < s.slots.size(); ++i) {
    std::size_t slot = std::size_t(s.slots[i]);
    if (slot < f.refs.size()) {
      f.refs[slot] = &globals[s.names[i]];
      f.assigned[slot] = 1;
    }
  }
}

// A repeat starts: its limits are taken once, and its body runs when the
// first round is due.
void engine::impl::execrepeat(const stmt& s, frame& f) {
  cursor c{&s.body, 0, &s, 0, 0};
  switch (s.rk) {
    case repeatkind::forever:
      break;
    case repeatkind::count:
      c.limit = number(*s.args[0]);
      c.counter = 1;
      if (c.counter > c.limit) return;
      break;
    case repeatkind::while_:
      if (!truth(*s.args[0])) return;
      break;
    case repeatkind::until:
      if (truth(*s.args[0])) return;
      break;
    case repeatkind::with: {
      double from = number(*s.args[0]);
      c.limit = number(*s.args[1]);
      c.counter = from;
      if (s.down ? from < c.limit : from > c.limit) return;
      f.var(s.slot) = value(from);
      f.assigned[std::size_t(s.slot)] = 1;
      break;
    }
  }
  f.cur.push_back(c);
}

// exit repeat and next repeat: out of the innermost loop, or to its next round.
void engine::impl::execloopexit(const stmt& s, frame& f) {
  while (!f.cur.empty() && !f.cur.back().loop) f.cur.pop_back();
  if (f.cur.empty()) fail(s.kind == sk::exitrepeat ? "exit repeat outside a repeat" : "next repeat outside a repeat");
  if (s.kind == sk::exitrepeat)
    f.cur.pop_back();
  else
    f.cur.back().pc = f.cur.back().block->size();
}

// do: the text compiled and run in a frame that sees the caller's variables.
void engine::impl::execdo(const stmt& s, frame& f) {
  std::string t = text(*s.args[0]);
  auto sc = std::make_unique<script>();
  compilestatements(t, *sc);
  if (sc->handlers.empty()) fail("can't understand \"" + t + "\"");
  const handler* hd = &sc->handlers.front();
  frame& caller = f;
  pushframe(hd, sc.get(), caller.me, caller.target, "", {}, caller.path, caller.pathpos, false);
  frame& d = top();
  alias(caller, d);
  d.owned = std::move(sc);
}

void engine::impl::execsend(const stmt& s) {
  std::string t = text(*s.args[0]);
  if (s.dest && s.dest->kind == nk::object && s.dest->otype == objtype::hypercard) {
    e.events.push_back({"contained", "send \"" + t + "\" to HyperCard"});
    return;
  }
  objectid to = s.dest ? object(*s.dest) : objectid{objectid::kind::card, false, e.current_, -1};
  sendmsg(t, to);
}

// add, subtract, multiply, divide.
void engine::impl::execarith(const stmt& s, frame& f) {
  double n = number(*s.args[0]);
  auto op = [&](double x) {
    if (s.name == "add") return x + n;
    if (s.name == "subtract") return x - n;
    if (s.name == "multiply") return x * n;
    return x / n;
  };
  if ((s.dest->kind == nk::variable || s.dest->kind == nk::it) && s.dest->slot >= 0) {
    // A variable keeps the number as a number: no text in between. One
    // not yet given a value counts as empty, that is 0.
    std::size_t slot = std::size_t(s.dest->slot);
    if (f.msgbox && !f.refs[slot]) f.refs[slot] = &globals[f.h->slotnames[slot]];
    value& v = f.var(s.dest->slot);
    bool fresh = !f.assigned[slot] && !f.refs[slot];
    auto x = fresh ? std::optional<double>(0.0) : v.arithmetic();
    if (!x) fail("expected a number in " + s.dest->name + ", not \"" + v.text(fmt) + "\"");
    v = value(op(*x));
    f.assigned[slot] = 1;
    return;
  }
  // A variable not yet given a value counts as empty, that is 0.
  bool fresh = (s.dest->kind == nk::variable || s.dest->kind == nk::it) && s.dest->slot >= 0 &&
               !f.assigned[std::size_t(s.dest->slot)] && !f.refs[std::size_t(s.dest->slot)];
  std::string old = fresh ? std::string() : readcontainer(*s.dest);
  auto x = value(old).arithmetic();
  if (!x) fail("expected a number in the container, not \"" + old + "\"");
  writecontainer(*s.dest, putmode::into, numbertext(op(*x), fmt));
}

// A message sent by a statement: to the object that holds the handler
// first, along the path; then HyperCard's own command of that name.
void engine::impl::command(const stmt& s) {
  std::vector<value> args;
  args.reserve(s.args.size());
  for (auto& a : s.args) args.push_back(eval(*a));
  frame& f = top();
  std::vector<objectid> path = pathfrom(f.me);
  if (dispatch(s.name, false, args, std::move(path), 0, f.me, false)) return;
  builtin(s.name, s, args);
}

void engine::impl::sendmsg(const std::string& t, objectid to) {
  auto sc = std::make_unique<script>();
  compilestatements(t, *sc);
  if (sc->handlers.empty() || sc->handlers.front().body.empty()) fail("can't understand \"" + t + "\"");
  const handler* hd = &sc->handlers.front();
  frame& caller = top();
  pushframe(hd, sc.get(), to, to, "", {}, pathfrom(to), 0, false);
  frame& d = top();
  // The message's arguments were evaluated by the sender in HyperCard;
  // here they see the sender's variables of the same name.
  alias(caller, d);
  d.owned = std::move(sc);
}

void engine::impl::runnested(std::size_t depth) {
  while (frames.size() > depth) {
    if (++e.steps_ - e.runstart_ > e.maxsteps)
      fail("stopped after " + std::to_string(e.maxsteps) + " statements inside a function call (an endless loop?)");
    stepone();
    if (e.state_ == runstate::blocked) {
      // A function called from an expression cannot stop half-way: its
      // dialog takes the default and its wait passes at once.
      e.events.push_back({"dialog", e.block_.prompt});
      blockinfo b = e.block_;
      e.state_ = runstate::running;
      if (b.k == blockinfo::kind::answer || b.k == blockinfo::kind::ask) {
        e.block_ = b;
        e.state_ = runstate::blocked;
        e.resume(b.k == blockinfo::kind::ask ? std::optional<std::string>(b.deflt) : std::nullopt);
      }
      e.block_ = {};
    }
  }
}

}  // namespace talk
