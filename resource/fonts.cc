/*
 * Turns the FONT and NFNT resources of a fork into decoded strikes keyed by lower-case family and
 * size. bitmapfonts() drives the work: readfork() parses the fork, fontsizes() pairs each family
 * and size with a resource id, and readstrike() decodes each resource at most once into a strike
 * that several keys may share. A glyph is then looked up with strike::find() and its pixels tested
 * with strike::ink(), all against the single image the strike keeps.
 */
#include "resource/fonts.h"

#include <cctype>
#include <set>

#include "base/text.h"

namespace resource {

namespace {

// Folds byte by byte. The cast to unsigned char matters because std::tolower is undefined for
// negative values, which bytes above 127 give where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const strikeglyph* strike::find(int code) const {
  auto g = glyphs.find(code);
  if (g == glyphs.end()) g = glyphs.find(-1);
  return g == glyphs.end() ? nullptr : &g->second;
}

// Bits run from the high end of each byte: column 10 is bit 5 of byte 1. The bounds check covers
// only the end of the image, so an x past g.width reads a neighbouring glyph's columns.
bool strike::ink(const strikeglyph& g, int x, int y) const {
  const std::size_t column = static_cast<std::size_t>(g.column + x);
  const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(rowbytes) + column / 8;
  return at < image.size() && ((image[at] >> (7 - column % 8)) & 1);
}

bool readstrike(base::bytes r, strike& out, std::string& reason) {
  out = {};
  std::int16_t first, last, kernmax, width, height, ascent, descent, leading, rowwords;
  std::uint16_t owtloc;
  if (!r.s16(2, first) || !r.s16(4, last) || !r.s16(8, kernmax) || !r.s16(12, width) ||
      !r.s16(14, height) || !r.u16(16, owtloc) || !r.s16(18, ascent) || !r.s16(20, descent) ||
      !r.s16(22, leading) || !r.s16(24, rowwords)) {
    reason = "shorter than a font header (26 bytes)";
    return false;
  }
  (void)width;
  // last may be first - 1, an empty range: entries is then 2, the missing glyph and the end.
  if (first < 0 || last > 255 || last < first - 1) {
    reason = "characters " + std::to_string(first) + " to " + std::to_string(last) +
             " are not a range of bytes";
    return false;
  }
  if (height < 0 || rowwords < 0 || height > 255) {
    reason = "font rectangle height " + std::to_string(height) + " or row words " +
             std::to_string(rowwords) + " out of range";
    return false;
  }
  const std::size_t rowbytes = static_cast<std::size_t>(rowwords) * 2;
  const std::size_t image = 26;
  const std::size_t imagesize = rowbytes * static_cast<std::size_t>(height);
  // Characters 32 to 126 give 97 entries: 95 characters, the missing glyph and the end.
  const std::size_t entries = static_cast<std::size_t>(last - first + 3);
  const std::size_t loc = image + imagesize;
  const std::size_t ow = 16 + static_cast<std::size_t>(owtloc) * 2;
  // Checked once here, so the table reads in the loop below need no checks of their own. The image
  // ends where the location table starts, so it is covered too.
  if (!r.has(loc, entries * 2) || !r.has(ow, entries * 2)) {
    reason = "bit image, location or offset/width table past the font's " +
             std::to_string(r.size()) + " bytes";
    return false;
  }
  out.first = first;
  out.last = last;
  out.ascent = ascent;
  out.descent = descent;
  out.leading = leading;
  out.height = height;
  out.rowbytes = static_cast<int>(rowbytes);
  base::bytes bits;
  // A copy, so the strike does not depend on the fork's bytes staying alive.
  if (r.take(image, imagesize, bits)) out.image.assign(bits.data(), bits.data() + bits.size());
  const std::size_t columns = rowbytes * 8;
  // Glyphs may share columns, but a strike whose glyphs claim its whole
  // image many times over is damage; past twice the image they are left
  // out, so what the glyphs hold stays in proportion to the strike's bytes.
  std::size_t claimed = 0;
  // The last location only closes the glyph before it, so the loop stops one entry short.
  for (std::size_t i = 0; i + 1 < entries; ++i) {
    const std::uint16_t w = r.u16(ow + i * 2);
    if (w == 0xFFFF) continue;
    const std::size_t from = r.u16(loc + i * 2), to = r.u16(loc + i * 2 + 2);
    if (to < from || to > columns) continue;  // reaches outside the image: left out
    // claimed grows only by widths that passed this test, so the subtraction cannot wrap below
    // zero.
    if (to - from > 2 * columns + 256 - claimed) continue;
    claimed += to - from;
    strikeglyph g;
    // With w 0x0206 and kernmax -1, the advance is 6 and the offset 2 - 1 = 1.
    g.advance = w & 0xFF;
    g.offset = (w >> 8) + kernmax;
    g.width = static_cast<int>(to - from);
    g.column = static_cast<int>(from);
    // For characters 32 to 126, i = 94 is character 126 and i = 95 is the missing glyph.
    const int code = i + 1 == entries - 1 ? -1 : first + static_cast<int>(i);
    out.glyphs.emplace(code, std::move(g));
  }
  return true;
}

std::vector<fontsize> fontsizes(const forkmap& map, std::size_t most) {
  std::vector<fontsize> out;
  std::set<std::pair<std::string, int>> seen;  // (family in lower case, size)
  // Records the pair as well as testing it, so call it only for a size that will be listed. Once
  // out is full it returns before touching seen, which therefore stops growing too.
  auto known = [&](const std::string& family, int size) {
    return out.size() >= most || !seen.emplace(lower(family), size).second;
  };
  for (const entry& e : map.entries) {
    if (e.type != "FOND" || !e.hasname || e.name.empty()) continue;
    std::uint16_t count;
    if (!e.data.u16(52, count)) continue;
    const std::string family = base::macromantoutf8(e.name);
    // count is one less than the number of entries, hence <=; has() ends the loop early when the
    // table is cut short.
    for (std::size_t k = 0; k <= count && e.data.has(54 + k * 6, 6); ++k) {
      const int size = e.data.u16(54 + k * 6);
      const int style = e.data.u16(56 + k * 6);
      const std::int16_t id = e.data.s16(58 + k * 6);
      if (style != 0 || size == 0) continue;
      // An NFNT wins over a FONT of the same id.
      const char* type = map.find("NFNT", id) ? "NFNT" : map.find("FONT", id) ? "FONT" : nullptr;
      if (type && !known(family, size)) out.push_back({family, size, id, type});
    }
  }
  // The old numbering: FONT family * 128 (no strike) names the family.
  for (const entry& e : map.entries) {
    // FONT 396 is size 12 of the family named by FONT 384 (3 * 128); 384 itself has remainder 0
    // and is skipped.
    if (e.type != "FONT" || e.id <= 0 || e.id % 128 == 0) continue;
    const entry* named = map.find("FONT", static_cast<std::int16_t>(e.id - e.id % 128));
    if (!named || !named->hasname || named->name.empty()) continue;
    const std::string family = base::macromantoutf8(named->name);
    if (!known(family, e.id % 128)) out.push_back({family, e.id % 128, e.id, "FONT"});
  }
  return out;
}

std::map<std::pair<std::string, int>, std::shared_ptr<const strike>> bitmapfonts(base::bytes fork) {
  std::map<std::pair<std::string, int>, std::shared_ptr<const strike>> out;
  if (fork.empty()) return out;
  const forkmap map = readfork(fork);
  // Each resource is read once, whatever number of sizes name it; one that
  // cannot be read is not tried again.
  std::map<const entry*, std::shared_ptr<const strike>> read;
  for (const fontsize& f : fontsizes(map, fork.size() / bytespersize)) {
    const entry* e = map.find(f.type, f.id);
    if (!e) continue;
    // The null placed here stays if the read fails, which marks the resource as tried. The keys
    // point into map.entries, so map must not change during the loop.
    auto [at, fresh] = read.emplace(e, nullptr);
    if (fresh) {
      auto s = std::make_shared<strike>();
      std::string reason;
      if (readstrike(e->data, *s, reason)) at->second = std::move(s);
    }
    if (at->second) out.emplace(std::make_pair(lower(f.family), f.size), at->second);
  }
  return out;
}

}  // namespace resource
