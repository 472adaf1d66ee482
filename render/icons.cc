#include "render/icons.h"

#include "resource/fork.h"
#include "resource/icons.h"

namespace render {

iconset forkicons(base::bytes fork) {
  iconset out;
  if (fork.size() == 0) return out;
  const resource::forkmap map = resource::readfork(fork);
  for (const resource::entry& e : map.entries) {
    if (e.type != "ICON" || out.count(e.id) != 0) continue;
    iconimage bits;
    if (resource::iconbits(map, e.id, bits)) out.emplace(e.id, bits);
  }
  return out;
}

box iconbox(const box& body, int namedepth) {
  const int left = body.left + (body.width() - 32) / 2;
  const int top = body.top + (body.height() - namedepth - 32) / 2;
  return {top, left, top + 32, left + 32};
}

void drawicon(pen& p, const iconimage& icon, int left, int top) {
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const unsigned byte = icon[static_cast<std::size_t>(y * 4 + x / 8)];
      if ((byte >> (7 - x % 8)) & 1u) p.plot(left + x, top + y, true);
    }
  }
}

}  // namespace render
