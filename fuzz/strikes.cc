// Fuzz target: the strike reader (render/strikes.h) on any bytes. What it
// accepts has every glyph's ink as large as its width and rows, and is
// written back to bytes the reader takes again and writes the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/strikes.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  base::problem why;
  auto set = render::readstrikes(base::bytes(data, size), why);
  if (!set) {
    if (why.ok()) fail(__LINE__);
    return 0;
  }
  for (const auto& [key, s] : set->strikes()) {
    for (const auto& [ch, g] : s.glyphs) {
      if (g && g->ink.size() != static_cast<std::size_t>(g->width) * g->rows) fail(__LINE__);
    }
  }
  const std::string again = render::writestrikes(*set);
  if (again.size() > size) fail(__LINE__);
  auto back = render::readstrikes(base::bytes(again), why);
  if (!back || render::writestrikes(*back) != again) fail(__LINE__);
  return 0;
}
