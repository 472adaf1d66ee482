// A writer of FONT/NFNT strikes and FOND families, for the tests and seeds
// only: glyphs drawn as rows of '#' (ink) and '.' (paper).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "testing/wrapwriters.h"

namespace fontfix {

struct glyphplan {
  std::vector<std::string> rows;  // `height` rows, all as wide as the glyph
  int advance = 0;
  int offset = 0;  // from the pen, before kernMax
};

struct strikeplan {
  int ascent = 0, descent = 0, leading = 0;
  int kernmax = 0;
  std::map<int, glyphplan> glyphs;  // by code; -1 the missing glyph
};

// The strike's bytes: header, bit image, location and offset/width tables.
std::string strike(const strikeplan& plan);

// A FOND listing (size, style, id) entries.
std::string fond(int family, const std::vector<std::vector<int>>& sizes);

// "Tiny", the face the tests draw text in: 'A' (advance 4, one pixel in)
// and 'C' (advance 3, kerned one pixel left by kernMax -1), 3 rows above the
// baseline and 1 below, leading 1. A test adds glyphs of its own.
strikeplan tiny();

// Family 300 "Tiny" at 9 points plain in `plan` (FOND 300 naming NFNT 1000),
// the two resources of a fork.
std::vector<wrapfix::res> tinyfamily(const strikeplan& plan = tiny());

}  // namespace fontfix
