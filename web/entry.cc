// The engine file's exports: the player core (web/player.h) behind plain C
// functions for the page's ccall/cwrap. Strings are UTF-8; a structured
// answer is JSON text owned here, valid until the next call.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "web/crawl.h"
#include "web/notes.h"
#include "web/player.h"

namespace {

// One player serves all the exports. It is built at the first call, and opening another stack
// replaces what the page had open.
web::player& the() {
  static web::player p;
  return p;
}

std::string answer;

const char* give(const nlohmann::ordered_json& j) {
  // The default error handler throws on text that is not UTF-8. Replace puts U+FFFD in its place,
  // so odd bytes in a stack still give an answer.
  answer = j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  return answer.c_str();
}

// Copies the bytes, so the page may free its buffers once the call returns. A null pointer or a
// length of zero or less gives an empty string.
std::string bytesof(const std::uint8_t* p, int n) {
  return p && n > 0 ? std::string(reinterpret_cast<const char*>(p), std::size_t(n)) : std::string();
}

const char* kindname(talk::blockinfo::kind k) {
  using bk = talk::blockinfo::kind;
  switch (k) {
    case bk::answer: return "answer";
    case bk::ask: return "ask";
    case bk::wait: return "wait";
    case bk::effect: return "effect";
    case bk::sound: return "sound";
    case bk::none: break;
  }
  return "none";
}

}  // namespace

extern "C" {

int hc_open(const std::uint8_t* stack, int stacklen, const std::uint8_t* fork, int forklen,
            const std::uint8_t* strikes, int strikeslen, const char* name) {
  try {
    // The order differs from the C arguments: player::open takes the name before the strikes.
    return the().open(bytesof(stack, stacklen), bytesof(fork, forklen), name ? name : "",
                      bytesof(strikes, strikeslen));
  } catch (const std::bad_alloc&) {
    // Running out of memory shares the code 2 with a file that is no stack or has no cards.
    return 2;
  }
}

const char* hc_problems() { return give(the().problems()); }
int hc_width() { return the().width(); }
int hc_height() { return the().height(); }
void hc_start(int card) { the().start(card); }
int hc_card() { return the().card(); }
void hc_mouse(int what, int x, int y) { the().mouse(what, x, y); }
void hc_key(const char* key, int mods) { the().key(key ? key : "", mods); }
int hc_tick(double ticks, int budget) { return int(the().tick(ticks, budget)); }

const char* hc_blocked() {
  const talk::blockinfo& b = the().blocked();
  nlohmann::ordered_json j = {{"kind", kindname(b.k)}, {"prompt", b.prompt}, {"buttons", b.buttons},
                      {"default", b.deflt}, {"ticks", b.ticks}};
  return give(j);
}

void hc_resume(const char* reply, int cancelled) { the().resume(reply ? reply : "", cancelled != 0); }

const char* hc_events() {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  // takeevents() empties the queue, so an event is handed over once.
  for (const web::hostevent& e : the().takeevents()) j.push_back({{"kind", e.kind}, {"detail", e.detail}});
  return give(j);
}

int hc_redraw() { return the().redraw() ? 1 : 0; }
// Width times height times 4 bytes, owned by the player. Fetching them also marks them as shown,
// and hc_redraw() compares against that image from then on.
const std::uint8_t* hc_pixels() { return the().pixels().data(); }

const char* hc_fields() {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const web::fieldview& f : the().fields()) {
    j.push_back({{"bg", f.bg ? 1 : 0}, {"id", f.id}, {"rect", {f.left, f.top, f.right, f.bottom}},
                 {"locked", f.locked ? 1 : 0}, {"text", f.text}, {"font", f.font}, {"size", f.size},
                 {"style", f.style}, {"align", f.align}, {"scroll", f.scroll}});
  }
  return give(j);
}

void hc_settext(int bg, int id, const char* text) { the().settext(bg != 0, id, text ? text : ""); }
int hc_effect(double ticks) { return the().effect(ticks) ? 1 : 0; }

// [{"sound":..,"rate":..,"start":..,"length":..}]: web/notes.h.
const char* hc_notes(const char* sound, const char* notes, double tempo) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  // Only the notes go out; the faults and the total length are dropped. The temporary result lives
  // until the loop ends, because the range binds to its member.
  for (const web::note& n : web::playnotes(sound ? sound : "", notes ? notes : "", tempo).notes) {
    out.push_back({{"sound", n.sound}, {"rate", n.rate}, {"start", n.start}, {"length", n.length}});
  }
  return give(out);
}

const char* hc_crawl(int steps) {
  // Emptied first, so that without an opened stack the page gets "" and not an earlier answer.
  answer.clear();
  if (const hcstack::stack* st = the().stack(); st && the().opened()) {
    web::tally all;
    // A count of zero or less becomes 100000 steps.
    answer = web::crawl(*st, the().name(), {true, steps > 0 ? steps : 100000, 1}, all);
  }
  return answer.c_str();
}

}  // extern "C"
