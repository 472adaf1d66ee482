/*
 * Turns bitmap strikes into ready glyph bitmaps and looks them up by family, size and character.
 * Each fork's strikes are priced first, decoded if they fit that fork's budget, then filed in one
 * map that the lookups only read. Lookups return raw pointers owned by the bitmapfaces object, so
 * they are good only while it lives.
 */
#include "render/bitmapfont.h"

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "resource/fonts.h"

namespace render {

namespace {

std::string lower(std::string s) {
  // std::tolower is undefined for negative values other than EOF, which a plain char above 0x7F
  // can be, hence the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::shared_ptr<const glyph> glyphfrom(const resource::strike& s, const resource::strikeglyph& sg) {
  auto g = std::make_shared<glyph>();
  g->advance = sg.advance;
  g->left = sg.offset;
  g->top = s.ascent;
  g->width = sg.width;
  g->rows = s.height;
  g->ink.assign(static_cast<std::size_t>(g->width) * static_cast<std::size_t>(g->rows), 0);
  for (int y = 0; y < g->rows; ++y) {
    for (int x = 0; x < g->width; ++x) {
      // Row by row: in a glyph 5 wide, x 2 of row 1 lands at 1 * 5 + 2 = 7.
      g->ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(g->width) +
             static_cast<std::size_t>(x)] = s.ink(sg, x, y) ? 1 : 0;
    }
  }
  return g;
}

// What a strike's face costs once decoded, by bitmapfaces' measure.
std::size_t facecost(const resource::strike& s) {
  std::size_t n = 0;
  // Has to count what facefrom decodes, the missing glyph included; a 6 by 12 glyph costs 72 + 96
  // = 168.
  for (const auto& [code, sg] : s.glyphs)
    n += static_cast<std::size_t>(sg.width) * static_cast<std::size_t>(s.height) +
         bitmapfaces::glyphcost;
  return n;
}

std::shared_ptr<const bitmapfaces::face> facefrom(const resource::strike& s) {
  auto f = std::make_shared<bitmapfaces::face>();
  f->m.ascent = s.ascent;
  f->m.descent = s.descent;
  f->m.leading = std::max(0, s.leading);
  for (const auto& [code, sg] : s.glyphs) {
    if (code < 0) {
      f->missing = glyphfrom(s, sg);
    } else {
      // Filed under the character field text gives the same byte.
      f->glyphs.emplace(base::macromanchar(static_cast<unsigned char>(code)), glyphfrom(s, sg));
    }
  }
  return f;
}

}  // namespace

std::shared_ptr<const bitmapfaces> bitmapfaces::fromfork(base::bytes fork) {
  return fromforks({fork});
}

std::shared_ptr<const bitmapfaces> bitmapfaces::fromforks(const std::vector<base::bytes>& forks) {
  auto out = std::make_shared<bitmapfaces>();
  for (const base::bytes& fork : forks) {
    // A fork of 100,000 bytes gets 1,600,000; for one of 50,000 the ratio gives 800,000, so the
    // floor of 1,048,576 applies.
    const std::size_t budget = std::max(costfloor, costratio * fork.size());
    std::size_t spent = 0;
    std::map<const resource::strike*, std::shared_ptr<const face>> made;
    for (const auto& [key, s] : resource::bitmapfonts(fork)) {
      if (out->faces_.count(key) != 0) continue;
      // Null until the strike is decoded; being a reference, it lets the assignment below serve
      // the strike's later sizes.
      auto& f = made[s.get()];
      const std::size_t cost = sizecost + (f ? 0 : facecost(*s));
      // spent never passes budget, so the unsigned subtraction cannot wrap. A face that does not
      // fit is skipped alone; a cheaper one after it may still go in.
      if (cost > budget - spent) continue;
      spent += cost;
      if (!f) f = facefrom(*s);
      out->faces_.emplace(key, f);
    }
  }
  return out;
}

const bitmapfaces::face* bitmapfaces::find(const std::string& classic, int size) const {
  const auto f = faces_.find({lower(classic), size});
  return f == faces_.end() ? nullptr : f->second.get();
}

const glyph* bitmapfaces::glyphof(const face& f, char32_t ch) const {
  const auto g = f.glyphs.find(ch);
  if (g != f.glyphs.end()) return g->second.get();
  return f.missing ? f.missing.get() : empty_.get();
}

}  // namespace render
