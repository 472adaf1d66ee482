// Icons and cursors of a resource fork as RGBA pixels.
//
//   ICON  128 bytes: 32 x 32, 1 bit, rows of 4 bytes (1 black). No mask:
//         white pixels come out transparent, as HyperCard paints an icon
//         over the card.
//   ICN#  256 bytes: a 32 x 32 icon, then its mask (1 where the icon is).
//   ics#  64 bytes: the same at 16 x 16.
//   icl4 / icl8  32 x 32 at 4 / 8 bits (512 / 1024 bytes), ics4 / ics8 at
//         16 x 16 (128 / 256 bytes): indexes into the system's standard 16-
//         and 256-colour palettes; the mask is that of the ICN# / ics# of the
//         same id, opaque when there is none.
//   CURS  68 bytes: 16 x 16 image, 16 x 16 mask, hot spot (v, h).
//   cicn  a PixMap (50 bytes), mask and 1-bit BitMaps (14 bytes each), a
//         handle (4); then the mask's rows, the bitmap's rows, a colour
//         table (u32 seed, u16 flags, u16 count - 1, 8 bytes an entry:
//         value, red, green, blue) and the pixel rows.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "resource/fork.h"

namespace resource {

struct rgbaimage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // 4 bytes a pixel: red, green, blue, alpha

  void set(int x, int y, std::uint32_t rgb, bool opaque);
};

// Is `type` one of the types above?
bool isicon(const std::string& type);

// Decodes resource `e` of `map` (the map gives icl/ics colour icons their
// mask). False with a reason when its bytes do not make an image.
bool decodeicon(const forkmap& map, const entry& e, rgbaimage& out, std::string& reason);

// The 32 x 32 one-bit ICON of that id, as a button draws it: 32 rows of 4
// bytes, 1 black. False when the fork holds no ICON of that id, or one too
// short to be an icon.
bool iconbits(const forkmap& map, std::int16_t id, std::array<std::uint8_t, 128>& bits);

// Every ICON of a resource fork by id, for a renderer's buttons.
std::map<int, std::array<std::uint8_t, 128>> buttonicons(base::bytes fork);

// The standard palettes, 0xRRGGBB by index.
std::uint32_t systemcolour4(unsigned index);
std::uint32_t systemcolour8(unsigned index);

}  // namespace resource
