// Fuzz target: the bitmap font readers on any bytes, read both as one
// FONT/NFNT strike and as a resource fork whose FOND and FONT resources
// name strikes. Every pixel of every glyph is read, so a glyph that claims
// columns outside its image shows up under the sanitizers; the checks here
// are that every glyph kept lies inside its strike's image and that the
// glyphs together claim at most twice its width (and a little).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/bitmapfont.h"
#include "resource/fonts.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

int everypixel(const resource::strike& s) {
  int n = 0;
  std::size_t claimed = 0;
  for (const auto& [code, g] : s.glyphs) {
    (void)code;
    claimed += static_cast<std::size_t>(g.width);
    if (g.width < 0 || g.column < 0 ||
        static_cast<std::size_t>(g.column + g.width) > static_cast<std::size_t>(s.rowbytes) * 8) {
      fail(__LINE__);
    }
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < g.width; ++x) n += s.ink(g, x, y);
    }
  }
  // The glyphs stay in proportion to the image.
  if (claimed > static_cast<std::size_t>(s.rowbytes) * 16 + 256) fail(__LINE__);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const base::bytes in(data, size);
  resource::strike s;
  std::string reason;
  if (resource::readstrike(in, s, reason)) {
    if (s.image.size() > size) fail(__LINE__);
    everypixel(s);
  } else if (reason.empty()) {
    fail(__LINE__);
  }
  for (const auto& [key, strike] : resource::bitmapfonts(in)) {
    (void)key;
    everypixel(*strike);
  }
  // The faces drawn from them stay within their stated cost.
  render::bitmapfaces::fromfork(in);
  return 0;
}
