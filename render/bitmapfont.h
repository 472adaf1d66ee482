// The stack's own bitmap fonts as faces of the renderer: a FONT/NFNT strike
// gives, for its family and size, the line metrics and every glyph exactly
// as the Macintosh drew them, and is used before any free face. Text is
// Unicode here and Mac Roman in the strike; a character Mac Roman lacks, or
// the strike has no glyph for, draws the strike's missing glyph (nothing
// when it has none). Italic text keeps to the free faces' slanted outlines.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "render/fonts.h"

namespace render {

// What the faces of one fork may cost once decoded (a byte a pixel of
// every glyph, and each glyph's and each size's bookkeeping) is checked
// before any is decoded: at most `costratio` times the fork's size, with
// `costfloor` bytes for any fork; faces past that are left out. A strike
// named at several sizes is decoded once, its face shared by them.
class bitmapfaces {
 public:
  static constexpr std::size_t costratio = 16;
  static constexpr std::size_t costfloor = std::size_t(1) << 20;
  // Bytes counted for each glyph and each (family, size) beside the pixels.
  static constexpr std::size_t glyphcost = 96, sizecost = 96;

  // Every plain strike the resource fork holds (see resource/fonts.h).
  static std::shared_ptr<const bitmapfaces> fromfork(base::bytes fork);
  // The same for several forks in order: a family and size the first of
  // them holds is taken from it (resource/forkchain.h's order).
  static std::shared_ptr<const bitmapfaces> fromforks(const std::vector<base::bytes>& forks);

  bool empty() const { return faces_.empty(); }
  // The face of a classic name (compared without case) at a drawn size, or
  // nullptr.
  struct face {
    metrics m;
    std::map<char32_t, std::shared_ptr<const glyph>> glyphs;
    std::shared_ptr<const glyph> missing;  // nullptr when the strike has none
  };
  const face* find(const std::string& classic, int size) const;
  // The glyph of `ch` in `f`: its own, else the missing glyph, else an empty
  // one with no advance.
  const glyph* glyphof(const face& f, char32_t ch) const;

 private:
  std::map<std::pair<std::string, int>, std::shared_ptr<const face>> faces_;
  std::shared_ptr<const glyph> empty_ = std::make_shared<glyph>();
};

}  // namespace render
