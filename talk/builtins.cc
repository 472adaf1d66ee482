// HyperCard's own commands: what a message does when no handler took it.
#include "talk/engineimpl.h"

#include <iterator>

namespace talk {

namespace {

// The comparison is exact, so the lower-case words callers ask for match only words stored in
// lower case.
bool has(const std::vector<std::string>& words, const char* w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

// Puts one space between words and none in front: `wipe` and `left` give `wipe left`, and an empty
// list gives empty text.
std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (auto& w : words) s += (s.empty() ? "" : " ") + w;
  return s;
}

}  // namespace

// A move: closeCard (and closeBackground when the background changes) go
// to the card being left while it is still the current one; the move itself
// waits under them in a frame of its own, then openBackground and openCard
// go to the new card.
void engine::impl::movetocard(int index, bool record) {
  // An index outside the stack is dropped without an error; cardref is where a missing card is
  // reported.
  if (index < 0 || index >= int(e.stack_.cards.size())) return;
  int from = e.current_;
  // Any text other than false counts as locked.
  bool lock = !same(settings["lockmessages"].text(fmt), "false");
  // With no close messages to send, nothing has to run first, so the move needs no waiting frame.
  if (lock || index == from) {
    arrive(index, from, record);
    return;
  }
  pushframe(&movehandler, nullptr, e.card(), e.card(), "", {}, {}, 0, false);
  // These two fields carry the move across the close handlers; the `(arrive)` branch of builtin
  // reads them back from the top frame.
  top().moveto = index;
  top().record = record;
  objectid left = e.card();
  // Frames pushed later run earlier, so sending closebackground first makes closecard run before
  // it.
  if (bgindex(from) != bgindex(index)) dispatch("closebackground", false, {}, pathfrom(left), 0, left, false);
  dispatch("closecard", false, {}, pathfrom(left), 0, left, false);
}

void engine::impl::arrive(int index, int from, bool record) {
  // Checked again because the index may have waited in a frame since movetocard looked at it.
  if (index < 0 || index >= int(e.stack_.cards.size())) return;
  // What is recorded is the card being left, so that `go back` can return to it. Beyond 100
  // entries the oldest is dropped.
  if (record && index != from) history.push_back(from);
  if (history.size() > 100) history.erase(history.begin());
  bool lock = !same(settings["lockmessages"].text(fmt), "false");
  int frombg = bgindex(from), tobg = bgindex(index);
  e.current_ = index;
  e.events.push_back({"go", "card id " + std::to_string(e.stack_.cards[std::size_t(index)].id)});
  // Taken and cleared here, so an effect set by `visual` plays on one move and not on the next
  // ones.
  if (!pendingeffect.empty()) {
    std::string eff = pendingeffect;
    pendingeffect.clear();
    e.events.push_back({"effect", eff});
    blockinfo b;
    b.k = blockinfo::kind::effect;
    b.prompt = eff;
    block(b);
  }
  // A move to the current card still logs its event and plays its effect, but sends no open
  // messages.
  if (lock || index == from) return;
  // Pushed last first: openBackground runs before openCard.
  dispatch("opencard", false, {}, pathfrom(e.card()), 0, e.card(), false);
  if (frombg != tobg) dispatch("openbackground", false, {}, pathfrom(e.card()), 0, e.card(), false);
}

// Turns a card reference into a 0-based index in the stack. It first gathers a pool of the cards
// that pass the background and marked filters; positions, names, next and previous are then looked
// up in that pool. Failure is reported through fail, which go turns into a result text.
int engine::impl::cardref(const node& n) {
  const auto& cards = e.stack_.cards;
  long count = long(cards.size());
  // Cards of one background when "of bkgnd ..." is given.
  std::vector<int> pool;
  // -1 means no background was named, so each card passes this filter.
  int bgfilter = -1;
  if (n.kids.size() > 1 && n.kids[1] && n.kids[1]->otype == objtype::background) {
    objectid b = object(*n.kids[1]);
    bgfilter = b.layer;
  }
  // The pool holds stack indexes in stack order, so a position in it can differ from the card's
  // position in the stack.
  for (int i = 0; i < int(count); ++i)
    if ((bgfilter < 0 || bgindex(i) == bgfilter) && (!n.marked || cards[std::size_t(i)].marked)) pool.push_back(i);
  auto atpos = [&](long k) -> int {  // 1-based within the pool
    if (k < 1 || k > long(pool.size())) fail("no such card");
    return pool[std::size_t(k - 1)];
  };
  auto relative = [&](int dir) -> int {
    if (pool.empty()) fail("no such card");
    int cur = e.current_;
    // The next card of the pool after the current one, round the stack.
    for (int step = 1; step <= int(count); ++step) {
      // The remainder of a negative number is negative, hence the added count. With 5 cards, from
      // card 0 going back, -1 becomes 4. The last step lands on the current card itself, so a pool
      // of just that card still gives an answer.
      int i = ((cur + dir * step) % int(count) + int(count)) % int(count);
      if (std::find(pool.begin(), pool.end(), i) != pool.end()) return i;
    }
    return cur;
  };
  switch (n.by) {
    case bywhat::this_:
    case bywhat::none:
      // With a filter, a plain reference means the first card of the pool, not the current card.
      if (n.marked || bgfilter >= 0) return atpos(1);
      return e.current_;
    case bywhat::next:
      return relative(1);
    case bywhat::prev:
      return relative(-1);
    case bywhat::ordinal: {
      long k = n.ival;
      // Negative ordinals stand for last, middle and a random pick. For a pool of 5, -1 gives 5
      // and -2 gives 5 / 2 + 1 = 3; for a pool of 4, -2 also gives 3.
      if (k == -1) k = long(pool.size());
      else if (k == -2) k = long(pool.size()) / 2 + 1;
      else if (k == -3) k = h.random(long(pool.size()));
      return atpos(k);
    }
    case bywhat::id: {
      long id = integer(*n.kids[0]);
      // Ids are looked up in the whole stack; the background and marked filters do not apply.
      long i = e.stack_.findcard(int(id));
      if (i < 0) fail("no such card: id " + std::to_string(id));
      return int(i);
    }
    case bywhat::number:
      return atpos(integer(*n.kids[0]));
    case bywhat::name:
    case bywhat::expr: {
      value v = eval(*n.kids[0]);
      // A numeric expression is a position in the pool, with any fraction dropped; other values
      // are names. A reference already parsed as a name skips this test, so it is looked up as a
      // name even if it looks like a number.
      if (n.by == bywhat::expr && v.isnumeric()) return atpos(long(*v.arithmetic()));
      std::string name = v.text(fmt);
      for (int i : pool)
        if (same(cards[std::size_t(i)].name, name)) return i;
      fail("no such card: \"" + name + "\"");
    }
  }
  fail("no such card");
}

void engine::impl::go(const stmt& s) {
  // Cleared first, so a result left by an earlier command is not taken for a failure of this one.
  result = value();
  const std::string& w = s.name;
  if (w == "back" || w == "recent") {
    // With no card to go back to, the command does nothing and the result stays empty.
    if (history.empty()) return;
    int to = history.back();
    history.pop_back();
    movetocard(to, false);  // going back is not a step to go back to
    return;
  }
  if (w == "forth") return;
  if (w == "home" || w == "help") {
    // Records which stack was asked for, then leaves by the throw before any card changes.
    e.leftstack_ = w == "home" ? "Home" : "Help";
    e.events.push_back({"contained", "go " + w + ": the stack " + e.leftstack_ + " is not at hand"});
    throw failure{"", "", true};
  }
  if (!s.dest) return;
  const node& d = *s.dest;
  // go [to] stack X, or card ... of stack X
  const node* stackref = nullptr;
  if (d.otype == objtype::stack) stackref = &d;
  else if (d.kids.size() > 1 && d.kids[1] && d.kids[1]->otype == objtype::stack) stackref = d.kids[1].get();
  if (stackref) {
    // A stack reference without a name means this stack.
    std::string name = stackref->kids.empty() || !stackref->kids[0] ? stackname : text(*stackref->kids[0]);
    if (stackref->by == bywhat::this_) name = stackname;
    std::string bare = name;
    // Keeps what follows the last separator, so `HD:Tools.stack` becomes `Tools.stack`, and strip
    // then makes it `Tools`.
    std::size_t colon = bare.find_last_of(":/");
    if (colon != std::string::npos) bare = bare.substr(colon + 1);
    std::string mine = stackname;
    auto strip = [](std::string& t) {
      for (const char* ext : {".stak", ".stack"})
        if (t.size() > std::string(ext).size() && same(t.substr(t.size() - std::string(ext).size()), ext))
          t.resize(t.size() - std::string(ext).size());
    };
    strip(bare);
    strip(mine);
    // Both names have lost their extension, and the asked one its path, so `HD:Mine` is this stack
    // when it is called `Mine.stak`. The event keeps the name as the script gave it.
    if (!same(bare, mine)) {
      e.leftstack_ = name;
      e.events.push_back({"contained", "go to stack \"" + name + "\": not at hand"});
      throw failure{"", "", true};
    }
    // A stack alone means its first card. A card of this same stack falls through to the card
    // lookup below.
    if (d.otype == objtype::stack) {
      movetocard(0);
      return;
    }
  }
  if (d.otype == objtype::background) {
    // Goes to the first card, in stack order, that uses this background.
    objectid b = object(d);
    for (int i = 0; i < int(e.stack_.cards.size()); ++i)
      if (bgindex(i) == b.layer) {
        movetocard(i);
        return;
      }
    result = value("No such card.");
    return;
  }
  try {
    int to = cardref(d);
    movetocard(to);
  } catch (const failure& f) {
    // Something the engine does not support must not look like a missing card, so that failure is
    // passed on.
    if (!f.unavailable.empty()) throw;
    // A failed go is not an error: it leaves the result set.
    result = value("No such card.");
  }
}

// What `sort` compares: numbers, dates and times (a key that is neither
// sorts first), or text; and in which direction.
struct sortorder {
  host& h;
  // numeric is tested before dates, so it wins if both are set.
  bool numeric, dates, desc;

  double key(const std::string& t) const {
    if (numeric) return tonumber(t).value_or(-1e300);
    auto d = parsedate(t, h.seconds());
    return d ? toseconds(*d) : -1e300;
  }
  int compare(const std::string& a, const std::string& b) const {
    if (numeric || dates) {
      double x = key(a), y = key(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    return comparetext(a, b);
  }
  // Equal keys give false in both directions, which lets the stable sorts below keep their old
  // order. In a descending sort the unreadable keys come last, since the comparison is merely
  // turned round.
  bool before(const std::string& a, const std::string& b) const {
    int c = compare(a, b);
    return desc ? c > 0 : c < 0;
  }
};

// A missing argument reads as empty text, so callers cannot tell it from one given as empty.
std::string engine::impl::argtext(const std::vector<value>& args, std::size_t i) {
  return i < args.size() ? args[i].text(fmt) : std::string();
}

// Runs one built-in command: evaluates its arguments if the caller has not, finds the command in
// the table and calls its method with the name, since several commands share a method.
void engine::impl::builtin(const std::string& name, const stmt& s, std::vector<value>& args) {
  if (name == "(arrive)") {
    frame& f = top();
    // The current card is read now, not when the move began, so if a close handler moved
    // elsewhere, that card is the one being left.
    arrive(f.moveto, e.current_, f.record);
    return;
  }
  // Arguments already evaluated are used as they stand. `sort by` is left out because its
  // expression must be evaluated by sortcards with each card current in turn.
  if (args.empty() && s.kind == sk::builtin && !(name == "sort" && !s.dest))  // sort by: once per card
    for (auto& a : s.args)
      if (a) args.push_back(eval(*a));
  using command = void (impl::*)(const std::string&, const stmt&, std::vector<value>&);
  // HyperCard's own commands by name, in order for the search.
  static constexpr std::pair<std::string_view, command> commands[] = {
      {"answer", &impl::dodialog},      {"arrowkey", &impl::doquiet},   {"ask", &impl::dodialog},
      {"beep", &impl::dobeep},          {"choose", &impl::doquiet},     {"click", &impl::doclick},
      {"close", &impl::doquiet},        {"convert", &impl::doconvert},  {"domenu", &impl::domenu},
      {"drag", &impl::doquiet},         {"enterinfield", &impl::doquiet}, {"enterkey", &impl::doquiet},
      {"find", &impl::dofind},          {"flash", &impl::dobeep},       {"help", &impl::doquiet},
      {"hide", &impl::doshow},          {"hide menubar", &impl::doquiet}, {"lock", &impl::dolock},
      {"open", &impl::dooutside},       {"play", &impl::doplay},        {"pop", &impl::dopop},
      {"print", &impl::dooutside},      {"push", &impl::dopush},        {"quit", &impl::doquit},
      {"reset", &impl::doquiet},        {"returninfield", &impl::doquiet}, {"returnkey", &impl::doquiet},
      {"save", &impl::dooutside},       {"select", &impl::doquiet},     {"show", &impl::doshow},
      {"show menubar", &impl::doquiet}, {"sort", &impl::dosort},        {"speak", &impl::dospeak},
      {"start", &impl::dousing},        {"stop", &impl::dousing},       {"tabkey", &impl::doquiet},
      {"type", &impl::doquiet},         {"unlock", &impl::dolock},      {"visual", &impl::dovisual},
      {"wait", &impl::dowait},          {"write", &impl::dooutside},
  };
  // lower_bound needs sorted names; an entry put in the wrong place stops the build instead of
  // being missed at run time.
  static_assert(std::is_sorted(std::begin(commands), std::end(commands),
                               [](const auto& a, const auto& b) { return a.first < b.first; }));
  auto c = std::lower_bound(std::begin(commands), std::end(commands), std::string_view(name),
                            [](const auto& a, std::string_view n) { return a.first < n; });
  // The search gives the first entry not below the name, which may be another command: `bell`
  // lands on `choose`. The call below relies on unavailable not returning, as c may be the end.
  if (c == std::end(commands) || c->first != name) unavailable(name);
  (this->*(c->second))(name, s, args);
}

void engine::impl::dobeep(const std::string& name, const stmt&, std::vector<value>& args) {
  // Without an argument the event carries a count of 1.
  e.events.push_back({name, argtext(args, 0).empty() ? "1" : argtext(args, 0)});
}

void engine::impl::dovisual(const std::string&, const stmt& s, std::vector<value>& args) {
  std::vector<std::string> eff;
  for (auto& x : s.words)
    if (x != "effect" && x != "visual") eff.push_back(x);
  // Nothing plays yet: arrive uses the effect at the next move, and a second `visual` before then
  // replaces this one.
  pendingeffect = joined(eff);
  if (pendingeffect.empty()) pendingeffect = argtext(args, 0);
}

void engine::impl::dowait(const std::string&, const stmt& s, std::vector<value>& args) {
  // words: for | until | while, then the unit
  const auto& w = s.words;
  if (has(w, "until") || has(w, "while")) {
    bool c = truth(*s.args[0]);
    // `until` waits while the condition is false, `while` as long as it is true. Stepping pc back
    // is what makes this statement run again after the tick.
    if (has(w, "until") ? !c : c) {
      // Not yet: wait a tick and test again.
      top().cur.back().pc--;
      blockinfo b;
      b.k = blockinfo::kind::wait;
      b.ticks = 1;
      block(b);
    }
    return;
  }
  // A missing or non-numeric time counts as 0.
  double n = args.empty() ? 0 : args[0].arithmetic().value_or(0);
  // The block is measured in ticks, 60 to the second, so `wait 2 seconds` gives 120, while a time
  // without a unit is taken as ticks.
  if (has(w, "seconds") || has(w, "second") || has(w, "secs") || has(w, "sec")) n *= 60;
  blockinfo b;
  b.k = blockinfo::kind::wait;
  b.ticks = n;
  block(b);
}

void engine::impl::doplay(const std::string&, const stmt& s, std::vector<value>& args) {
  const auto& w = s.words;
  // The word can arrive as a free word or as the first argument, depending on how it was written.
  if (has(w, "stop") || same(argtext(args, 0), "stop")) {
    settings["sound"] = "done";
    return;
  }
  e.events.push_back({"sound", argtext(args, 0)});
  blockinfo b;
  b.k = blockinfo::kind::sound;
  // The block's general fields are reused for sounds: prompt holds the sound's name, ticks the
  // tempo and deflt the notes.
  b.prompt = argtext(args, 0);
  // The tempo and the notes, given as expressions or as free words.
  std::size_t next = 1;
  // next moves on only when a tempo is taken, so the notes are args[1] without a tempo and args[2]
  // with one.
  if (has(w, "tempo") && next < args.size()) b.ticks = args[next++].arithmetic().value_or(0);
  if (has(w, "notes") && next < args.size()) {
    b.deflt = argtext(args, next);
  } else {
    std::vector<std::string> notes;
    for (const std::string& x : w)
      if (x != "tempo" && x != "notes") notes.push_back(x);
    b.deflt = joined(notes);
  }
  block(b);
}

// answer and ask.
void engine::impl::dodialog(const std::string& name, const stmt& s, std::vector<value>& args) {
  const auto& w = s.words;
  // The file forms are refused before any event is logged or block is set up.
  if (has(w, "file") || has(w, "folder") || has(w, "program")) unavailable(name + " file");
  blockinfo b;
  b.k = name == "answer" ? blockinfo::kind::answer : blockinfo::kind::ask;
  b.prompt = argtext(args, 0);
  if (name == "answer") {
    // Arguments after the prompt are the buttons; with none given, the dialog still gets one to
    // close it.
    for (std::size_t i = 1; i < args.size(); ++i) b.buttons.push_back(argtext(args, i));
    if (b.buttons.empty()) b.buttons.push_back("OK");
  } else {
    b.deflt = argtext(args, 1);
  }
  e.events.push_back({"dialog", b.prompt});
  block(b);
}

// show and hide: a part's visible; the menubar, the message box,
// pictures, windows: nothing to show here.
void engine::impl::doshow(const std::string& name, const stmt& s, std::vector<value>&) {
  // Anything but a part, `me` or `target` falls through and changes nothing.
  if (s.dest && s.dest->kind == nk::object &&
      (s.dest->otype == objtype::button || s.dest->otype == objtype::field ||
       s.dest->otype == objtype::part || s.dest->otype == objtype::me || s.dest->otype == objtype::target)) {
    objectid o = object(*s.dest);
    setobjectproperty(o, "visible", value::boolean(name == "show"));
  }
}

// lock and unlock; unlock screen with a visual effect plays it.
void engine::impl::dolock(const std::string& name, const stmt& s, std::vector<value>&) {
  const auto& w = s.words;
  // `lock` or `unlock` with no word after it means the screen.
  std::string what = w.empty() ? "screen" : w[0];
  bool on = name == "lock";
  if (what == "screen") settings["lockscreen"] = value::boolean(on);
  else if (what == "messages") settings["lockmessages"] = value::boolean(on);
  else if (what == "recent") settings["lockrecent"] = value::boolean(on);
  else settings["lock" + what] = value::boolean(on);
  if (!on && what == "screen" && (has(w, "with") || has(w, "effect") || has(w, "visual"))) {
    std::vector<std::string> eff;
    bool after = false;
    // Collects what follows `with`, less the filler words: `screen with visual effect wipe left`
    // gives `wipe left`.
    for (auto& x : w) {
      if (after && x != "visual" && x != "effect") eff.push_back(x);
      if (x == "with") after = true;
    }
    blockinfo b;
    b.k = blockinfo::kind::effect;
    b.prompt = joined(eff);
    e.events.push_back({"effect", b.prompt});
    block(b);
  }
}

void engine::impl::dopush(const std::string&, const stmt&, std::vector<value>&) {
  // An index is stored, not an id, so followcards has to adjust this list when the cards are
  // sorted. Past 20 entries the oldest is lost.
  pushed.push_back(e.current_);
  if (pushed.size() > 20) pushed.erase(pushed.begin());
}

void engine::impl::dopop(const std::string&, const stmt& s, std::vector<value>&) {
  if (pushed.empty()) {
    e.leftstack_ = "Home";
    e.events.push_back({"contained", "pop card with nothing pushed goes Home: not at hand"});
    throw failure{"", "", true};
  }
  int to = pushed.back();
  pushed.pop_back();
  // With a destination the card is not visited: a reference such as `card id 3001` is written
  // there instead. The entry has been taken off the list either way.
  if (s.dest) {
    writecontainer(*s.dest, s.mode, "card id " + std::to_string(e.stack_.cards[std::size_t(to)].id));
    return;
  }
  movetocard(to);
}

void engine::impl::domenu(const std::string&, const stmt&, std::vector<value>& args) {
  std::string item = lowered(argtext(args, 0));
  int n = int(e.stack_.cards.size());
  int cur = e.current_;
  if (item == "next") return movetocard((cur + 1) % n);
  // Adding n - 1 steps back without going negative: with 5 cards, from card 0, (0 + 4) % 5 gives
  // 4.
  if (item == "prev" || item == "previous") return movetocard((cur + n - 1) % n);
  if (item == "first") return movetocard(0);
  if (item == "last") return movetocard(n - 1);
  if (item == "back" || item == "recent") {
    // For this name go returns before it looks at a destination, so a statement with just the name
    // set is enough.
    stmt g;
    g.name = "back";
    return go(g);
  }
  if (item == "home") {
    stmt g;
    g.name = "home";
    return go(g);
  }
  if (item == "quit hypercard" || item == "quit") {
    e.events.push_back({"contained", "doMenu Quit"});
    throw failure{"", "", true};
  }
  unavailable("doMenu \"" + argtext(args, 0) + "\"");
}

void engine::impl::doclick(const std::string&, const stmt&, std::vector<value>& args) {
  long hh = 0, vv = 0;
  if (!readpoint(argtext(args, 0), hh, vv)) fail("expected a point after click at, not \"" + argtext(args, 0) + "\"");
  // The frontmost visible button or locked field under the point, card
  // layer over background.
  objectid hit = e.card();
  // The hit starts as the card itself, so a click on empty space sends its mouseup there.
  bool found = false;
  for (int layer = 0; layer < 2 && !found; ++layer) {
    objectid base{objectid::kind::button, layer == 1, layer == 1 ? bgindex(e.current_) : e.current_, -1};
    // A negative background index means there is no background layer to search.
    if (base.layer < 0) continue;
    const auto& parts = layerof(base).parts;
    // Later parts lie in front of earlier ones, so the search runs from the end and stops at the
    // first hit.
    for (int i = int(parts.size()) - 1; i >= 0; --i) {
      const auto& pt = parts[std::size_t(i)];
      // The right and bottom edges are outside: a part from 10 to 20 is hit at 10 through 19.
      if (!pt.visible || hh < pt.r.left || hh >= pt.r.right || vv < pt.r.top || vv >= pt.r.bottom) continue;
      // An unlocked field does not take the click, and the search goes on to what lies behind it.
      if (pt.type == hcstack::parttype::field && !pt.lock_text) continue;
      hit = base;
      hit.k = pt.type == hcstack::parttype::field ? objectid::kind::field : objectid::kind::button;
      hit.part = i;
      found = true;
      break;
    }
  }
  dispatch("mouseup", false, {}, pathfrom(hit), 0, hit, false);
}

// Commands with nothing to do here but for choose's tool and arrowKey's
// move: the tools, the selection, the keys no handler took.
void engine::impl::doquiet(const std::string& name, const stmt& s, std::vector<value>& args) {
  // The tool's name may come as free words or as an argument; the words win if there are any.
  if (name == "choose") settings["tool"] = value(joined(s.words).empty() ? argtext(args, 0) : joined(s.words));
  if (name == "arrowkey") {
    std::string d = lowered(argtext(args, 0));
    int n = int(e.stack_.cards.size());
    // Right and left wrap round the ends of the stack; other directions do nothing.
    if (d == "right") movetocard((e.current_ + 1) % n);
    if (d == "left") movetocard((e.current_ + n - 1) % n);
  }
}

// start using and stop using.
void engine::impl::dousing(const std::string& name, const stmt&, std::vector<value>& args) {
  e.events.push_back({"contained", name + " using " + argtext(args, 0) + ": no other stack is at hand"});
}

void engine::impl::dospeak(const std::string&, const stmt&, std::vector<value>& args) {
  e.events.push_back({"sound", "speak " + argtext(args, 0)});
}

// write, open, print, save: nothing outside the stack is touched.
void engine::impl::dooutside(const std::string& name, const stmt&, std::vector<value>& args) {
  e.events.push_back({"contained", name + " " + argtext(args, 0) + ": nothing outside the stack is touched"});
}

void engine::impl::dofind(const std::string&, const stmt&, std::vector<value>& args) {
  std::string what = argtext(args, 0);
  int n = int(e.stack_.cards.size());
  // Starts at the current card and goes once round the stack.
  for (int k = 0; k < n; ++k) {
    int ci = (e.current_ + k) % n;
    // Empty text does not count as found on the current card, so the search moves on to the
    // others.
    if (cardholds(ci, what) && !(k == 0 && what.empty())) {
      result = value();
      // If the match is on the current card, this logs the go but sends no open or close messages.
      movetocard(ci);
      return;
    }
  }
  result = value("not found");
}

// Does a searchable field of the card hold the text?
bool engine::impl::cardholds(int ci, const std::string& what) {
  const auto& c = e.stack_.cards[std::size_t(ci)];
  bool hit = false;
  for (const auto& pt : c.parts)
    if (pt.type == hcstack::parttype::field && pt.text && !pt.dont_search &&
        findtext(pt.text->text, what) != std::string::npos)
      hit = true;
  // Text this card holds for background fields; stale entries are not searched.
  for (const auto& t : c.background_text)
    if (!t.stale && findtext(t.text.text, what) != std::string::npos) hit = true;
  // Shared text is kept with the background and not with the card, so it needs a search of its
  // own. A negative index means there is none to search.
  int bi = bgindex(ci);
  if (bi >= 0)
    for (const auto& pt : e.stack_.backgrounds[std::size_t(bi)].parts)
      if (pt.type == hcstack::parttype::field && pt.shared_text && pt.text &&
          findtext(pt.text->text, what) != std::string::npos)
        hit = true;
  return hit;
}

void engine::impl::dosort(const std::string&, const stmt& s, std::vector<value>&) {
  const auto& w = s.words;
  sortorder order{h, has(w, "numeric"), has(w, "datetime"), has(w, "descending")};
  // Without a container to sort, the command sorts the cards of the stack.
  if (!s.dest) return sortcards(s, order);
  std::string t = readcontainer(*s.dest);
  // Anything not asked for as items is sorted by lines.
  bool items = has(w, "items");
  char d = items ? itemdelim : '\n';
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= t.size()) {
    std::size_t j = t.find(d, i);
    if (j == std::string::npos) j = t.size();
    parts.push_back(t.substr(i, j - i));
    i = j + 1;
  }
  // A closing delimiter ends the last part and does not start another. Splitting `b,a,` gives b, a
  // and an empty part, which would sort to the front if kept; the result is `a,b`, without the
  // closing delimiter.
  if (!t.empty() && t.back() == d) parts.pop_back();
  std::stable_sort(parts.begin(), parts.end(),
                   [&](const std::string& a, const std::string& b) { return order.before(a, b); });
  std::string out;
  for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? std::string(1, d) : "") + parts[k];
  writecontainer(*s.dest, putmode::into, out);
}

// sort [cards] by EXPR: the expression on each card in turn; only the
// engine's copy changes order, and the current card stays current.
void engine::impl::sortcards(const stmt& s, const sortorder& order) {
  // Refused before any card is moved or the current card is changed.
  if (has(s.words, "marked")) unavailable("sort marked cards");
  if (s.args.size() != 1 || !s.args.front()) unavailable("sort cards of a background");
  const int here = e.current_, n = int(e.stack_.cards.size());
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) {
    // The expression is evaluated against the current card, so each card is made current for its
    // key without a real move: no messages and no history.
    e.current_ = i;
    try {
      keys.push_back(eval(*s.args.front()).text(fmt));
    } catch (...) {
      // Without this, an expression that fails partway would leave the engine on card i.
      e.current_ = here;
      throw;
    }
  }
  e.current_ = here;
  std::vector<int> sorted(std::size_t(n), 0);
  for (int i = 0; i < n; ++i) sorted[std::size_t(i)] = i;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](int a, int b) { return order.before(keys[std::size_t(a)], keys[std::size_t(b)]); });
  std::vector<int> place(std::size_t(n), 0);  // old index -> new
  std::vector<hcstack::card> cards;
  cards.reserve(std::size_t(n));
  // sorted maps new index to old, and place is its inverse. Keys c, a, b give sorted 1, 2, 0 and
  // place 2, 0, 1. Each old index occurs once in sorted, so no card is moved from twice.
  for (int i = 0; i < n; ++i) {
    place[std::size_t(sorted[std::size_t(i)])] = i;
    cards.push_back(std::move(e.stack_.cards[std::size_t(sorted[std::size_t(i)])]));
    cards.back().number = i + 1;
  }
  e.stack_.cards = std::move(cards);
  // Must come after the current card is restored above, because followcards reads that index as an
  // old one.
  followcards(place);
}

// After the cards changed order: every card index the engine holds
// follows its card (`place`: old index to new).
void engine::impl::followcards(const std::vector<int>& place) {
  const int n = int(place.size());
  // Values outside the range, such as a negative index, are left as they are.
  auto moved = [&](int& c) {
    if (c >= 0 && c < n) c = place[std::size_t(c)];
  };
  auto onacard = [&](objectid& o) {
    // A background object's layer is an index into the backgrounds, which a card sort does not
    // reorder, so it must stay unchanged.
    if (!o.bg && (o.k == objectid::kind::card || o.k == objectid::kind::button || o.k == objectid::kind::field))
      moved(o.layer);
  };
  for (int& c : history) moved(c);
  for (int& c : pushed) moved(c);
  // Running handlers and waiting moves hold card indexes too; left alone, they would point at
  // whichever card now has the old position.
  for (auto& f : frames) {
    onacard(f->me);
    onacard(f->target);
    for (auto& o : f->path) onacard(o);
    moved(f->moveto);
  }
  moved(e.current_);
  onacard(e.focus);
}

void engine::impl::doconvert(const std::string&, const stmt& s, std::vector<value>& args) {
  // words: the format(s), "and" between two
  std::vector<std::string> a, b;
  bool second = false, to = false;
  // Collects the words after `to`, split at `and`: `to long date and long time` puts `long date`
  // in a and `long time` in b. Words after `from` are skipped.
  for (auto& x : s.words) {
    if (x == "to") to = true;
    else if (x == "from") to = false;
    else if (!to) continue;
    else if (x == "and") second = true;
    else (second ? b : a).push_back(x);
  }
  // Both formats are settled before anything is read or written, so an unknown one leaves the
  // container untouched.
  auto f1 = dateformnamed(joined(a));
  if (!f1) unavailable("convert to " + joined(a));
  std::optional<dateform> f2;
  if (!b.empty()) {
    f2 = dateformnamed(joined(b));
    if (!f2) unavailable("convert to " + joined(b));
  }
  bool container = s.dest != nullptr;
  std::string in = container ? readcontainer(*s.dest) : argtext(args, 0);
  auto out = convertdate(in, *f1, f2, h.seconds());
  // Text that cannot be read as a date sets the result and leaves the container as it was.
  if (!out) {
    result = value("Invalid date.");
    return;
  }
  result = value();
  if (container) writecontainer(*s.dest, putmode::into, *out);
  else {
    frame& f = top();
    // Without a container the answer goes into the handler's `it`, found by its slot name and
    // marked as assigned. A handler with no such slot stores nothing.
    for (std::size_t k = 0; k < f.h->slotnames.size(); ++k)
      if (f.h->slotnames[k] == "it") f.var(int(k)) = value(*out), f.assigned[k] = 1;
  }
}

void engine::impl::doquit(const std::string&, const stmt&, std::vector<value>&) {
  e.events.push_back({"contained", "quit"});
  throw failure{"", "", true};
}

}  // namespace talk
