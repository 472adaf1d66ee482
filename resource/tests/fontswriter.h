// A writer of FONT/NFNT strikes and FOND families, for the tests and seeds
// only: glyphs drawn as rows of '#' (ink) and '.' (paper).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

}  // namespace fontfix
