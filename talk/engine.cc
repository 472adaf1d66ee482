/*
 * Runs scripts for a stack one small step at a time, so that the caller decides how long they run.
 * send and domessage only set up frames; step and run then carry them out until state_ leaves
 * running. A script that needs an answer leaves the engine blocked until resume stores the reply
 * and sets it running again. A failure thrown while stepping ends the run: it empties the frames
 * and, unless it is quiet, becomes the error text.
 */
#include "talk/engine.h"

#include "talk/engineimpl.h"

namespace talk {

// ---------------------------------------------------------------------------

engine::engine(const hcstack::stack& s, std::string stackname, host& h) : stack_(s) {
  p_ = std::make_unique<impl>(*this, h, std::move(stackname));
  if (stack_.cards.empty()) state_ = runstate::error, error_ = "the stack has no cards";
}
// Defined here, where impl is a complete type, as the deleter of a unique_ptr needs.
engine::~engine() = default;

int engine::cardid() const { return stack_.cards.empty() ? 0 : stack_.cards[std::size_t(current_)].id; }
std::string engine::describe(objectid o) const { return p_->describe(o); }

// Writes to fields only, and returns false for any other object or an index out of range. The
// layer is checked before layerof is called, and the part before textref.
bool engine::settext(objectid o, const std::string& text) {
  if (o.k != objectid::kind::field || o.layer < 0 || o.part < 0) return false;
  if (o.bg ? std::size_t(o.layer) >= stack_.backgrounds.size() : std::size_t(o.layer) >= stack_.cards.size())
    return false;
  if (std::size_t(o.part) >= p_->layerof(o).parts.size()) return false;
  p_->textref(o) = text;
  return true;
}

// Looks up a property stored under "key.property" and returns null when none is stored or the
// object doesn't exist. The pointer leads into props itself, not to a copy.
const value* engine::kept(objectid o, const std::string& property) const {
  using k = objectid::kind;
  if (o.k == k::none) return nullptr;
  if (o.k != k::stack) {
    // Buttons and fields carry a bg flag saying which list their layer indexes; a background
    // always indexes backgrounds.
    const bool bg = o.k == k::background || ((o.k == k::button || o.k == k::field) && o.bg);
    if (o.layer < 0 || std::size_t(o.layer) >= (bg ? stack_.backgrounds.size() : stack_.cards.size()))
      return nullptr;
    if ((o.k == k::button || o.k == k::field) &&
        (o.part < 0 || std::size_t(o.part) >= p_->layerof(o).parts.size()))
      return nullptr;
  }
  auto at = p_->props.find(p_->key(o) + "." + property);
  return at == p_->props.end() ? nullptr : &at->second;
}

// Each message is run before the next is started. If a handler blocks, the method returns there,
// so that the caller can resume it.
void engine::open() {
  if (stack_.cards.empty()) return;
  p_->opened = true;
  for (const char* m : {"openstack", "openbackground", "opencard"}) {
    p_->startmessage(m, card(), {});
    run(100000);
    if (state_ == runstate::blocked) return;
  }
}

void engine::impl::startmessage(const std::string& msg, objectid to, std::vector<value> params) {
  e.runstart_ = e.steps_;
  e.state_ = runstate::running;
  e.error_.clear();
  e.unavailable_.clear();
  std::vector<objectid> path = pathfrom(to);
  std::string m = lowered(msg);
  // Copied before params is moved into dispatch, because keytaken needs the values afterwards;
  // other messages skip the copy.
  std::vector<value> keep = m == "keydown" || m == "arrowkey" ? params : std::vector<value>{};
  if (!dispatch(m, false, std::move(params), path, 0, to, false)) {
    keytaken(m, keep);
    // arrowKey's card change sends closeCard and openCard: they run on.
    if (frames.empty()) e.state_ = runstate::finished;
  }
}

// False means the message was refused because a script is under way or the stack has no cards.
// True means only that it was taken: a failure at the start shows in the state, and the handler
// still needs run or step.
bool engine::send(const std::string& message, objectid to, std::vector<value> params) {
  if (state_ == runstate::running || state_ == runstate::blocked) return false;
  if (stack_.cards.empty()) return false;
  try {
    p_->startmessage(message, to, std::move(params));
  } catch (const failure& f) {
    state_ = runstate::error;
    error_ = f.message;
    unavailable_ = f.unavailable;
  }
  return true;
}

bool engine::domessage(const std::string& text) {
  if (state_ == runstate::running || state_ == runstate::blocked) return false;
  if (stack_.cards.empty()) return false;
  auto sc = std::make_unique<script>();
  compilestatements(text, *sc);
  // Diagnostics alone don't stop the text: if there is a handler, it runs, and an unparsed
  // statement fails when it is reached.
  if (!sc->diagnostics.empty() && sc->handlers.empty()) {
    state_ = runstate::error;
    error_ = sc->diagnostics.front();
    return true;
  }
  state_ = runstate::running;
  runstart_ = steps_;
  error_.clear();
  unavailable_.clear();
  const handler* hd = &sc->handlers.front();
  try {
    p_->pushframe(hd, sc.get(), card(), card(), "", {}, p_->pathfrom(card()), 0, false);
    frame& f = p_->top();
    // Variables of the message box are global.
    f.msgbox = true;
    for (std::size_t i = 0; i < hd->slotnames.size(); ++i) {
      auto g = p_->globals.find(hd->slotnames[i]);
      // Points slots at globals that already exist, so assignments reach them directly. "it" is
      // left out and stays with the frame.
      if (hd->slotnames[i] != "it" && g != p_->globals.end()) f.refs[i] = &g->second;
    }
    // The frame takes over the script, since its handler pointer leads into it. The move leaves
    // the script at the same address, so hd stays valid.
    f.owned = std::move(sc);
  } catch (const failure& fl) {
    state_ = runstate::error;
    error_ = fl.message;
  }
  return true;
}

// An index out of range is ignored, and no open or close messages are sent.
void engine::setcard(int index) {
  if (index >= 0 && index < int(stack_.cards.size())) current_ = index;
}

// Looks in the object's own script only, not along the message path.
bool engine::handles(objectid o, const std::string& message) {
  const ir::script* sc = p_->scriptof(o);
  return sc && sc->find(lowered(message), false);
}

// Compiles the reference as the argument of a return statement, then resolves that argument
// without running the statement. Works only while no frames exist, since it pushes one of its own;
// anything but a single object reference gives an empty objectid.
objectid engine::find(const std::string& reference) {
  if (stack_.cards.empty() || !p_->frames.empty()) return {};
  auto sc = std::make_unique<ir::script>();
  compilestatements("return " + reference, *sc);
  if (!sc->diagnostics.empty() || sc->handlers.empty() || sc->handlers[0].body.size() != 1) return {};
  const ir::stmt& st = sc->handlers[0].body[0];
  if (st.kind != ir::sk::return_ || st.args.empty() || st.args[0]->kind != ir::nk::object) return {};
  objectid out;
  try {
    p_->pushframe(&sc->handlers[0], sc.get(), card(), card(), "", {}, {}, 0, false);
    out = p_->object(*st.args[0]);
  } catch (const failure&) {
    out = {};
  }
  // The frame points into sc, so it must go before sc is destroyed on return.
  p_->frames.clear();
  return out;
}

runstate engine::run(long limit) {
  for (long i = 0; i < limit && state_ == runstate::running; ++i) step();
  return state_;
}

void engine::abort(const std::string& why) {
  p_->frames.clear();
  state_ = runstate::error;
  error_ = why;
}

// Does nothing unless blocked. Without a reply, an answer dialogue counts as its first button, or
// "OK" if it has none; an ask leaves "it" empty and sets the result to "Cancel". "it" is stored
// only if the handler has a slot of that name.
void engine::resume(std::optional<std::string> reply) {
  if (state_ != runstate::blocked) return;
  if (block_.k == blockinfo::kind::answer) {
    std::string r = reply ? *reply : (block_.buttons.empty() ? "OK" : block_.buttons.front());
    if (!p_->frames.empty()) {
      frame& f = p_->top();
      for (std::size_t i = 0; i < f.h->slotnames.size(); ++i)
        if (f.h->slotnames[i] == "it") f.var(int(i)) = value(r), f.assigned[i] = 1;
    }
  } else if (block_.k == blockinfo::kind::ask) {
    if (!p_->frames.empty()) {
      frame& f = p_->top();
      for (std::size_t i = 0; i < f.h->slotnames.size(); ++i)
        if (f.h->slotnames[i] == "it") f.var(int(i)) = value(reply ? *reply : ""), f.assigned[i] = 1;
    }
    p_->result = value(reply ? "" : "Cancel");
  }
  block_ = {};
  state_ = p_->frames.empty() ? runstate::finished : runstate::running;
}

// One step runs one statement, or restarts a loop, or closes a block, or ends the frame. Rewinding
// a loop therefore uses a step of its own, and even a loop with an empty body gives control back
// to the caller.
void engine::impl::stepone() {
  frame& f = top();
  if (f.cur.empty()) {
    endframe(value(), false);
    return;
  }
  cursor& c = f.cur.back();
  if (c.pc >= c.block->size()) {
    if (c.loop && loopnext(c)) {
      c.pc = 0;
    } else {
      f.cur.pop_back();
      if (f.cur.empty()) endframe(value(), false);
    }
    return;
  }
  // pc moves on before exec, so c isn't touched afterwards; step counts on this and finds the
  // failing statement at pc - 1.
  const stmt& st = (*c.block)[c.pc++];
  exec(st);
}

runstate engine::step() {
  if (state_ != runstate::running) return state_;
  impl& I = *p_;
  if (I.frames.empty()) return state_ = runstate::finished;
  ++steps_;
  try {
    I.stepone();
  } catch (const failure& fl) {
    // A quiet failure ends the whole run as finished, with no error text.
    if (fl.quiet) {
      I.frames.clear();
      state_ = runstate::finished;
      return state_;
    }
    std::string where;
    if (!I.frames.empty()) {
      frame& f = I.top();
      where = I.describe(f.me);
      const std::vector<stmt>* b = f.cur.empty() ? nullptr : f.cur.back().block;
      if (b && f.cur.back().pc > 0 && f.cur.back().pc <= b->size())
        where += ", line " + std::to_string((*b)[f.cur.back().pc - 1].line);
      if (!f.h->name.empty()) where += " (" + f.h->name + ")";
    }
    error_ = fl.message + (where.empty() ? "" : " in " + where);
    unavailable_ = fl.unavailable;
    I.frames.clear();
    state_ = runstate::error;
  }
  // The last frame may have ended in this step. A blocked or failed state is left as it is.
  if (state_ == runstate::running && I.frames.empty()) state_ = runstate::finished;
  return state_;
}

}  // namespace talk
