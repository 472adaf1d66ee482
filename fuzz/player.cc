// Fuzz target: the player core on any stack file.
//
// The input is a stack's data fork. The player opens it; when it is a
// stack, it starts on the first card and a few ticks go by with the mouse
// clicked over a grid of points, keys typed, the fields read and edited
// and every frame drawn. Besides what the sanitizers catch, it checks the
// player's promises: open answers 0, 1 or 2; an opened stack has a card of
// a size that can be drawn, its pixels are width * height * 4 bytes, and
// the current card stays one of the stack's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "web/player.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

#define CHECK(c) \
  do {           \
    if (!(c)) fail(__LINE__); \
  } while (0)

void checkpixels(web::player& p) {
  CHECK(p.width() > 0 && p.height() > 0);
  CHECK(p.pixels().size() == std::size_t(p.width()) * std::size_t(p.height()) * 4);
  CHECK(p.card() >= 0 && std::size_t(p.card()) < p.stack()->cards.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  web::player p;
  const int opened = p.open(std::string(reinterpret_cast<const char*>(data), size), "", "Fuzz");
  CHECK(opened >= 0 && opened <= 2);
  if (opened == 2) return 0;
  p.engine()->maxsteps = 20000;
  p.start(0);
  checkpixels(p);
  double now = 0;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const int px = p.width() * x / 4 + 5, py = p.height() * y / 4 + 5;
      p.mouse(0, px, py);
      p.mouse(1, px, py);
      p.tick(now++, 500);
      p.mouse(2, px, py);
      for (int i = 0; i < 3; ++i) {
        if (p.tick(now++, 500) == web::tickstate::blocked) p.resume("OK", false);
        p.effect(now);
      }
      for (const char* k : {"a", "backspace", "return", "tab", "right"}) p.key(k, 0);
      p.tick(now++, 500);
      for (const web::fieldview& f : p.fields()) p.settext(f.bg, f.id, f.text + "x");
      p.redraw();
      checkpixels(p);
      p.takeevents();
    }
  }
  return 0;
}
