// The HyperTalk engine: a live copy of one stack, the message path over its
// objects, and a loop that runs one statement at a time.
//
// The engine does no I/O. Everything outside the stack comes from a host:
// the clock, the mouse and keys, and what the user answers. A statement that
// has to wait for the user or for time (answer, ask, wait, a visual effect,
// a sound) stops the run: step() returns `blocked` with what it waits for,
// and the host calls resume() when it is done, with the answer if any. This
// is the shape of lua_yield and lua_resume: the engine keeps every running
// handler on its own stack of frames, so nothing on the C++ stack is lost
// when it stops.
//
// Nothing outside the engine's copy is changed: `set the script`, a
// message sent to HyperCard, writes to files or to other stacks change only
// the copy, or nothing, and are recorded in `events` for the host to show.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "stack/stack.h"
#include "talk/code.h"
#include "talk/value.h"

namespace talk {

// What the engine needs from outside.
class host {
 public:
  virtual ~host() = default;
  // Seconds since 1904 (local time), and ticks (1/60 s) since start.
  virtual double seconds() { return 0; }
  virtual long ticks() { return 0; }
  virtual std::string mouseloc() { return "0,0"; }
  virtual bool mousedown() { return false; }
  virtual bool keydown(const std::string& /*key: shift, option, command, control*/) { return false; }
  // A random integer 1..n.
  virtual long random(long n) { return n > 0 ? 1 : 0; }
};

// An object of the live stack.
struct objectid {
  enum class kind : std::uint8_t { none, stack, background, card, button, field } k = kind::none;
  bool bg = false;      // a part of the background layer
  int layer = -1;       // index of the card or background
  int part = -1;        // index into that layer's parts
  bool operator==(const objectid&) const = default;
};

// Why the run stopped.
enum class runstate : std::uint8_t { idle, running, blocked, finished, error };

// What a blocked run waits for.
struct blockinfo {
  enum class kind : std::uint8_t { none, answer, ask, wait, effect, sound } k = kind::none;
  std::string prompt;               // answer / ask: the question; effect / sound: the name
  std::vector<std::string> buttons; // answer: the buttons
  std::string deflt;                // ask: the default reply; sound: the notes
  double ticks = 0;                 // wait: how long; sound: the tempo (0: none given)
};

// Something the engine did that the host may want to know or show.
struct event {
  std::string kind;     // "go", "dialog", "contained", "sound", "effect", "beep", "message"
  std::string detail;
};

class engine {
 public:
  engine(const hcstack::stack& stack, std::string stackname, host& h);
  ~engine();
  engine(const engine&) = delete;
  engine& operator=(const engine&) = delete;

  // Start a message at an object (button, field, card ...): the message
  // path from there. Opens the stack first the first time (openStack,
  // openBackground, openCard) unless `quiet`. Returns false when a run is
  // already going.
  bool send(const std::string& message, objectid to, std::vector<value> params = {});
  // Runs statements typed as in the message box, on the current card.
  bool domessage(const std::string& text);
  // Send openStack, openBackground, openCard to the current card.
  void open();

  // Runs until the run ends, blocks, or `limit` statements were run.
  runstate run(long limit);
  // One statement.
  runstate step();
  // Goes on after a block: `reply` is the answer button, or the text of
  // ask (nullopt: Cancel).
  void resume(std::optional<std::string> reply = std::nullopt);
  // Stops the current run.
  void abort(const std::string& why);

  runstate state() const { return state_; }
  const blockinfo& blocked() const { return block_; }
  // The error of a run that ended in one ("not available here: NAME" among
  // them), naming the object and line.
  const std::string& error() const { return error_; }
  // The name of the command or function that was not available, when that
  // is what ended the run; empty otherwise.
  const std::string& unavailable() const { return unavailable_; }
  // Lines the message box got (`put` with no destination).
  std::vector<std::string> messages;
  std::vector<event> events;
  long steps() const { return steps_; }
  // The statements one run (a send or a message-box run) may take in all,
  // counted inside function calls too, which cannot stop half-way: past it
  // the run ends in an error.
  long maxsteps = 10000000;
  // The stack a `go` left for (Home, another stack), which ended the run.
  const std::string& leftstack() const { return leftstack_; }

  // The live stack.
  int currentcard() const { return current_; }
  int cardid() const;
  const hcstack::stack& stackcopy() const { return stack_; }
  // Finds "card button 3", "button \"Next\"", "bkgnd field id 4" ... as the
  // message box would; none when it names nothing.
  objectid find(const std::string& reference);
  objectid card() const { return {objectid::kind::card, false, current_, -1}; }
  // Makes card `index` (0-based, stack order) the current one, sending no
  // message: a fresh start on that card.
  void setcard(int index);
  // The field that has the text focus: an unlocked field the host clicked,
  // or the one tabKey moved to. A keyDown no handler takes (or that is
  // passed) types its character there; none: the key types nowhere.
  objectid focus;
  // The object's script has a handler for the message.
  bool handles(objectid o, const std::string& message);
  std::string describe(objectid o) const;
  // Puts `text` into field `o` (of this card, for a background field that
  // is not sharedText), as the user typed it; false when o is no field.
  bool settext(objectid o, const std::string& text);
  // What a script last set a property to that the stack's records keep no
  // place for (the scroll of a field, ...), by its name in lower case;
  // nullptr when no script set it, or o names nothing.
  const value* kept(objectid o, const std::string& property) const;
  // Scripts that could not be read whole (object and reason).
  std::vector<std::string> scriptproblems;

  struct impl;

 private:
  std::unique_ptr<impl> p_;
  hcstack::stack stack_;
  int current_ = 0;
  runstate state_ = runstate::idle;
  blockinfo block_;
  std::string error_, unavailable_, leftstack_;
  long steps_ = 0;
  long runstart_ = 0;  // steps_ when the run began
  friend struct impl;
};

}  // namespace talk
