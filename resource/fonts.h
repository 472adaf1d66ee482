// The stack's own bitmap fonts: FONT and NFNT strikes, found by family and
// size through FOND resources (and the old FONT numbering, family * 128 +
// size, where family * 128 names the family).
//
//   strike   0 u16 font type | 2 s16 first char | 4 s16 last char |
//            6 s16 widMax | 8 s16 kernMax | 10 s16 nDescent | 12 s16 font
//            rectangle width | 14 s16 font rectangle height | 16 u16 offset
//            of the offset/width table, in words from byte 16 | 18 s16
//            ascent | 20 s16 descent | 22 s16 leading | 24 s16 row words |
//            26 bit image: height rows of row words * 2 bytes, 1 black |
//            location table: last - first + 3 u16 (the characters, the
//            missing glyph, the end), columns in the bit image |
//            offset/width table: as many u16, high byte the offset from the
//            pen (before kernMax), low byte the advance; 0xFFFF no glyph.
//   FOND     52-byte family record, then u16 number of entries - 1 and
//            6 bytes each: u16 size, u16 style, u16 FONT/NFNT id. The family
//            name is the FOND's resource name.
// Every offset and column is checked against the strike's own bytes; a
// glyph that reaches outside its image is left out, the rest still read, and
// so are glyphs past twice the image's width together (glyphs may share
// columns, not claim the image over and over).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "resource/fork.h"

namespace resource {

struct strikeglyph {
  int advance = 0;
  int offset = 0;  // first column from the pen, kernMax included
  int width = 0;   // columns of its image
  int column = 0;  // its first column in the strike's bit image
};

struct strike {
  int first = 0, last = -1;
  int ascent = 0, descent = 0, leading = 0;
  int height = 0;  // rows of the image
  int rowbytes = 0;
  // The bit image, kept once for every glyph (glyphs may share columns, so
  // none is copied out on its own).
  std::vector<std::uint8_t> image;
  // Pixel (x, y) of glyph g's image, x < g.width, y < height.
  bool ink(const strikeglyph& g, int x, int y) const;
  // By character code (Mac Roman); the missing glyph as -1 when it has one.
  std::map<int, strikeglyph> glyphs;
  // The glyph that draws `code`: its own, else the missing glyph; nullptr
  // when there is neither.
  const strikeglyph* find(int code) const;
};

// Reads a FONT or NFNT resource. False with a reason when its header or
// tables do not fit in it.
bool readstrike(base::bytes resource, strike& out, std::string& reason);

// One size of a family the fork holds.
struct fontsize {
  std::string family;  // UTF-8, as the FOND's (or the family FONT's) name
  int size = 0;
  std::int16_t id = 0;  // of the FONT or NFNT
  std::string type;     // "FONT" or "NFNT"
};

// The plain-style sizes the fork's FOND resources list, and the old-style
// FONT sizes; each (family, size) once, FOND first; at most `most` of them.
std::vector<fontsize> fontsizes(const forkmap& map, std::size_t most = SIZE_MAX);

// A fork names at most one (family, size) for this many of its bytes (a
// real strike takes thousands): a FOND listing one strike at thousands of
// sizes costs no more to keep track of than the fork's size allows.
constexpr std::size_t bytespersize = 64;

// Every readable plain strike of the fork, by (family in lower case, size).
// A strike listed at several sizes (or by several families) is read once
// and shared by them, so the strikes held are at most the fork's size
// however many sizes name them; at most one size for `bytespersize` bytes
// of the fork.
std::map<std::pair<std::string, int>, std::shared_ptr<const strike>> bitmapfonts(base::bytes fork);

}  // namespace resource
