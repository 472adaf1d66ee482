/*
 * Lays a one-bit picture over a one-bit canvas eight pixels at a time: the whole bytes of each row
 * go through the mask at once, and the leftover pixels of a width not divisible by 8 go through a
 * narrowed mask.
 */
#include "render/layers.h"

#include <algorithm>
#include <cstddef>

namespace render {

void drawlayer(std::vector<unsigned char>& canvas, int cw, int ch, int crowbytes,
               const picture& layer) {
  const int w = std::min(cw, layer.gwidth());
  const int h = std::min(ch, layer.gheight());
  if (w <= 0 || h <= 0 || layer.gbitmap() == nullptr || layer.gmask() == nullptr) return;
  if (canvas.size() < static_cast<std::size_t>(crowbytes) * ch) return;
  const int full = w / 8;
  // Covers the leftmost w % 8 pixels, which are the high bits: w = 13 shifts by 3 and gives 0xF8,
  // five pixels.
  const unsigned char last = static_cast<unsigned char>(0xFF << (8 - w % 8));
  const auto* bits = reinterpret_cast<const unsigned char*>(layer.gbitmap());
  const auto* mask = reinterpret_cast<const unsigned char*>(layer.gmask());
  for (int y = 0; y < h; ++y) {
    unsigned char* c = canvas.data() + static_cast<std::size_t>(y) * crowbytes;
    const unsigned char* b = bits + static_cast<std::size_t>(y) * layer.growbytes();
    const unsigned char* m = mask + static_cast<std::size_t>(y) * layer.gmaskrowbytes();
    for (int i = 0; i < full; ++i) {
      c[i] = static_cast<unsigned char>((c[i] & ~m[i]) | (b[i] & m[i]));
    }
    if (w % 8 != 0) {
      const unsigned char mm = m[full] & last;
      c[full] = static_cast<unsigned char>((c[full] & ~mm) | (b[full] & mm));
    }
  }
}

}  // namespace render
