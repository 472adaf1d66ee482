/*
 * Draws planned glyphs into one shared bit image and serializes it, high byte first, with the
 * tables that index it. Glyphs go in code order with the missing one last, each starting at the
 * column where the one before ended, so ink, locations and offset/width words come from the same
 * pass. The header is written after that pass because its table offset depends on the finished
 * sizes.
 */
#include "resource/tests/fontswriter.h"
#include <algorithm>

namespace fontfix {

namespace {

void put16(std::string& s, int v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

}  // namespace

std::string strike(const strikeplan& plan) {
  const int height = plan.ascent + plan.descent;
  int first = 256, last = -1, columns = 0;
  for (const auto& [code, g] : plan.glyphs) {
    if (code >= 0) {
      first = std::min(first, code);
      last = std::max(last, code);
    }
    if (!g.rows.empty()) columns += static_cast<int>(g.rows.front().size());
  }
  // With no glyph but the missing one, last stays -1; first becomes 0 and the loop over codes
  // places nothing.
  if (last < 0) first = 0;
  const int rowwords = (columns + 15) / 16;
  std::vector<std::string> image(static_cast<std::size_t>(height),
                                 std::string(static_cast<std::size_t>(rowwords) * 2, '\0'));
  std::string loc, ow;
  int column = 0;
  auto place = [&](const glyphplan* g) {
    put16(loc, column);
    // A code without a glyph adds no columns, so in tiny() 'B' gets location 3, the same as 'C'.
    if (!g) {
      put16(ow, 0xFFFF);
      return;
    }
    for (std::size_t y = 0; y < g->rows.size() && y < image.size(); ++y) {
      for (std::size_t x = 0; x < g->rows[y].size(); ++x) {
        if (g->rows[y][x] != '#') continue;
        const std::size_t c = static_cast<std::size_t>(column) + x;
        // The leftmost pixel is the high bit: column 3 sets 0x10 in byte 0.
        image[y][c / 8] = static_cast<char>(image[y][c / 8] | (0x80 >> (c % 8)));
      }
    }
    column += g->rows.empty() ? 0 : static_cast<int>(g->rows.front().size());
    put16(ow, (g->offset << 8) | g->advance);
  };
  for (int code = first; code <= last; ++code) {
    auto g = plan.glyphs.find(code);
    place(g == plan.glyphs.end() ? nullptr : &g->second);
  }
  auto missing = plan.glyphs.find(-1);
  place(missing == plan.glyphs.end() ? nullptr : &missing->second);
  // A glyph's width is the gap to the next location, so the missing glyph needs this closing one.
  put16(loc, column);
  put16(ow, 0xFFFF);

  std::string s;
  put16(s, 0x9000);  // a proportional font
  put16(s, first);
  put16(s, last);
  put16(s, 0);  // widMax
  put16(s, plan.kernmax);
  put16(s, -plan.descent);
  put16(s, columns);
  put16(s, height);
  // For tiny() this gives (10 + 8 + 10) / 2 = 14 words, and 16 + 28 = 44 is where ow starts.
  std::size_t imagesize = 0;
  for (const std::string& row : image) imagesize += row.size();
  // From byte 16, in words, past the rest of the header, the image and loc.
  put16(s, static_cast<int>((10 + imagesize + loc.size()) / 2));
  put16(s, plan.ascent);
  put16(s, plan.descent);
  put16(s, plan.leading);
  put16(s, rowwords);
  for (const std::string& row : image) s += row;
  return s + loc + ow;
}

std::string fond(int family, const std::vector<std::vector<int>>& sizes) {
  std::string s(52, '\0');
  s[2] = static_cast<char>((family >> 8) & 0xFF);
  s[3] = static_cast<char>(family & 0xFF);
  // The count is stored less one: three sizes give 2.
  put16(s, static_cast<int>(sizes.size()) - 1);
  for (const std::vector<int>& e : sizes) {
    for (int v : e) put16(s, v);
  }
  return s;
}

strikeplan tiny() {
  strikeplan p;
  p.ascent = 3;
  p.descent = 1;
  p.leading = 1;
  p.kernmax = -1;
  p.glyphs['A'] = {{".#.", "#.#", "###", "#.#"}, 4, 1};
  p.glyphs['C'] = {{"##", "#.", "##", ".."}, 3, 0};
  return p;
}

std::vector<wrapfix::res> tinyfamily(const strikeplan& plan) {
  return {{"FOND", 300, "Tiny", fond(300, {{9, 0, 1000}})}, {"NFNT", 1000, "", strike(plan)}};
}

}  // namespace fontfix
