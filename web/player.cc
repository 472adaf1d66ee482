/*
 * Plays a stack for a page: messages wait in a queue, a clock call runs them through the engine,
 * and the current card is drawn to RGBA pixels. open() must succeed before the rest has any
 * effect, and start() queues the opening messages. mouse() and key() run no script themselves;
 * tick() does, and it stops at a block that the clock or resume() ends. Events gather in events_
 * until the page takes them. After the first image, drawing waits until pixels are asked for, and
 * the step count, the card and stale_ tell whether the last image still holds.
 */
#include "web/player.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/bytes.h"
#include "render/bitmapfont.h"
#include "render/strikes.h"
#include "resource/forkchain.h"

namespace web {

using talk::objectid;
using okind = talk::objectid::kind;
using bkind = talk::blockinfo::kind;
using web::effectkind;

// The engine's view of the page: its clock, the mouse and the keys held.
struct player::pagehost : talk::host {
  // Set by tick() alone, so time stands still for a script within one call. A loop that watches
  // the ticks sees them move only from one tick() to the next.
  double ticksnow = 0;
  int x = 0, y = 0;
  bool down = false;
  int mods = 0;
  unsigned seed = 1;
  double seconds() override { return 2871590400.0 + ticksnow / 60.0; }  // from 1 Jan 1995
  long ticks() override { return long(ticksnow); }
  std::string mouseloc() override { return std::to_string(x) + "," + std::to_string(y); }
  bool mousedown() override { return down; }
  bool keydown(const std::string& key) override {
    // The bits are those the page passes to key(). Any other key name gives bit 0 and so reads as
    // not held.
    const int bit = key == "shift" ? 1 : key == "option" ? 2 : key == "command" ? 4 : key == "control" ? 8 : 0;
    return (mods & bit) != 0;
  }
  long random(long n) override {
    // The seed starts at 1 with each new host, so every open gives the same sequence. The
    // remainder plus 1 lies in 1 to n, and an n of zero or less gives 0.
    seed = seed * 1103515245u + 12345u;
    return n > 0 ? long((seed >> 16) % unsigned(n)) + 1 : 0;
  }
};

player::player() = default;
player::~player() = default;

int player::open(std::string stack, std::string fork, const std::string& name,
                 const std::string& strikes) {
  // The engine and the painter go first, since they were built on the host, content and icons
  // replaced below. If this open fails, engine_ stays null, and that is what makes the other
  // methods return early.
  engine_.reset();
  painter_.reset();
  decoded_.clear();
  problems_.clear();
  pending_.clear();
  events_.clear();
  // Nothing of the stack before carries over: the engine's events and lines
  // are counted from its first, and no object of it is under the mouse.
  seenevents_ = seenmessages_ = 0;
  down_ = over_ = {};
  mousedown_ = false;
  waituntil_ = -1;
  runstart_ = 0;
  effecting_ = false;
  effectstart_ = -1;
  shown_.clear();
  before_.clear();
  frame_.clear();
  drawnsteps_ = drawncard_ = -1;
  // Moved into members before they are read, so anything that refers to these bytes has valid
  // storage until the next open.
  data_ = std::move(stack);
  fork_ = std::move(fork);
  name_ = name;
  hcstack::options opts;
  opts.keepraw = false;
  content_ = std::make_unique<hcstack::stack>(hcstack::read(base::bytes(data_), opts));
  for (const hcstack::problem& p : content_->problems) problems_.push_back(base::problemtext(p));
  // Later code indexes the cards by the current card without a check, so a stack with no cards
  // must be turned away here.
  if (!content_->isstack || content_->cards.empty()) {
    if (problems_.empty()) problems_.push_back(content_->isstack ? "the stack has no cards" : "not a stack");
    return 2;
  }
  host_ = std::make_unique<pagehost>();
  engine_ = std::make_unique<talk::engine>(*content_, name_, *host_);
  for (const std::string& s : engine_->scriptproblems) problems_.push_back(s);
  // The icons and bitmap fonts as stack2png finds them in the stack's fork.
  resource::forkchain chain;
  chain.own(base::bytes(fork_), "");
  // The painter gets a bare pointer to the icons, so they are made before it and kept in a member
  // that must outlive it.
  icons_ = std::make_unique<render::iconset>(chain.buttonicons());
  painter_ = std::make_unique<render::painter>(engine_->stackcopy(),
                                               render::bitmapfaces::fromforks(chain.forks()),
                                               icons_.get());
  // Strikes that cannot be read do not fail the open: the page gets an error event and the painter
  // keeps the fonts it has.
  if (!strikes.empty()) {
    base::problem why;
    if (auto set = render::readstrikes(base::bytes(strikes), why))
      painter_->textfonts().usestrikes(std::move(set));
    else
      events_.push_back({"error", "the strikes cannot be read: " + base::problemtext(why)});
  }
  stale_ = true;
  // Drawing now sets the width, height and pixels before any message runs.
  render();
  // 1 means the stack opened but its file had problems. Script problems are listed in problems_
  // yet leave the result at 0.
  return content_->problems.empty() ? 0 : 1;
}

void player::start(int index) {
  if (!engine_) return;
  // A run in progress is aborted and its queue dropped, so no message meant for the earlier run
  // reaches the new one. The opening messages are only queued here; the next tick() sends them.
  if (engine_->state() == talk::runstate::running || engine_->state() == talk::runstate::blocked)
    engine_->abort("started again");
  pending_.clear();
  engine_->setcard(index);
  engine_->focus = {};
  post("openStack", engine_->card());
  post("openBackground", engine_->card());
  post("openCard", engine_->card());
  stale_ = true;
}

int player::card() const { return engine_ ? engine_->currentcard() : 0; }

// ---------------------------------------------------------------------------
// The mouse and the keys.

// The topmost visible button or field under (x, y): card parts over the
// background's, later parts over earlier; the card when there is none.
objectid player::hit(int x, int y) const {
  const hcstack::stack& st = engine_->stackcopy();
  const int ci = engine_->currentcard();
  const hcstack::card& c = st.cards[std::size_t(ci)];
  const long bi = st.findbackground(c.background);
  for (int layer = 0; layer < 2; ++layer) {
    if (layer == 1 && bi < 0) break;
    const hcstack::layer& l =
        layer == 0 ? static_cast<const hcstack::layer&>(c) : st.backgrounds[std::size_t(bi)];
    // Goes backwards because later parts lie on top, so the first match is the topmost one.
    for (int pi = int(l.parts.size()) - 1; pi >= 0; --pi) {
      const hcstack::part& p = l.parts[std::size_t(pi)];
      if (!p.visible) continue;
      // Right and bottom are exclusive: a part from 10 to 20 takes x = 10 to 19, so two parts that
      // share an edge never both match.
      if (x >= p.r.left && x < p.r.right && y >= p.r.top && y < p.r.bottom) {
        return {p.type == hcstack::parttype::button ? okind::button : okind::field, layer == 1,
                layer == 0 ? ci : int(bi), pi};
      }
    }
  }
  return engine_->card();
}

// Indexes the stack with the object's numbers unchecked, so a field passed here must exist, as one
// fresh from hit() does.
bool player::lockedfield(objectid o) const {
  if (o.k != okind::field) return false;
  const hcstack::stack& st = engine_->stackcopy();
  const hcstack::layer& l = o.bg ? static_cast<const hcstack::layer&>(st.backgrounds[std::size_t(o.layer)])
                                 : st.cards[std::size_t(o.layer)];
  return l.parts[std::size_t(o.part)].lock_text;
}

// The focused field is an unlocked field of the current card.
bool player::usablefocus() const {
  const objectid& f = engine_->focus;
  if (f.k != okind::field || f.layer < 0 || f.part < 0) return false;
  const hcstack::stack& st = engine_->stackcopy();
  const hcstack::card& c = st.cards[std::size_t(engine_->currentcard())];
  // The focus may still name a field of a card that was left. A background field stays usable on
  // any card with the same background, a card field only on its own card.
  if (f.bg ? f.layer != st.findbackground(c.background) : f.layer != engine_->currentcard()) return false;
  const hcstack::layer& l = f.bg ? static_cast<const hcstack::layer&>(st.backgrounds[std::size_t(f.layer)])
                                 : st.cards[std::size_t(f.layer)];
  return std::size_t(f.part) < l.parts.size() && !l.parts[std::size_t(f.part)].lock_text;
}

// Only queues the message. tick() sends the queue in order, each message once the run before it
// has ended.
void player::post(const std::string& name, objectid to, std::vector<talk::value> params) {
  pending_.push_back({name, to, std::move(params)});
}

void player::mouse(int what, int x, int y) {
  if (!engine_) return;
  host_->x = x;
  host_->y = y;
  objectid at = hit(x, y);
  // An unlocked field takes the click as the place to type.
  const bool typing = at.k == okind::field && !lockedfield(at);
  if (what == 0) {
    // Enter and leave are posted only when the object under the mouse changes, leave first. Moves
    // within one object post nothing.
    if (!(at == over_)) {
      if (over_.k == okind::button || over_.k == okind::field) post("mouseLeave", over_);
      if (at.k == okind::button || at.k == okind::field) post("mouseEnter", at);
      over_ = at;
    }
    return;
  }
  if (what == 1) {
    host_->down = mousedown_ = true;
    if (typing) {
      // With down_ cleared, typing clicks send no mouseDown, no mouseStillDown and no mouseUp.
      engine_->focus = at;
      down_ = {};
      return;
    }
    down_ = at;
    post("mouseDown", at);
    return;
  }
  // A release counts only after a press seen by this player. mouseUp needs the same object at both
  // ends, so sliding off a button before letting go sends nothing.
  if (what == 2 && mousedown_) {
    host_->down = mousedown_ = false;
    if (down_.k != okind::none && at == down_) post("mouseUp", at);
    down_ = {};
  }
}

void player::key(const std::string& k, int mods) {
  if (!engine_) return;
  // Stored before k is looked at, so a call with an empty key posts nothing but still updates what
  // keydown() answers.
  host_->mods = mods;
  const bool infield = usablefocus();
  const objectid to = infield ? engine_->focus : engine_->card();
  if (k == "return") {
    post(infield ? "returnInField" : "returnKey", to);
  } else if (k == "enter") {
    post(infield ? "enterInField" : "enterKey", to);
  } else if (k == "tab") {
    post("tabKey", to);
  } else if (k == "left" || k == "right" || k == "up" || k == "down") {
    post("arrowKey", to, {talk::value(k)});
  } else if (k == "backspace") {
    // Deletes the character before the end of the focused field's text.
    post("keyDown", to, {talk::value(std::string("\b"))});
  } else if (!k.empty()) {
    post("keyDown", to, {talk::value(k)});
  }
}

// ---------------------------------------------------------------------------
// The clock.

// A run that stopped for something the page plays or waits for. Returns
// true when the run goes on at once: a sound plays beside it (its event
// names the notes for the host, when it has any), a wait of no time.
bool player::blockstarted() {
  const talk::blockinfo& b = engine_->blocked();
  if (b.k == bkind::sound) {
    if (!b.deflt.empty()) {
      // Searches from the newest event back for the sound that caused this block. It can be found
      // because tick() calls collect() before this method.
      for (auto e = events_.rbegin(); e != events_.rend(); ++e) {
        if (e->kind != "sound") continue;
        nlohmann::ordered_json j = {{"name", b.prompt}, {"notes", b.deflt}, {"tempo", b.ticks}};
        e->detail = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        break;
      }
    }
    engine_->resume();
    return true;
  }
  if (b.k == bkind::wait && b.ticks <= 0) {
    engine_->resume();
    return true;
  }
  if (b.k == bkind::wait) {
    waituntil_ = now_ + std::max(0.0, b.ticks);
  } else if (b.k == bkind::effect) {
    // The old image stays; the new card plays in over it. Words that name
    // no effect are a plain cut.
    std::string why;
    if (!web::parseeffect(b.prompt, effect_, why)) effect_ = {};
    // The effect starts from the image the page last fetched, or from the last one drawn when none
    // was fetched yet.
    before_ = shown_.empty() ? rgba_ : shown_;
    frame_.clear();
    // Blending needs two images of one size. Otherwise effecting_ stays false and the next tick()
    // resumes the script at once.
    effecting_ = effect_.kind != effectkind::plain && before_.size() == rgba_.size();
    // -1 leaves the start open: the first tick() or effect() call after this sets it, so the
    // effect does not lose time before the page gets to it.
    effectstart_ = -1;
    stale_ = true;
  }
  return false;
}

// The engine's new events and message box lines, in the host's words.
void player::collect() {
  for (; seenevents_ < engine_->events.size(); ++seenevents_) {
    const talk::event& ev = engine_->events[seenevents_];
    std::string kind = ev.kind;
    std::string detail = ev.detail;
    if (kind == "contained") kind = "unavailable";
    if (kind == "flash") kind = "effect", detail = "flash " + detail;
    events_.push_back({kind, detail});
  }
  for (; seenmessages_ < engine_->messages.size(); ++seenmessages_)
    events_.push_back({"message", engine_->messages[seenmessages_]});
  // The engine keeps everything; the player only what was not taken.
  if (seenevents_ > 256) {
    engine_->events.clear();
    seenevents_ = 0;
  }
  if (seenmessages_ > 256) {
    engine_->messages.clear();
    seenmessages_ = 0;
  }
}

tickstate player::tick(double ticks, long budget) {
  if (!engine_) return tickstate::idle;
  now_ = ticks;
  host_->ticksnow = ticks;
  // At least one step, so that every call makes progress.
  if (budget < 1) budget = 1;
  using rs = talk::runstate;
  if (engine_->state() == rs::blocked) {
    const talk::blockinfo& b = engine_->blocked();
    // An effect ends by the page's clock too, played or not.
    if (b.k == bkind::effect && effecting_) {
      if (effectstart_ < 0) effectstart_ = now_;
      if (now_ - effectstart_ >= web::effectticks(effect_)) effecting_ = false;
    }
    // Waits and effects end by the clock. An answer or ask block stays until the page calls
    // resume().
    if ((b.k == bkind::wait && now_ >= waituntil_) ||
        (b.k == bkind::effect && !effecting_)) {
      engine_->resume();
    } else {
      return tickstate::blocked;
    }
  }
  bool generated = false;
  bool erred = false;
  long left = budget;
  while (left > 0) {
    const rs st = engine_->state();
    if (st == rs::running) {
      const long before = engine_->steps();
      // Runs no further than the budget or the rest of this message's allowance, whichever is
      // less: with 950 of 1000 steps used and 200 left in the budget, it runs 50.
      rs now = engine_->run(std::min(left, engine_->maxsteps - (before - runstart_)));
      // Charges at least 1, so a run that stops without taking a step cannot keep this loop going
      // forever.
      left -= std::max(1L, engine_->steps() - before);
      // The allowance counts from runstart_, which is set when a message is sent. It therefore
      // spans several tick() calls, and an endless loop is stopped even when each call has a small
      // budget.
      if (now == rs::running && engine_->steps() - runstart_ >= engine_->maxsteps) {
        engine_->abort("stopped after " + std::to_string(engine_->maxsteps) +
                       " statements (an endless loop?)");
        now = engine_->state();
      }
      collect();
      if (now == rs::blocked) {
        if (blockstarted()) continue;
        return tickstate::blocked;
      }
      if (now == rs::error) {
        // Remembered rather than returned, so one failing script does not keep the queued messages
        // after it from being sent.
        erred = true;
        if (!engine_->unavailable().empty())
          events_.push_back({"unavailable", engine_->unavailable()});
        else
          events_.push_back({"error", engine_->error()});
      }
      if (now == rs::running) break;
      continue;
    }
    if (pending_.empty() && !generated) {
      // What HyperCard sends while the user holds still.
      generated = true;
      if (mousedown_ && down_.k != okind::none) post("mouseStillDown", down_);
      if (over_.k == okind::button || over_.k == okind::field) post("mouseWithin", over_);
      post("idle", engine_->card());
    }
    if (pending_.empty()) break;
    message m = std::move(pending_.front());
    pending_.pop_front();
    // Must be taken before send(), so that the new message starts with a full allowance.
    runstart_ = engine_->steps();
    engine_->send(m.name, m.to, std::move(m.params));
    --left;
  }
  // Picks up what was recorded after the last collect() in the loop, such as by a message sent
  // with the last of the budget.
  collect();
  if (engine_->state() == rs::blocked && !blockstarted()) return tickstate::blocked;
  if (erred) return tickstate::error;
  // Running tells the page that work is left over for another call; idle means that the queue is
  // empty and no script is under way.
  return engine_->state() == rs::running || !pending_.empty() ? tickstate::running : tickstate::idle;
}

const talk::blockinfo& player::blocked() const {
  // Gives the reference something to point to when there is no block or no engine.
  static const talk::blockinfo none;
  return engine_ && engine_->state() == talk::runstate::blocked ? engine_->blocked() : none;
}

void player::resume(const std::string& reply, bool cancelled) {
  if (!engine_ || engine_->state() != talk::runstate::blocked) return;
  // Copied out first, because the block belongs to the engine and resuming moves it on.
  const bkind k = engine_->blocked().k;
  if (k == bkind::effect) effecting_ = false, frame_.clear();
  // The reply reaches an answer block even when cancelled is set, but a cancelled ask resumes
  // without one. Calling this during a wait or an effect cuts it short.
  if (k == bkind::answer || (k == bkind::ask && !cancelled))
    engine_->resume(reply);
  else
    engine_->resume();
}

std::vector<hostevent> player::takeevents() {
  std::vector<hostevent> out;
  out.swap(events_);
  return out;
}

// ---------------------------------------------------------------------------
// The pixels.

void player::decode(long at) {
  // Each bitmap is decoded once per open, even if unusable; open() empties the cache.
  if (decoded_.count(at)) return;
  const hcstack::bitmap& b = engine_->stackcopy().bitmaps[std::size_t(at)];
  render::decoded& d = decoded_[at];
  render::decodebitmap(d, reinterpret_cast<const char*>(b.block.data()), b.block.size(), b.layout);
}

const picture* player::pictureat(long at) {
  if (at < 0) return nullptr;
  decode(at);
  // render() holds two of these pointers at once, so decoded_ must keep its elements in place when
  // another is added.
  const render::decoded& d = decoded_[at];
  return d.usable ? &d.pict : nullptr;
}

// The card composed as stack2png composes it: the background's picture
// when its block was read whole, the card's picture, the parts.
void player::render() {
  const hcstack::stack& st = engine_->stackcopy();
  const hcstack::card& c = st.cards[std::size_t(engine_->currentcard())];
  const long bi = st.findbackground(c.background);
  const picture* bg = nullptr;
  if (bi >= 0) {
    const hcstack::background& back = st.backgrounds[std::size_t(bi)];
    if (back.whole && back.bitmap != 0) bg = pictureat(st.findbitmap(back.bitmap));
  }
  const picture* cp = c.bitmap != 0 ? pictureat(st.findbitmap(c.bitmap)) : nullptr;
  std::vector<render::missingicon> missing;
  render::composecard(canvas_, st, &c, bg, cp, &painter_->drawer(), missing);
  width_ = canvas_.width;
  height_ = canvas_.height;
  // Starts all white and opaque. The loop below only blackens the three colour bytes, so alpha
  // stays 255.
  rgba_.assign(std::size_t(width_) * std::size_t(height_) * 4, 255);
  for (int y = 0; y < height_; ++y) {
    const unsigned char* row = canvas_.bits.data() + std::size_t(y) * std::size_t(canvas_.rowbytes);
    std::uint8_t* out = rgba_.data() + std::size_t(y) * std::size_t(width_) * 4;
    // The highest bit is the leftmost pixel: x = 10 reads byte 1 with mask 0x80 >> 2 = 0x20.
    for (int x = 0; x < width_; ++x, out += 4)
      if (row[x >> 3] & (0x80 >> (x & 7))) out[0] = out[1] = out[2] = 0;
  }
  drawnsteps_ = engine_->steps();
  drawncard_ = engine_->currentcard();
  stale_ = false;
}

const render::canvas& player::drawn() {
  // Any statement may have changed the card, so a moved step count is enough to draw again. stale_
  // covers changes made without running one.
  if (engine_ && (stale_ || drawnsteps_ != engine_->steps() || drawncard_ != engine_->currentcard()))
    render();
  return canvas_;
}

bool player::redraw() {
  if (!engine_) return false;
  drawn();
  // Compares with the pixels last fetched, so a script that ran without visible effect asks for no
  // repaint. A playing effect always does.
  return rgba_ != shown_ || effecting_;
}

const std::vector<std::uint8_t>& player::pixels() {
  static const std::vector<std::uint8_t> none;
  if (!engine_) return none;
  drawn();
  const std::vector<std::uint8_t>& now = effecting_ && !frame_.empty() ? frame_ : rgba_;
  // Kept as a copy, because rgba_ and frame_ change with the next drawing while redraw() and the
  // next effect need what the page really shows.
  shown_ = now;
  return now;
}

bool player::effect(double ticks) {
  if (!engine_ || !effecting_) return false;
  if (effectstart_ < 0) effectstart_ = ticks;
  const double length = web::effectticks(effect_);
  // The share of the effect that is over: 15 ticks into 60 give 0.25. A length of 0 counts as
  // finished.
  const double t = length > 0 ? (ticks - effectstart_) / length : 1;
  drawn();
  web::image from{width_, height_, 4, before_}, to{width_, height_, 4, rgba_}, out;
  // At the end the frame is dropped, so pixels() goes back to the new card, and the next tick()
  // lets the script continue.
  if (t >= 1 || !web::effectframe(effect_, from, to, t, out)) {
    effecting_ = false;
    frame_.clear();
    return false;
  }
  frame_ = std::move(out.px);
  return true;
}

// The scroll a script set (the file keeps none: a field opens scrolled to
// its top), in pixels from 0 to 32767.
int player::scrollof(objectid field) const {
  const talk::value* v = engine_->kept(field, "scroll");
  // An unset scroll or one that is no number counts as 0.
  const double d = v ? v->arithmetic().value_or(0) : 0;
  return d > 0 ? int(std::min(d, 32767.0)) : 0;
}

std::vector<fieldview> player::fields() {
  std::vector<fieldview> out;
  if (!engine_) return out;
  const hcstack::stack& st = engine_->stackcopy();
  const hcstack::card& c = st.cards[std::size_t(engine_->currentcard())];
  const long bi = st.findbackground(c.background);
  // The background comes first here, the reverse of hit(), so a later entry lies over an earlier
  // one.
  for (int layer = 0; layer < 2; ++layer) {
    if (layer == 0 && bi < 0) continue;
    const bool bg = layer == 0;
    const hcstack::layer& l = bg ? static_cast<const hcstack::layer&>(st.backgrounds[std::size_t(bi)]) : c;
    for (std::size_t i = 0; i < l.parts.size(); ++i) {
      const hcstack::part& p = l.parts[i];
      if (p.type != hcstack::parttype::field || !p.visible) continue;
      fieldview f;
      f.bg = bg;
      f.id = p.id;
      f.left = p.r.left, f.top = p.r.top, f.right = p.r.right, f.bottom = p.r.bottom;
      f.locked = p.lock_text;
      if (const hcstack::content* t = render::showntext(p, bg, c)) f.text = t->text;
      f.font = p.text_font_name;
      f.size = p.text_size;
      std::vector<std::string> names = hcstack::stylenames(p.text_style);
      for (std::size_t i = 0; i < names.size(); ++i) f.style += (i ? "," : "") + names[i];
      if (f.style.empty()) f.style = "plain";
      f.align = hcstack::alignname(p.text_align);
      if (p.style == int(hcstack::partstyle::scrolling))
        f.scroll = scrollof({okind::field, bg, bg ? int(bi) : engine_->currentcard(), int(i)});
      out.push_back(std::move(f));
    }
  }
  return out;
}

void player::settext(bool bg, int id, const std::string& text) {
  // Ignored while a script is partway through, but allowed during a block. Only an unlocked field
  // of the current card or its background with this id is changed.
  if (!engine_ || engine_->state() == talk::runstate::running) return;
  const hcstack::stack& st = engine_->stackcopy();
  const hcstack::card& c = st.cards[std::size_t(engine_->currentcard())];
  const long bi = st.findbackground(c.background);
  if (bg && bi < 0) return;
  const hcstack::layer& l = bg ? static_cast<const hcstack::layer&>(st.backgrounds[std::size_t(bi)]) : c;
  for (std::size_t i = 0; i < l.parts.size(); ++i) {
    const hcstack::part& p = l.parts[i];
    if (p.id != id || p.type != hcstack::parttype::field || p.lock_text) continue;
    engine_->settext({okind::field, bg, bg ? int(bi) : engine_->currentcard(), int(i)}, text);
    // No statement runs here, so the step count would not show that the image is out of date.
    stale_ = true;
    return;
  }
}

}  // namespace web
