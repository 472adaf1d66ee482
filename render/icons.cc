#include "render/icons.h"

namespace render {

box iconbox(const box& body, int namedepth) {
  // A body narrower than 32 gives a negative offset: width 20 starts the icon 6 pixels left of it.
  const int left = body.left + (body.width() - 32) / 2;
  const int top = body.top + (body.height() - namedepth - 32) / 2;
  return {top, left, top + 32, left + 32};
}

void drawicon(pen& p, const iconimage& icon, int left, int top) {
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const unsigned byte = icon[static_cast<std::size_t>(y * 4 + x / 8)];
      // The high bit is the leftmost pixel: x = 10 tests bit 5 of the row's second byte.
      if ((byte >> (7 - x % 8)) & 1u) p.plot(left + x, top + y, true);
    }
  }
}

void drawmissingicon(pen& p, int left, int top) {
  for (int i = 0; i < 32; i += 2) {
    p.plot(left + i, top, true);
    p.plot(left + 31 - i, top + 31, true);
    p.plot(left, top + 31 - i, true);
    p.plot(left + 31, top + i, true);
    p.plot(left + i, top + i, true);
    p.plot(left + 31 - i, top + i, true);
  }
}

}  // namespace render
