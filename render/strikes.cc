/*
 * Keeps the answers a fonts gives while it draws, and turns the kept set into bytes and back.
 * measure and get ask an attached strike set first and fall back to the faces, passing what the
 * faces say to the recorder. stackstrikes drives this by drawing a whole stack with a recorder
 * attached, then has completestrikes widen each strike. writestrikes and readstrikes share one
 * layout, and the reader refuses what the writer would not produce, such as glyphs out of order,
 * so a change to one needs the same change in the other.
 */
#include "render/strikes.h"

#include <algorithm>

#include "base/text.h"
#include "render/card.h"
#include "render/compose.h"

namespace render {

namespace {

// Lowers A to Z only, so the bytes of a multi-byte UTF-8 character pass through unchanged:
// "Geneva" gives "geneva".
std::string fold(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

constexpr char magic[] = "HCSK";
constexpr std::uint16_t version = 1;
constexpr std::uint8_t italicflag = 1, metricsflag = 2;
// The fewest bytes a strike and a glyph take, for checking counts.
constexpr std::size_t strikebytes = 1 + 2 + 1 + 6 + 4;
// The smallest strike has an empty name and no glyphs, 14 bytes; the smallest glyph is a character
// and a zero flag, 5 bytes.
constexpr std::size_t glyphbytes = 4 + 1;

}  // namespace

// fonts' answers: the recorded strikes first, then the faces; each answer of
// the faces is recorded when a recorder is attached.
metrics fonts::measure(const std::string& classic, int size) {
  metrics m;
  // An answer found here returns before the recorder is reached, so replayed strikes are not
  // recorded again.
  if (strikes_ && strikes_->findmetrics(classic, size, m)) return m;
  m = facemeasure(classic, size);
  if (recording_) recording_->addmetrics(classic, size, m);
  return m;
}

const glyph* fonts::get(const std::string& classic, int size, bool italic, char32_t ch) {
  const glyph* g = nullptr;
  // A hit may leave g null, which means that no face answered when this was recorded; the faces
  // are then not asked again.
  if (strikes_ && strikes_->findglyph(classic, size, italic, ch, g)) return g;
  g = faceget(classic, size, italic, ch);
  if (recording_) recording_->addglyph(classic, size, italic, ch, g);
  return g;
}

// Keys use the folded name and the drawn size, so requests that differ only in case, or in sizes
// drawn alike, share one strike. The name is set only on creation and keeps its first spelling.
strikeset::strike& strikeset::at(const std::string& classic, int size, bool italic) {
  auto [it, added] = strikes_.try_emplace(key{fold(classic), drawnsize(size), italic});
  if (added) it->second.name = classic;
  return it->second;
}

void strikeset::addmetrics(const std::string& classic, int size, const metrics& m) {
  // Metrics are filed under the upright strike whatever slant was being drawn, which is why
  // readstrikes refuses them on an italic one.
  strike& s = at(classic, size, false);
  s.hasmetrics = true;
  s.m = m;
}

void strikeset::addglyph(const std::string& classic, int size, bool italic, char32_t ch,
                         const glyph* g) {
  strike& s = at(classic, size, italic);
  auto& slot = s.glyphs[ch];
  // The set keeps its own copy, so it does not depend on how long the caller's glyph lives. Adding
  // a character again replaces that copy, so a pointer from findglyph should not be held across
  // such a call.
  slot = g ? std::make_shared<const glyph>(*g) : nullptr;
}

bool strikeset::findmetrics(const std::string& classic, int size, metrics& out) const {
  for (bool italic : {false, true}) {
    auto it = strikes_.find(key{fold(classic), drawnsize(size), italic});
    if (it != strikes_.end() && it->second.hasmetrics) {
      out = it->second.m;
      return true;
    }
  }
  return false;
}

// True with a null out is a recorded "no glyph"; false means the question was never recorded, and
// out is left as it was.
bool strikeset::findglyph(const std::string& classic, int size, bool italic, char32_t ch,
                          const glyph*& out) const {
  auto it = strikes_.find(key{fold(classic), drawnsize(size), italic});
  if (it == strikes_.end()) return false;
  auto g = it->second.glyphs.find(ch);
  if (g == it->second.glyphs.end()) return false;
  out = g->second.get();
  return true;
}

std::size_t strikeset::glyphcount() const {
  std::size_t n = 0;
  for (const auto& [k, s] : strikes_) n += s.glyphs.size();
  return n;
}

void completestrikes(fonts& f, strikeset& into) {
  // The list is copied out first because the loop below adds to the same map: completing an italic
  // strike can create an upright one, which then holds metrics but no glyphs.
  std::vector<std::tuple<std::string, int, bool>> wanted;
  for (const auto& [k, s] : into.strikes()) wanted.emplace_back(s.name, std::get<1>(k), std::get<2>(k));
  for (const auto& [name, size, italic] : wanted) {
    into.addmetrics(name, size, f.measure(name, size));
    for (int b = 0x20; b <= 0xFF; ++b) {
      // 0x7F is the delete control character, not text, so 223 codes are asked for.
      if (b == 0x7F) continue;
      const char32_t ch = base::macromanchar(static_cast<unsigned char>(b));
      into.addglyph(name, size, italic, ch, f.get(name, size, italic, ch));
    }
  }
}

std::shared_ptr<strikeset> stackstrikes(const hcstack::stack& st,
                                        std::shared_ptr<const bitmapfaces> own,
                                        std::shared_ptr<fontsetup> setup) {
  // Works on a copy, since the parts are made visible below and the caller's stack must stay as it
  // is.
  hcstack::stack shown = st;
  for (auto& b : shown.backgrounds) {
    for (auto& p : b.parts) p.visible = true;
  }
  for (auto& c : shown.cards) {
    for (auto& p : c.parts) p.visible = true;
  }
  auto set = std::make_shared<strikeset>();
  fonts f(std::move(setup));
  // The stack's own faces and the recorder go in before any drawing; otherwise early answers would
  // come from other faces or go unrecorded.
  f.usebitmaps(std::move(own));
  f.record(set);
  carddrawer drawer(shown, f);
  int width = 0, height = 0;
  cardsize(shown.head, nullptr, nullptr, width, height);
  std::vector<missingicon> icons;
  for (const auto& c : shown.cards) {
    // The picture is thrown away after each card; only the questions its text puts to f matter.
    picture p(width, height, 1, false);
    drawer.backgroundparts(p, c, icons);
    drawer.cardparts(p, c, icons);
  }
  // The faces of parts that drew no text (an empty field a user may type
  // into), by the part's own look.
  auto touch = [&f](const hcstack::layer& l) {
    for (const auto& p : l.parts) {
      f.measure(p.text_font_name, p.text_size);
      // Asking for a space creates the strike in the part's own slant. measure alone would record
      // just the upright one, and completestrikes only fills strikes that exist.
      f.get(p.text_font_name, p.text_size, (p.text_style & styleitalic) != 0, U' ');
    }
  };
  for (const auto& b : shown.backgrounds) touch(b);
  for (const auto& c : shown.cards) touch(c);
  completestrikes(f, *set);
  return set;
}

namespace {

// Negative values wrap to two's complement, so -1 is stored as 0xFFFF and s16 reads it back as -1.
void puts16(std::string& out, int v) { base::put16(out, static_cast<std::uint16_t>(v)); }

void putglyph(std::string& out, char32_t ch, const glyph* g) {
  base::put32(out, static_cast<std::uint32_t>(ch));
  out += static_cast<char>(g ? 1 : 0);
  if (!g) return;
  // Sizes are held to the limit readglyph enforces, so an oversized glyph is cropped on the right
  // and at the bottom.
  const int width = std::clamp(g->width, 0, maxstrikewidth);
  const int rows = std::clamp(g->rows, 0, maxstrikewidth);
  // Checked against the unclamped size, because the loop steps through ink by g->width. A glyph
  // with too little ink keeps its advance and offsets but is written as 0 by 0.
  const bool whole = g->ink.size() >= static_cast<std::size_t>(g->width > 0 ? g->width : 0) *
                                          static_cast<std::size_t>(g->rows > 0 ? g->rows : 0);
  puts16(out, g->advance);
  puts16(out, g->left);
  puts16(out, g->top);
  puts16(out, whole ? width : 0);
  puts16(out, whole ? rows : 0);
  if (!whole) return;
  unsigned char byte = 0;
  int bits = 0;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      byte = static_cast<unsigned char>((byte << 1) |
                                        (g->ink[static_cast<std::size_t>(y) * g->width + x] ? 1 : 0));
      if (++bits == 8) {
        out += static_cast<char>(byte);
        byte = 0;
        bits = 0;
      }
    }
  }
  // Rows run on without padding; only the glyph's last byte is filled up. Rows "#.#" and ".#."
  // give 101010, shifted left by two to 10101000, or 0xA8.
  if (bits) out += static_cast<char>(byte << (8 - bits));
}

}  // namespace

std::string writestrikes(const strikeset& s) {
  std::string out(magic, 4);
  base::put16(out, version);
  base::put32(out, static_cast<std::uint32_t>(s.strikes().size()));
  // Both maps iterate in key order, which gives the ascending characters readstrikes insists on.
  for (const auto& [k, st] : s.strikes()) {
    // The length is stored in one byte, so a longer name keeps its first 255 bytes.
    const std::string name = st.name.substr(0, 255);
    out += static_cast<char>(name.size());
    out += name;
    puts16(out, std::get<1>(k));
    out += static_cast<char>((std::get<2>(k) ? italicflag : 0) | (st.hasmetrics ? metricsflag : 0));
    puts16(out, st.m.ascent);
    puts16(out, st.m.descent);
    puts16(out, st.m.leading);
    base::put32(out, static_cast<std::uint32_t>(st.glyphs.size()));
    for (const auto& [ch, g] : st.glyphs) putglyph(out, ch, g.get());
  }
  return out;
}

namespace {

// One glyph record at the cursor; false (with the reason) when it is cut
// short or cannot be right.
bool readglyph(base::cursor& c, char32_t& ch, std::shared_ptr<const glyph>& out, std::string& why) {
  ch = static_cast<char32_t>(c.u32());
  const std::uint8_t flags = c.u8();
  if (!c.ok()) return (why = "glyph cut short", false);
  if (ch > 0x10FFFF) return (why = "glyph of a character past U+10FFFF", false);
  if (flags > 1) return (why = "glyph with unknown flags", false);
  if (flags == 0) {
    out = nullptr;
    return true;
  }
  auto g = std::make_shared<glyph>();
  g->advance = c.s16();
  g->left = c.s16();
  g->top = c.s16();
  g->width = c.u16();
  g->rows = c.u16();
  if (!c.ok()) return (why = "glyph cut short", false);
  // Checked before the ink is sized, so one glyph can claim at most 1024 * 1024 pixels.
  if (g->width > maxstrikewidth || g->rows > maxstrikewidth) {
    return (why = "glyph larger than " + std::to_string(maxstrikewidth) + " pixels", false);
  }
  const std::size_t pixels = static_cast<std::size_t>(g->width) * g->rows;
  const base::bytes ink = c.take((pixels + 7) / 8);
  if (!c.ok()) return (why = "glyph ink cut short", false);
  g->ink.resize(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    // Pixel 10, for example, is in byte 1 at bit 5, counting from the low end.
    g->ink[i] = (ink.data()[i >> 3] >> (7 - (i & 7))) & 1;
  }
  out = std::move(g);
  return true;
}

}  // namespace

std::shared_ptr<const strikeset> readstrikes(base::bytes in, base::problem& problem) {
  using base::problemkind;
  base::cursor c(in);
  const base::bytes head = c.take(4);
  const std::uint16_t v = c.u16();
  const std::uint32_t count = c.u32();
  if (!c.ok() || head.view() != std::string_view(magic, 4)) {
    problem = base::problemat(problemkind::malformed, 0, "not a strike file");
    return nullptr;
  }
  if (v != version) {
    problem = base::problemat(problemkind::unsupported, 4,
                              "strike file version " + std::to_string(v) + " is not read here");
    return nullptr;
  }
  // Dividing the bytes left avoids an overflowing product: 70 bytes can hold at most 5 strikes, so
  // a count of 6 is refused before the loop starts.
  if (count > c.left() / strikebytes) {
    problem = base::problemat(problemkind::cutshort, 6,
                              std::to_string(count) + " strikes declared, the file ends first");
    return nullptr;
  }
  auto set = std::make_shared<strikeset>();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t start = c.at();
    // Faults in a strike are reported at its first byte and numbered from 1, even when a glyph
    // deep inside it is to blame.
    auto fault = [&](problemkind kind, const std::string& why) {
      problem = base::problemat(kind, start, "strike " + std::to_string(i + 1) + ": " + why);
      return nullptr;
    };
    const std::uint8_t namelen = c.u8();
    const std::string name(c.take(namelen).view());
    const int size = c.u16();
    const std::uint8_t flags = c.u8();
    metrics m;
    m.ascent = c.s16();
    m.descent = c.s16();
    m.leading = c.s16();
    const std::uint32_t glyphs = c.u32();
    if (!c.ok()) return fault(problemkind::cutshort, "cut short");
    if (size < minsize || size > maxsize) return fault(problemkind::malformed, "size out of range");
    if (flags > (italicflag | metricsflag)) return fault(problemkind::malformed, "unknown flags");
    if (glyphs > c.left() / glyphbytes) {
      return fault(problemkind::cutshort, std::to_string(glyphs) + " glyphs declared, the file ends first");
    }
    const bool italic = (flags & italicflag) != 0;
    // The name is folded as at does it, so "Geneva" and "geneva" of one size and slant clash here
    // instead of merging silently.
    if (set->strikes().count(strikeset::key{fold(name), size, italic})) {
      return fault(problemkind::malformed, "a second strike of the same face");
    }
    if (flags & metricsflag) {
      if (italic) return fault(problemkind::malformed, "metrics on an italic strike");
      set->addmetrics(name, size, m);
    }
    char32_t last = 0;
    for (std::uint32_t k = 0; k < glyphs; ++k) {
      char32_t ch = 0;
      std::shared_ptr<const glyph> g;
      std::string why;
      if (!readglyph(c, ch, g, why)) {
        // readglyph fails both ways; the cursor's state tells a file that ended early from bytes
        // that are there but wrong.
        return fault(c.ok() ? problemkind::malformed : problemkind::cutshort, why);
      }
      // Strictly ascending order also rules out duplicates. The test on k lets character 0 come
      // first.
      if (k > 0 && ch <= last) return fault(problemkind::malformed, "glyphs out of order");
      last = ch;
      set->addglyph(name, size, italic, ch, g.get());
    }
  }
  if (c.left() != 0) {
    problem = base::problemat(problemkind::trailing, c.at(), "bytes after the last strike");
    return nullptr;
  }
  problem = {};
  return set;
}

}  // namespace render
