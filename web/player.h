// The player core: one stack live in a page. It holds the stack's bytes and
// a talk::engine over them, draws the current card through render/ exactly
// as stack2png draws it, and turns the page's mouse, keys and clock into
// HyperCard's messages. Nothing here waits: the page calls tick() on every
// frame, and each tick runs at most `budget` statements, so a script that
// never ends leaves the page answering (a run past the engine's maxsteps
// ends in an error event).
//
// Messages go where HyperCard sent them: mouseDown, mouseStillDown (each
// tick while the button is held), mouseUp (only when released over the
// object it went down on), mouseEnter, mouseLeave and mouseWithin to the
// topmost visible button or locked field under the mouse (card parts over
// background parts, later parts over earlier), to the card when none is
// there; a click in an unlocked field gives it the text focus. keyDown with
// the character goes to the focused field or the card, then the engine's
// defaults (typing into the focused field); return, enter, tab and the
// arrows send returnInField/enterInField in an unlocked focused field,
// returnKey, enterKey, tabKey and arrowKey otherwise. idle goes to the card
// on every tick nothing else runs.
//
// A run that waits is blocked: answer and ask until the host calls
// resume(); wait until the page's clock has moved past it (or resume());
// a sound goes on at once (its event tells the host what to play); a
// visual effect plays on the page's clock (effect()) and the run goes on
// when it is over.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/compose.h"
#include "stack/stack.h"
#include "talk/engine.h"
#include "web/effects.h"

namespace web {

// Something for the host to show or do. kind: go, dialog, sound, effect,
// beep, message (a line for the message box), unavailable (an external or
// a command the engine lacks, something outside the stack), error.
struct hostevent {
  std::string kind;
  std::string detail;
};

// A visible field of the current card, as the host overlays it for editing.
struct fieldview {
  bool bg = false;
  int id = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  bool locked = false;
  std::string text;   // UTF-8, LF line ends
  std::string font;   // the classic name
  int size = 0;
  std::string style;  // the text style: "plain", or "bold,italic" ...
  std::string align;  // "left", "center", "right"
  int scroll = 0;     // a scrolling field's scroll, as its scripts set it (else 0)
};

// The answer of tick().
enum class tickstate : std::uint8_t { idle = 0, running = 1, blocked = 2, error = 3 };

class player {
 public:
  player();
  ~player();
  player(const player&) = delete;
  player& operator=(const player&) = delete;

  // Opens a stack from its bytes and its resource fork (may be empty):
  // 0 opened; 1 opened with problems (damaged); 2 not a stack (or one with
  // no card). `name` is the stack's name for its scripts. `strikes`
  // (render/strikes.h; may be empty) are the faces its text is drawn in,
  // before any other; strikes that cannot be read are an error event.
  int open(std::string stack, std::string fork, const std::string& name,
           const std::string& strikes = {});
  // The stack's problems, in the words of the native programs.
  const std::vector<std::string>& problems() const { return problems_; }
  bool opened() const { return engine_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }

  // Goes to card `index` (0-based, stack order) and sends openStack,
  // openBackground and openCard (run by the following ticks).
  void start(int index);
  // The current card (0-based).
  int card() const;

  // what: 0 move, 1 down, 2 up; card pixel coordinates.
  void mouse(int what, int x, int y);
  // A character (UTF-8), or "return" "enter" "tab" "backspace" "left"
  // "right" "up" "down"; mods: 1 shift, 2 option, 4 command, 8 control.
  void key(const std::string& key, int mods);
  // The page's clock (ticks since start); runs at most `budget` statements.
  tickstate tick(double ticks, long budget);

  // What the run waits for (kind none when it does not).
  const talk::blockinfo& blocked() const;
  // The reply to answer (the button) or ask (the text; cancelled: Cancel);
  // ends a wait, an effect or a sound early.
  void resume(const std::string& reply, bool cancelled);
  // The events since the last call.
  std::vector<hostevent> takeevents();

  // True when the card's pixels changed since the last pixels().
  bool redraw();
  // RGBA, width * height * 4, of the card as it is now (during a visual
  // effect: its frame at the last effect() time).
  const std::vector<std::uint8_t>& pixels();
  // The card drawn as stack2png draws it: one bit per pixel, 1 black.
  const render::canvas& drawn();

  std::vector<fieldview> fields();
  // The user's edit of an unlocked field of the current card.
  void settext(bool bg, int id, const std::string& text);
  // True while a visual effect plays; its frame at `ticks` is in pixels().
  bool effect(double ticks);

  // The live stack, for the crawl and the tests; nullptr before open().
  talk::engine* engine() { return engine_.get(); }
  const hcstack::stack* stack() const { return content_.get(); }
  const std::string& name() const { return name_; }

  struct pagehost;

 private:
  struct message {
    std::string name;
    talk::objectid to;
    std::vector<talk::value> params;
  };
  talk::objectid hit(int x, int y) const;
  bool lockedfield(talk::objectid o) const;
  bool usablefocus() const;
  int scrollof(talk::objectid field) const;
  void post(const std::string& name, talk::objectid to, std::vector<talk::value> params = {});
  bool blockstarted();
  void collect();
  void render();
  void decode(long at);
  const picture* pictureat(long at);

  std::string data_, fork_, name_;
  std::unique_ptr<hcstack::stack> content_;
  std::unique_ptr<pagehost> host_;
  std::unique_ptr<talk::engine> engine_;
  std::unique_ptr<render::iconset> icons_;
  std::unique_ptr<render::painter> painter_;
  std::map<long, render::decoded> decoded_;
  std::vector<std::string> problems_;
  int width_ = 0, height_ = 0;

  std::deque<message> pending_;
  std::vector<hostevent> events_;
  std::size_t seenevents_ = 0, seenmessages_ = 0;
  talk::objectid down_, over_;
  bool mousedown_ = false;
  double now_ = 0;
  double waituntil_ = -1;
  long runstart_ = 0;  // the engine's steps when the running message was sent

  // The pixels: what the card looks like now, and what the host was given.
  render::canvas canvas_;
  std::vector<std::uint8_t> rgba_, shown_, before_, frame_;
  web::effect effect_;
  long drawnsteps_ = -1;
  int drawncard_ = -1;
  bool stale_ = true;
  bool effecting_ = false;
  double effectstart_ = -1;
};

}  // namespace web
