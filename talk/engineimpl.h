// The engine's inside, shared by its source files: frames, the live
// stack's objects, and the statement and expression walkers.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "talk/compile.h"
#include "talk/datetime.h"
#include "talk/engine.h"
#include "talk/ops.h"

namespace talk {

using namespace ir;

// Only A to Z change, independent of locale: 'A' is 65 and becomes 97. The bytes of a multi-byte
// UTF-8 character are all above 127, so they pass through untouched. Names compared exactly, as in
// systemmessage() and keytaken(), have to be in this form first.
inline std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

inline bool same(std::string_view a, std::string_view b) { return comparetext(a, b) == 0; }

// A control-flow or error signal from a statement.
struct failure {
  std::string message;
  std::string unavailable;  // the name, when "not available here"
  bool quiet = false;       // exit to HyperCard: every handler ends, no error
};

struct sortorder;  // what sort compares (builtins.cc)

struct cursor {
  // Points into the body of a handler, so the script that owns the body has to stay alive and
  // unmoved while the cursor exists. pushframe() starts each frame with one cursor on the
  // handler's own body, at statement 0 and with no loop.
  const std::vector<stmt>* block = nullptr;
  std::size_t pc = 0;
  const stmt* loop = nullptr;  // a repeat's body
  double counter = 0, limit = 0;
};

// Properties kept per object or globally that the engine does not model
// further: kept and read back as set.
struct frame {
  // Neither h nor sc owns anything. They point into a script held by impl::scripts, impl::retired
  // or this frame's `owned`, or at impl::movehandler, and whichever it is must outlive the frame.
  const handler* h = nullptr;
  const script* sc = nullptr;
  objectid me;
  objectid target;
  std::string message;
  std::vector<value> params;
  // Sized once in pushframe(), one entry per slot name. It must not be resized afterwards, because
  // alias() hands out pointers to its elements.
  std::vector<value> locals;
  // A null entry means the variable lives in `locals`. A pointer here is not owned: its target is
  // an entry of impl::globals or a variable of a frame further down the stack.
  std::vector<value*> refs;      // a slot bound to a global, or to the caller's variable (do)
  std::vector<char> assigned;
  std::vector<cursor> cur;
  std::vector<objectid> path;    // where the message went, for pass
  std::size_t pathpos = 0;
  bool nested = false;           // a function called from an expression
  bool msgbox = false;           // the message box's: its variables are global
  int moveto = -1;               // a move waiting under closeCard: the card
  bool record = true;            // that move goes into the history (not go back)
  std::unique_ptr<script> owned; // do and send: the script made for them
  // Reads and writes of a variable should come through here: when refs holds a pointer for the
  // slot, the entry in locals is not the variable's value. The slot is not range-checked, so it
  // must come from this frame's own handler.
  value& var(int slot) { return refs[std::size_t(slot)] ? *refs[std::size_t(slot)] : locals[std::size_t(slot)]; }
};

struct engine::impl {
  engine& e;
  host& h;
  std::string stackname;
  // Frames are held by pointer so that growing the vector leaves each frame where it is. The
  // pointers alias() takes to a caller's locals depend on that.
  std::vector<std::unique_ptr<frame>> frames;
  // A std::map keeps its entries at fixed addresses while others are added, so frame::refs can
  // point straight at the values. An entry must not be erased while a running frame is still bound
  // to it.
  std::map<std::string, value> globals;
  std::map<std::string, std::unique_ptr<script>> scripts;  // by object key
  // Running frames hold raw pointers into their script, so a replaced script is parked here rather
  // than destroyed under them.
  std::vector<std::unique_ptr<script>> retired;            // replaced while a handler ran in them
  // Built on key(), so the scroll of part 3 on the card with id 2834 is filed under
  // "cd2834p3.scroll".
  std::map<std::string, value> props;                      // object key + "." + name
  std::map<std::string, value> settings;                   // global properties
  value result, msgbox, returned;
  numberformat fmt;
  char itemdelim = ',';
  std::vector<int> history;       // cards gone to, for go back
  std::vector<int> pushed;
  std::string pendingeffect;
  std::string clickloc = "0,0";
  // The Home stack is not at hand: a stand-in with an empty script of its
  // own takes its place in the message path, and what scripts write into it
  // stays here.
  static constexpr int homestack = 1;
  std::string homescript;
  bool opened = false;
  long depthlimit = 64;

  impl(engine& en, host& ho, std::string name) : e(en), h(ho), stackname(std::move(name)) {
    // This reads e.stack_, which engine declares after p_. The impl therefore has to be created in
    // the body of engine's constructor; creating it in the initialiser of p_ would read a stack
    // that does not exist yet. The setting names are stored in lower case and the values as text,
    // "true" and "false" included.
    settings["userlevel"] = value(std::to_string(e.stack_.head.user_level));
    settings["lockscreen"] = "false";
    settings["lockmessages"] = "false";
    settings["lockrecent"] = "false";
    settings["cursor"] = "arrow";
    settings["dragspeed"] = "0";
    settings["editbkgnd"] = "false";
    settings["blindtyping"] = "false";
    settings["powerkeys"] = "false";
    settings["textarrows"] = "true";
    settings["usermodify"] = "false";
    settings["language"] = "English";
    settings["sound"] = "done";
    // Builds the one-statement body shared by the frames in which a move waits. The frame's cursor
    // points at this body, so a waiting move is carried out by the ordinary statement loop once
    // the frames above it have ended. Which card to go to is kept in the frame (moveto), not in
    // the statement.
    ir::stmt arrival;
    arrival.kind = ir::sk::builtin;
    arrival.name = "(arrive)";
    movehandler.body.push_back(std::move(arrival));
  }

  // ----- objects -----
  std::string key(objectid o) const {
    // Keys are made from ids, not from indexes, so cached scripts and kept properties stay with
    // their object when its position in the stack changes. Part 3 of the card with id 2834 gives
    // "cd2834p3", and the same part id on background 2500 gives "bg2500p3". Buttons and fields are
    // not told apart, since the part id alone identifies a part within its layer. Indexes are used
    // unchecked here, so a background with layer -1 must be caught before the call.
    switch (o.k) {
      case objectid::kind::stack: return o.layer == homestack ? "home" : "stack";
      case objectid::kind::background: return "bg" + std::to_string(e.stack_.backgrounds[std::size_t(o.layer)].id);
      case objectid::kind::card: return "cd" + std::to_string(e.stack_.cards[std::size_t(o.layer)].id);
      case objectid::kind::button:
      case objectid::kind::field: {
        const hcstack::layer& l = layerof(o);
        return std::string(o.bg ? "bg" : "cd") + std::to_string(l.id) + "p" +
               std::to_string(l.parts[std::size_t(o.part)].id);
      }
      case objectid::kind::none: break;
    }
    return "none";
  }
  const hcstack::layer& layerof(objectid o) const {
    // The choice rests on o.bg alone, which is set for parts of a background. The objectid of a
    // background itself has bg false (see bgobj), so passing one here would index the cards with a
    // background's index. Nothing is range-checked.
    if (o.bg) return e.stack_.backgrounds[std::size_t(o.layer)];
    return e.stack_.cards[std::size_t(o.layer)];
  }
  hcstack::layer& layerof(objectid o) {
    if (o.bg) return e.stack_.backgrounds[std::size_t(o.layer)];
    return e.stack_.cards[std::size_t(o.layer)];
  }
  hcstack::part& partof(objectid o) { return layerof(o).parts[std::size_t(o.part)]; }
  int bgindex(int cardindex) const {
    // findbackground() takes an id and gives an index, negative when there is no such background.
    // The result is passed on as it is, so bgobj() can return an object whose layer is -1;
    // scriptof(), scripttext() and describe() each test for that.
    long b = e.stack_.findbackground(e.stack_.cards[std::size_t(cardindex)].background);
    return int(b);
  }
  objectid bgobj(int cardindex) const {
    return {objectid::kind::background, false, bgindex(cardindex), -1};
  }

  const std::string* scripttext(objectid o) const {
    switch (o.k) {
      case objectid::kind::stack: return o.layer == homestack ? &homescript : &e.stack_.head.script;
      case objectid::kind::background:
      case objectid::kind::card: {
        // Reached with -1 when a card names a background the stack does not have. The test has to
        // come before either vector is indexed.
        if (o.layer < 0) return nullptr;
        if (o.k == objectid::kind::background) return &e.stack_.backgrounds[std::size_t(o.layer)].script;
        return &e.stack_.cards[std::size_t(o.layer)].script;
      }
      case objectid::kind::button:
      case objectid::kind::field:
        return &layerof(o).parts[std::size_t(o.part)].script;
      case objectid::kind::none: break;
    }
    return nullptr;
  }

  const script* scriptof(objectid o) {
    // The layer test must come before key(), which would index the backgrounds with -1.
    if (o.k == objectid::kind::none || (o.k == objectid::kind::background && o.layer < 0)) return nullptr;
    std::string k = key(o);
    auto i = scripts.find(k);
    // Compiled once, on first use, and then served from the cache. Changing an object's script
    // text has no effect on its handlers until its entry in `scripts` is replaced or dropped. The
    // returned pointer stays valid while other scripts are added, because the map holds each
    // script by pointer.
    if (i != scripts.end()) return i->second.get();
    auto s = std::make_unique<script>();
    const std::string* text = scripttext(o);
    // An object with no script text still gets an empty script in the cache, so a null result
    // means there is no object to ask, not that it has no handlers.
    if (text && !text->empty()) {
      std::vector<std::string> problems;
      compilescript(*text, *s);
      // Diagnostics are reported when the script is compiled, not on later lookups. The script is
      // cached and used even when it has some.
      for (auto& d : s->diagnostics) e.scriptproblems.push_back(describe(o) + ": " + d);
    }
    // Taken before the move on the next line, after which s is null.
    const script* out = s.get();
    scripts[k] = std::move(s);
    return out;
  }

  std::string describe(objectid o) const {
    switch (o.k) {
      case objectid::kind::stack: return o.layer == homestack ? "stack \"Home\" (a stand-in)" : "stack \"" + stackname + "\"";
      case objectid::kind::background: {
        if (o.layer < 0) return "background";
        return "background id " + std::to_string(e.stack_.backgrounds[std::size_t(o.layer)].id);
      }
      case objectid::kind::card: return "card id " + std::to_string(e.stack_.cards[std::size_t(o.layer)].id);
      case objectid::kind::button:
      case objectid::kind::field: {
        const hcstack::layer& l = layerof(o);
        std::string s = std::string(o.bg ? "bkgnd " : "card ") + (o.k == objectid::kind::button ? "button" : "field");
        s += " id " + std::to_string(l.parts[std::size_t(o.part)].id);
        s += o.bg ? " of background id " : " of card id ";
        s += std::to_string(l.id);
        return s;
      }
      case objectid::kind::none: break;
    }
    return "nothing";
  }

  // The objects a message goes through from o: the part, its card, the
  // background, the stack; then the current card, background and stack
  // when a go has moved away from them.
  std::vector<objectid> pathfrom(objectid o) {
    std::vector<objectid> p;
    int cardi = e.current_;
    switch (o.k) {
      case objectid::kind::button:
      case objectid::kind::field:
        p.push_back(o);
        // For a card part, o.layer is a card index and that card is used even if it is no longer
        // the current one. For a background part, o.layer is a background index and says nothing
        // about the card, so the current card stands in.
        if (!o.bg) cardi = o.layer;
        p.push_back({objectid::kind::card, false, cardi, -1});
        p.push_back(bgobj(cardi));
        break;
      case objectid::kind::card:
        p.push_back(o);
        p.push_back(bgobj(o.layer));
        break;
      case objectid::kind::background:
        p.push_back(o);
        break;
      default:
        break;
    }
    // Layer -1 marks the stack itself and homestack marks Home; key(), scripttext() and describe()
    // tell the two apart by this field only. These two entries always close the path.
    p.push_back({objectid::kind::stack, false, -1, -1});
    p.push_back({objectid::kind::stack, false, homestack, -1});
    objectid cc{objectid::kind::card, false, e.current_, -1};
    // The search compares every field of objectid, so cards and backgrounds have to be built in
    // the same form everywhere: bg false and part -1.
    if (std::find(p.begin(), p.end(), cc) == p.end()) {
      // end() - 2 is the place just before the stack and Home, which are already in the path. A
      // button on card 2, with card 5 current, gives: button, card 2, its background, card 5, card
      // 5's background, stack, Home. If both cards share a background it is not added again, so
      // its handler is met once, ahead of card 5.
      p.insert(p.end() - 2, cc);
      objectid cb = bgobj(e.current_);
      if (std::find(p.begin(), p.end(), cb) == p.end()) p.insert(p.end() - 2, cb);
    }
    return p;
  }

  // ----- text of containers -----
  std::string& textref(objectid o) {
    hcstack::part& pt = partof(o);
    // The text of an unshared background field belongs to the card being shown, so the same
    // objectid gives different text after a move. All other parts keep their text in the part
    // record.
    if (o.k == objectid::kind::field && o.bg && !pt.shared_text) {
      hcstack::card& c = e.stack_.cards[std::size_t(e.current_)];
      for (auto& t : c.background_text)
        if (t.part == pt.id && !t.stale) return t.text.text;
      // A stale entry for the part is left alone and a fresh empty one is added after it. Adding
      // may move the vector's storage, so a reference from an earlier call for this card must not
      // be held across another call.
      c.background_text.push_back({pt.id, {}, false});
      return c.background_text.back().text.text;
    }
    // Even a call that only means to read creates an empty record, so the reference returned
    // always has something to refer to.
    if (!pt.text) pt.text = hcstack::content{};
    return pt.text->text;
  }

  [[noreturn]] void fail(const std::string& msg) { throw failure{msg, {}}; }
  [[noreturn]] void unavailable(const std::string& name) { throw failure{"not available here: " + name, name}; }

  // ----- frames -----
  frame& top() { return *frames.back(); }

  void pushframe(const handler* hd, const script* sc, objectid me, objectid target, const std::string& msg,
                 std::vector<value> params, std::vector<objectid> path, std::size_t pathpos, bool nested) {
    // Tested before the frame is added: with the limit at 64, the 64th frame is accepted and the
    // 65th fails. Frames of every kind count towards it.
    if (long(frames.size()) >= depthlimit) fail("too many handlers running at once (recursion deeper than " +
                                                 std::to_string(depthlimit) + ")");
    auto f = std::make_unique<frame>();
    f->h = hd;
    f->sc = sc;
    f->me = me;
    f->target = target;
    f->message = msg;
    f->params = std::move(params);
    f->locals.resize(hd->slotnames.size());
    f->refs.assign(hd->slotnames.size(), nullptr);
    f->assigned.assign(hd->slotnames.size(), 0);
    // Values are matched to parameters by position. With parameters a and b and one value given, a
    // is filled and marked assigned, while b stays a default value marked unassigned. Extra values
    // get no slot but remain in f->params.
    for (std::size_t i = 0; i < hd->params.size(); ++i) {
      int s = hd->params[i];
      if (i < f->params.size()) {
        f->locals[std::size_t(s)] = f->params[i];
        f->assigned[std::size_t(s)] = 1;
      }
    }
    f->path = std::move(path);
    f->pathpos = pathpos;
    f->nested = nested;
    f->cur.push_back({&hd->body, 0, nullptr, 0, 0});
    frames.push_back(std::move(f));
  }

  // Finds the handler for a message along the path from `pos`; pushes its
  // frame and returns true, or false when none handles it.
  bool dispatch(const std::string& msg, bool function, std::vector<value> params, std::vector<objectid> path,
                std::size_t pos, objectid target, bool nested) {
    // A function and a message handler of the same name are distinct: find() is told which is
    // wanted, and an object having only the other kind is skipped.
    for (std::size_t i = pos; i < path.size(); ++i) {
      const script* sc = scriptof(path[i]);
      if (!sc) continue;
      const handler* hd = sc->find(msg, function);
      if (!hd) continue;
      // Copied out before the path is moved into the new frame. The index i goes along as pathpos,
      // so that pass knows where on the path this handler was found.
      objectid me = path[i];
      pushframe(hd, sc, me, target, msg, std::move(params), std::move(path), i, nested);
      return true;
    }
    return false;
  }

  // ----- the result of a message no handler took -----
  // What HyperCard does with a key nobody took: keyDown types its character
  // into the focused field (unless it is locked), tabKey moves the focus to
  // the next unlocked visible field, background fields first.
  void keytaken(const std::string& m, const std::vector<value>& params) {
    objectid& f = e.focus;
    // The host can set the focus to anything and a move can leave it behind, so it is checked
    // afresh for each key. The order matters: the layer index must be proved good before layerof()
    // is called for the part count. A field of another card is not usable, whereas a background
    // field stays usable on every card of its background.
    bool usable = f.k == objectid::kind::field && f.layer >= 0 &&
                  (f.bg ? std::size_t(f.layer) < e.stack_.backgrounds.size()
                        : std::size_t(f.layer) < e.stack_.cards.size()) &&
                  f.part >= 0 && std::size_t(f.part) < layerof(f).parts.size() &&
                  (f.bg ? f.layer == e.stack_.findbackground(e.stack_.cards[std::size_t(e.current_)].background)
                        : f.layer == e.current_);
    if (m == "keydown") {
      if (!usable || partof(f).lock_text || params.empty()) return;
      std::string& t = textref(f);
      const std::string c = params.front().text(fmt);
      if (c == "\b") {
        // Backspace: the last character goes, all its UTF-8 bytes.
        while (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0x80) t.pop_back();
        // This takes the lead byte, once the loop has removed the continuation bytes. For "é",
        // stored as C3 A9, the loop drops A9 and this drops C3; for a plain letter the loop does
        // nothing. Empty text stays empty.
        if (!t.empty()) t.pop_back();
      } else {
        t += c;
      }
      return;
    }
    // returnInField starts a new line, enterInField leaves the field,
    // arrowKey left and right go to the previous and next card.
    if (m == "returninfield") {
      if (usable && !partof(f).lock_text) textref(f) += "\n";
      return;
    }
    if (m == "enterinfield") {
      f = {};
      return;
    }
    if (m == "arrowkey") {
      const std::string d = params.empty() ? std::string() : lowered(params.front().text(fmt));
      const int n = int(e.stack_.cards.size());
      // Both ends wrap round. With 5 cards, right from index 4 gives 5 % 5 = 0, and left from
      // index 0 gives 4 % 5 = 4; adding n keeps the left operand from going negative. Other
      // directions do nothing.
      if (d == "right") movetocard((e.current_ + 1) % n);
      if (d == "left") movetocard((e.current_ + n - 1) % n);
      return;
    }
    if (m != "tabkey") return;
    std::vector<objectid> fields;
    const hcstack::card& c = e.stack_.cards[std::size_t(e.current_)];
    long bi = e.stack_.findbackground(c.background);
    // Pass 0 collects the background's fields and pass 1 the card's, which puts background fields
    // first in the tab order. Within a layer the order is that of its parts.
    for (int layer = 0; layer < 2; ++layer) {
      if (layer == 0 && bi < 0) continue;
      // A background and a card are different types, so one arm is cast to their common base to
      // give the ?: a single type. The result binds by reference; no layer is copied.
      const hcstack::layer& l =
          layer == 0 ? static_cast<const hcstack::layer&>(e.stack_.backgrounds[std::size_t(bi)]) : c;
      for (std::size_t i = 0; i < l.parts.size(); ++i)
        if (l.parts[i].type == hcstack::parttype::field && l.parts[i].visible && !l.parts[i].lock_text)
          fields.push_back({objectid::kind::field, layer == 0, layer == 0 ? int(bi) : e.current_, int(i)});
    }
    if (fields.empty()) return;
    // Starts at the first field, which is where the focus goes when it was nowhere, is no longer
    // usable, or sits on a field missing from the list. With three fields and the focus on the
    // last, (2 + 1) % 3 brings it back to the first.
    std::size_t next = 0;
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (usable && fields[i] == f) next = (i + 1) % fields.size();
    f = fields[next];
  }
  // The comparison is exact and the table is in lower case, so m must already have been lowered.
  bool systemmessage(const std::string& m) {
    static const char* const names[] = {
        "mouseup", "mousedown", "mousestilldown", "mouseenter", "mouseleave", "mousewithin",
        "mousedoubleclick", "opencard", "closecard", "openbackground", "closebackground",
        "openstack", "closestack", "idle", "startup", "resume", "suspend", "resumestack",
        "suspendstack", "openfield", "closefield", "exitfield", "newcard", "newbackground",
        "newstack", "deletecard", "deletebackground", "deletestack", "newbutton", "newfield",
        "deletebutton", "deletefield", "quit", "returninfield", "enterinfield", "keydown",
        "returnkey", "enterkey", "tabkey", "arrowkey", "functionkey", "commandkeydown",
        "controlkey", "help", "movewindow", "sizewindow", "close", "appleevent", "choose"};
    for (const char* n : names)
      if (m == n) return true;
    return false;
  }

  // ----- expressions -----
  value eval(const node& n);
  value countof(const node& n);
  double number(const node& n) {
    value v = eval(n);
    auto d = v.arithmetic();
    if (!d) fail("expected a number here, not \"" + v.text(fmt) + "\"");
    return *d;
  }
  long integer(const node& n) {
    double d = number(n);
    // Written as a negated "less than" so that NaN is refused too, since every comparison with it
    // is false. The bound lies below 2147483647, so the result fits even where long has 32 bits.
    // Halves are then rounded away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (!(std::fabs(d) < 2e9)) fail("number out of range: " + numbertext(d, fmt));
    return long(std::lround(d));
  }
  bool truth(const node& n) {
    value v = eval(n);
    auto b = logical(v, fmt);
    if (!b) fail("expected true or false here, not \"" + v.text(fmt) + "\"");
    return *b;
  }
  std::string text(const node& n) { return eval(n).text(fmt); }
  // The view returned owns no text. Here and in chunkview(), scratch is storage lent by the caller
  // for text that has to be built, so keep it alive and unchanged for as long as the view is in
  // use.
  std::string_view containerview(const node& n, std::string& scratch);
  std::string_view chunkview(const node& n, std::string& scratch);

  objectid object(const node& n);
  objectid stackobject(const node& n);
  objectid backgroundobject(const node& n);
  objectid partobject(const node& n);
  // Any failure raised while the reference is worked out counts as no object, including one from
  // an expression inside it such as a number out of range. The message is dropped.
  std::optional<objectid> tryobject(const node& n) {
    try {
      return object(n);
    } catch (const failure&) {
      return std::nullopt;
    }
  }
  int cardref(const node& n);
  value callfunction(const node& n);
  value builtinfunction(const std::string& name, const node& n, std::vector<value>& args);
  // HyperCard's own functions by family (the table in builtinfunction()
  // names them): the function's name, its call, its arguments' values.
  double numarg(const std::string& name, const std::vector<value>& args, std::size_t i);
  std::vector<double> numberlist(const std::string& name, const std::vector<value>& args);
  value mathfunction(const std::string& name, const node& n, std::vector<value>& args);
  value listfunction(const std::string& name, const node& n, std::vector<value>& args);
  value textfunction(const std::string& name, const node& n, std::vector<value>& args);
  value valuefunction(const std::string& name, const node& n, std::vector<value>& args);
  value messagefunction(const std::string& name, const node& n, std::vector<value>& args);
  value timefunction(const std::string& name, const node& n, std::vector<value>& args);
  value inputfunction(const std::string& name, const node& n, std::vector<value>& args);
  value placefunction(const std::string& name, const node& n, std::vector<value>& args);
  value emptyfunction(const std::string& name, const node& n, std::vector<value>& args);
  value property(const std::string& name, int adjective, const node* of);
  void setproperty(const std::string& name, const node* of, const value& v);
  value objectproperty(objectid o, const std::string& name, int adjective);
  value stackproperty(const std::string& name);
  value layerproperty(objectid o, const std::string& name, int adjective);
  value partproperty(objectid o, const std::string& name);
  void setobjectproperty(objectid o, const std::string& name, const value& v);
  void setflag(bool& b, const std::string& name, const value& v, const std::string& text);
  void setscript(objectid o, const std::string& text);
  bool setpartproperty(objectid o, const std::string& name, const value& v, const std::string& text);
  bool setpartrect(hcstack::rect& r, const std::string& name, const value& v, const std::string& text);
  std::string objectname(objectid o, int adjective);

  // Containers: read and write.
  std::string readcontainer(const node& n);
  void writecontainer(const node& n, putmode mode, const std::string& what);
  void deletecontainer(const node& n);

  // ----- statements -----
  void exec(const stmt& s);
  void execput(const stmt& s);
  void execget(const stmt& s, frame& f);
  void execglobal(const stmt& s, frame& f);
  void execrepeat(const stmt& s, frame& f);
  void execloopexit(const stmt& s, frame& f);
  void execdo(const stmt& s, frame& f);
  void execsend(const stmt& s);
  void execarith(const stmt& s, frame& f);
  void command(const stmt& s);
  void builtin(const std::string& name, const stmt& s, std::vector<value>& args);
  // HyperCard's own commands (the table in builtin() names them): the
  // command's name, its statement, its arguments' values.
  std::string argtext(const std::vector<value>& args, std::size_t i);
  void dobeep(const std::string& name, const stmt& s, std::vector<value>& args);
  void dovisual(const std::string& name, const stmt& s, std::vector<value>& args);
  void dowait(const std::string& name, const stmt& s, std::vector<value>& args);
  void doplay(const std::string& name, const stmt& s, std::vector<value>& args);
  void dodialog(const std::string& name, const stmt& s, std::vector<value>& args);
  void doshow(const std::string& name, const stmt& s, std::vector<value>& args);
  void dolock(const std::string& name, const stmt& s, std::vector<value>& args);
  void dopush(const std::string& name, const stmt& s, std::vector<value>& args);
  void dopop(const std::string& name, const stmt& s, std::vector<value>& args);
  void domenu(const std::string& name, const stmt& s, std::vector<value>& args);
  void doclick(const std::string& name, const stmt& s, std::vector<value>& args);
  void doquiet(const std::string& name, const stmt& s, std::vector<value>& args);
  void dousing(const std::string& name, const stmt& s, std::vector<value>& args);
  void dospeak(const std::string& name, const stmt& s, std::vector<value>& args);
  void dooutside(const std::string& name, const stmt& s, std::vector<value>& args);
  void dofind(const std::string& name, const stmt& s, std::vector<value>& args);
  bool cardholds(int card, const std::string& text);
  void dosort(const std::string& name, const stmt& s, std::vector<value>& args);
  void sortcards(const stmt& s, const sortorder& order);
  void followcards(const std::vector<int>& place);
  void doconvert(const std::string& name, const stmt& s, std::vector<value>& args);
  void doquit(const std::string& name, const stmt& s, std::vector<value>& args);
  void go(const stmt& s);
  // Pass record as false for a move that must stay out of the history, as go back does.
  void movetocard(int index, bool record = true);
  void arrive(int index, int from, bool record);
  // The one statement of the frame a move waits in.
  ir::handler movehandler;
  bool loopnext(cursor& c);
  void endframe(const value& ret, bool isreturn);
  void passmessage();
  void runnested(std::size_t depth);
  void sendmsg(const std::string& text, objectid to);
  void startmessage(const std::string& msg, objectid to, std::vector<value> params);

  void stepone();
  // The frame `d` (do, send, value) sees the caller's variables of the same
  // names; the message box's are global.
  void alias(frame& caller, frame& d) {
    // Must run after both frames have their slots, and the caller must stay on the stack for as
    // long as d runs, since d is given pointers into it. Names found only in d remain its own
    // locals.
    for (std::size_t i = 0; i < d.h->slotnames.size(); ++i)
      for (std::size_t k = 0; k < caller.h->slotnames.size(); ++k)
        if (caller.h->slotnames[k] == d.h->slotnames[i]) {
          // The binding has to be made before caller.var() is called below, so that d gets the
          // global and not the caller's local copy. "it" is left out and stays local to the
          // message box's frame, though d still shares it from there.
          if (caller.msgbox && !caller.refs[k] && caller.h->slotnames[k] != "it")
            caller.refs[k] = &globals[caller.h->slotnames[k]];
          // Marked on both sides even if the caller had not set the variable yet, because d may
          // set it through the shared storage and the caller has no other sign of that.
          caller.assigned[k] = 1;
          // var() follows the caller's own binding, so d points straight at the final storage. In
          // a do run inside another do, the inner frame refers directly to the outermost variable,
          // not to a pointer held by the frame between.
          d.refs[i] = &caller.var(int(k));
          d.assigned[i] = 1;
        }
  }
  // This only records the wait and sets the state; it does not throw or unwind. The calling
  // statement carries on after it, so anything that must wait for the reply cannot be done there.
  // The frames stay as they are for resume().
  void block(blockinfo b) {
    e.block_ = std::move(b);
    e.state_ = runstate::blocked;
  }
};

}  // namespace talk
