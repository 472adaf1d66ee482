// Fuzz target: the HyperTalk engine running any script text.
//
// The input is the script of a button and of its card on a small stack;
// the button is clicked, the card opened, and the text run as statements
// from the message box, each within a few thousand statements, every dialog
// answered and every wait passed. Besides what the sanitizers catch, it
// checks the engine's promises: a run ends (finished, or an error with a
// message), never stays running past its budget once stopped, and the
// engine takes a new run after any ending.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "talk/engine.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

#define CHECK(c) \
  do {           \
    if (!(c)) fail(__LINE__); \
  } while (0)

hcstack::stack smallstack(const std::string& script) {
  hcstack::stack s;
  s.isstack = true;
  s.head.script = "on stackthing x\n  return x & x\nend stackthing";
  hcstack::background b;
  b.id = 2001;
  hcstack::part f;
  f.id = 1;
  f.type = hcstack::parttype::field;
  f.name = "F";
  b.parts.push_back(f);
  s.backgrounds.push_back(b);
  for (int i = 0; i < 2; ++i) {
    hcstack::card c;
    c.id = 3001 + i;
    c.number = i + 1;
    c.background = 2001;
    s.cards.push_back(c);
  }
  hcstack::part btn;
  btn.id = 1;
  btn.type = hcstack::parttype::button;
  btn.name = "B";
  btn.script = script;
  btn.r = {0, 0, 20, 100};
  s.cards[0].parts.push_back(btn);
  s.cards[0].script = script;
  return s;
}

void finish(talk::engine& e) {
  for (int round = 0; round < 50; ++round) {
    talk::runstate st = e.run(3000);
    if (st == talk::runstate::blocked) {
      e.resume(std::string("OK"));
      continue;
    }
    if (st == talk::runstate::running) e.abort("budget");
    break;
  }
  if (e.state() == talk::runstate::blocked || e.state() == talk::runstate::running) e.abort("budget");
  CHECK(e.state() == talk::runstate::finished || e.state() == talk::runstate::error);
  if (e.state() == talk::runstate::error) CHECK(!e.error().empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  std::string script(reinterpret_cast<const char*>(data), size);
  hcstack::stack s = smallstack(script);
  talk::host h;
  talk::engine e(s, "Fuzz", h);
  talk::objectid b = e.find("card button 1");
  CHECK(b.k == talk::objectid::kind::button);
  CHECK(e.send("mouseUp", b));
  finish(e);
  CHECK(e.send("openCard", e.card()));
  finish(e);
  CHECK(e.domessage(script));
  finish(e);
  CHECK(e.domessage("put 1"));
  finish(e);
  return 0;
}
