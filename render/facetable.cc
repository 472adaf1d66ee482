// The name table, shared by drawing and by the pages' CSS.
#include "render/fonts.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace render {

namespace {

// These two lists serve the rows whose CSS does not name the classic font itself, among them the
// fallback.
constexpr const char* sans = "'DejaVu Sans', Verdana, Geneva, sans-serif";
constexpr const char* serif = "'DejaVu Serif', Georgia, serif";

}  // namespace

// The order of rows carries meaning: facerow returns a row's index and takes the last row as the
// fallback, so new fonts must be added above it. The table is built on the first call and lives
// until the program ends, so references into it stay valid.
const std::vector<facechoice>& facetable() {
  // Metric-compatible URW faces where a PostScript design exists; DejaVu for
  // the screen fonts that had none (see fonts.h for why each).
  static const std::vector<facechoice> table = {
      {"Chicago", "DejaVu Sans", true, "Chicago, Charcoal, 'DejaVu Sans', sans-serif"},
      {"Charcoal", "DejaVu Sans", true, "Charcoal, Chicago, 'DejaVu Sans', sans-serif"},
      {"Geneva", "DejaVu Sans", false, "Geneva, 'DejaVu Sans', Verdana, sans-serif"},
      {"New York", "DejaVu Serif", false, "'New York', 'DejaVu Serif', Georgia, serif"},
      {"Monaco", "DejaVu Sans Mono", false, "Monaco, 'DejaVu Sans Mono', monospace"},
      {"Times", "Nimbus Roman", false, "Times, 'Nimbus Roman', 'Times New Roman', serif"},
      {"Times New Roman", "Nimbus Roman", false, "'Times New Roman', 'Nimbus Roman', Times, serif"},
      {"Helvetica", "Nimbus Sans", false, "Helvetica, 'Nimbus Sans', Arial, sans-serif"},
      {"Arial", "Nimbus Sans", false, "Arial, 'Nimbus Sans', Helvetica, sans-serif"},
      {"Helvetica Narrow", "Nimbus Sans Narrow", false,
       "'Helvetica Narrow', 'Nimbus Sans Narrow', sans-serif"},
      {"N Helvetica Narrow", "Nimbus Sans Narrow", false,
       "'Helvetica Narrow', 'Nimbus Sans Narrow', sans-serif"},
      {"Courier", "Nimbus Mono PS", false, "Courier, 'Nimbus Mono PS', 'Courier New', monospace"},
      {"Courier New", "Nimbus Mono PS", false, "'Courier New', 'Nimbus Mono PS', Courier, monospace"},
      {"Palatino", "P052", false, "Palatino, P052, 'Palatino Linotype', serif"},
      {"Bookman", "URW Bookman", false, "Bookman, 'URW Bookman', serif"},
      {"Avant Garde", "URW Gothic", false, "'Avant Garde', 'URW Gothic', sans-serif"},
      {"New Century Schoolbook", "C059", false, "'New Century Schoolbook', C059, serif"},
      {"New Century Schlbk", "C059", false, "'New Century Schoolbook', C059, serif"},
      {"Zapf Chancery", "Z003", false, "'Zapf Chancery', Z003, cursive"},
      {"Symbol", "Standard Symbols PS", false, "Symbol, 'Standard Symbols PS', serif"},
      {"Zapf Dingbats", "D050000L", false, "'Zapf Dingbats', D050000L, serif"},
      // The original Macintosh city fonts: the nearest free design in kind.
      {"Toronto", "DejaVu Serif", false, serif},
      {"Athens", "DejaVu Serif", false, serif},
      {"London", "DejaVu Serif", false, serif},
      {"San Francisco", "DejaVu Sans", false, sans},
      {"Los Angeles", "Z003", false, "'Los Angeles', Z003, cursive"},
      {"Venice", "Z003", false, "Venice, Z003, cursive"},
      {"Espy Sans", "DejaVu Sans", false, sans},
      // The fallback: last.
      {"", "DejaVu Sans", false, sans},
  };
  return table;
}

namespace {

// Makes names comparable whatever their case and spacing: "New York" and "NEWYORK" both become
// "newyork". Only the space character is dropped; hyphens and tabs still count.
std::string squeeze(std::string_view s) {
  std::string out;
  for (char c : s) {
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can have.
    if (c != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

// Asked for every glyph drawn: the table's names are squeezed once.
std::size_t facerow(std::string_view classic, bool* known) {
  const auto& t = facetable();
  // Holds one entry per table row in the same order, so an index found here is also the row in the
  // table.
  static const std::vector<std::string> names = [&t] {
    std::vector<std::string> n;
    for (const facechoice& f : t) n.push_back(squeeze(f.classic));
    return n;
  }();
  const std::string want = squeeze(classic);
  // Stops before the last row. The fallback's name is empty, so an empty request would otherwise
  // match it and be reported as known.
  for (std::size_t i = 0; i + 1 < t.size(); ++i) {
    if (names[i] == want) {
      if (known) *known = true;
      return i;
    }
  }
  // An unknown name still gets a usable row; known is the one way to tell that it was the
  // fallback, and may be nullptr when the caller does not care.
  if (known) *known = false;
  return t.size() - 1;
}

const facechoice& findface(std::string_view classic, bool* known) {
  return facetable()[facerow(classic, known)];
}

int drawnsize(int size) {
  // Zero stands for no size given and is tested before the clamp, which would otherwise treat it
  // as a real size. Other values outside the range move to the nearer limit.
  if (size == 0) return defaultsize;
  return std::clamp(size, minsize, maxsize);
}

}  // namespace render
