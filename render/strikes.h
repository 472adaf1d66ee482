// Bitmap strikes of the faces a stack's cards are drawn in: every line
// metric and glyph a fonts answered while drawing, kept so that a renderer
// with no faces of its own (a web page's) draws the very same pixels.
//
// A strike is one (classic name, drawn size, slant): its line metrics and
// the glyphs of the characters asked for. A fonts with a recorder attached
// (fonts::record) adds each answer it gives to the set; completestrikes then
// adds, for every strike recorded, the glyphs of the whole MacRoman
// repertoire, so text a script puts or a user types later draws too. A fonts
// with a strike set attached (fonts::usestrikes) answers from it before
// anything else, exactly as recorded.
//
// Names are kept as the renderer asked for them, compared without ASCII case
// (as the stack's own bitmap fonts are).
//
// The binary form, big-endian throughout:
//
//   "HCSK"  magic
//   u16     version (1)
//   u32     strike count
//   per strike:
//     u8 name length, name bytes (as asked, UTF-8)
//     u16 drawn size, u8 flags (1: italic, 2: metrics answered)
//     s16 ascent, s16 descent, s16 leading
//     u32 glyph count
//     per glyph, in ascending character order:
//       u32 character (Unicode), u8 flags (1: a glyph, 0: no face answered)
//       with a glyph: s16 advance, s16 left, s16 top, u16 width, u16 rows,
//                     then width * rows bits of ink, row after row, the first
//                     pixel in the high bit, padded to a whole byte
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/bytes.h"
#include "base/problem.h"
#include "render/bitmapfont.h"
#include "render/fonts.h"
#include "stack/stack.h"

namespace render {

class strikeset {
 public:
  struct strike {
    std::string name;  // as first asked for
    bool hasmetrics = false;
    metrics m;
    // nullptr: the fonts answered no glyph (no face could be opened).
    std::map<char32_t, std::shared_ptr<const glyph>> glyphs;
  };
  using key = std::tuple<std::string, int, bool>;  // folded name, drawn size, italic

  // What a fonts answered, as it answered it (size is the size asked for).
  void addmetrics(const std::string& classic, int size, const metrics& m);
  void addglyph(const std::string& classic, int size, bool italic, char32_t ch, const glyph* g);

  // The recorded answers; false when this set has none for the question.
  bool findmetrics(const std::string& classic, int size, metrics& out) const;
  bool findglyph(const std::string& classic, int size, bool italic, char32_t ch,
                 const glyph*& out) const;

  const std::map<key, strike>& strikes() const { return strikes_; }
  std::size_t glyphcount() const;
  bool empty() const { return strikes_.empty(); }

 private:
  strike& at(const std::string& classic, int size, bool italic);
  std::map<key, strike> strikes_;
};

// Adds to `into`, for every strike it holds, f's answers for the whole
// MacRoman repertoire (space to 0xFF) and the strike's line metrics.
void completestrikes(fonts& f, strikeset& into);

// The strikes of a stack: every card's buttons and fields drawn, hidden ones
// too (a script may show them), with the stack's own bitmap faces `own`
// (nullptr: none) and the free faces, then completed as above.
std::shared_ptr<strikeset> stackstrikes(const hcstack::stack& st,
                                        std::shared_ptr<const bitmapfaces> own,
                                        std::shared_ptr<fontsetup> setup = nullptr);

// The binary form (above).
std::string writestrikes(const strikeset& s);

// Reads the binary form; every count and length is checked against the
// bytes there. On a fault, nullptr and the problem.
std::shared_ptr<const strikeset> readstrikes(base::bytes in, base::problem& problem);

// Limits of the reader, past which a file is refused before allocating.
constexpr int maxstrikewidth = 1024;  // pixels of a glyph's width and rows

}  // namespace render
