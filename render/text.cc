#include "render/text.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace render {

std::vector<char32_t> decodeutf8(const std::string& s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int len = 0;
    char32_t cp = 0;
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    }
    bool good = len > 0 && i + len <= n;
    for (int k = 1; good && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) good = false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are bad too.
    static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (good && (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      good = false;
    }
    if (good) {
      out.push_back(cp);
      i += len;
    } else {
      out.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

namespace {

// Characters drawn as nothing and taking no room (tab draws as a space).
bool invisible(char32_t ch) { return (ch < 0x20 && ch != '\t') || ch == 0x7F; }

char32_t drawnchar(char32_t ch) { return ch == '\t' ? U' ' : ch; }

}  // namespace

int advance(fonts& f, const textlook& look, char32_t ch) {
  if (invisible(ch)) return 0;
  auto g = f.get(look.font, look.size, (look.style & styleitalic) != 0, drawnchar(ch));
  if (!g) return 0;
  int a = g->advance;
  if (look.style & stylebold) a += 1;
  if (look.style & styleoutline) a += 1;
  if (look.style & styleshadow) a += 2;
  if (look.style & stylecondense) a -= 1;
  if (look.style & styleextend) a += 1;
  return std::max(0, a - look.squeeze);
}

namespace {

// Pixels a style adds to each advance, as advance() adds them.
int stylewidening(std::uint8_t style) {
  int a = 0;
  if (style & stylebold) a += 1;
  if (style & styleoutline) a += 1;
  if (style & styleshadow) a += 2;
  if (style & stylecondense) a -= 1;
  if (style & styleextend) a += 1;
  return a;
}

std::string foldcase(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ') continue;
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

int classicwidth(const textlook& look, std::size_t count) {
  struct average {
    const char* font;
    int size;
    int tenths;
  };
  static const average table[] = {
      {"chicago", 12, 65}, {"charcoal", 12, 65}, {"geneva", 9, 50},  {"geneva", 10, 55},
      {"geneva", 12, 65},  {"geneva", 14, 75},   {"monaco", 9, 60},  {"monaco", 12, 70},
      {"newyork", 9, 50},  {"newyork", 10, 55},  {"newyork", 12, 65}, {"newyork", 14, 75},
  };
  const std::string font = foldcase(look.font);
  const int size = drawnsize(look.size);
  const average* near = nullptr;
  for (const average& a : table) {
    if (font != a.font) continue;
    if (near == nullptr || std::abs(a.size - size) < std::abs(near->size - size)) near = &a;
  }
  if (near == nullptr) return -1;
  const long long tenths = static_cast<long long>(near->tenths) * size / near->size;
  const long long n = static_cast<long long>(std::min<std::size_t>(count, 1u << 20));
  return static_cast<int>(std::max(0LL, (tenths * n + 5) / 10 + stylewidening(look.style) * n));
}

namespace {

// `t` k sizes smaller (never below minfitsize) and condensed by a pixel.
textlook narrowed(textlook t, int k) {
  const int size = drawnsize(t.size);
  t.size = size <= minfitsize ? size : std::max(minfitsize, size - k);
  t.squeeze += 1;
  return t;
}

// The index of look `t` in l.styles, added when it is not there yet; past
// 0xFFFF when the table is full.
std::size_t styleindex(layout& l, const textlook& t) {
  for (std::size_t i = 0; i < l.styles.size(); ++i) {
    const textlook& s = l.styles[i];
    if (s.font == t.font && s.size == t.size && s.style == t.style && s.squeeze == t.squeeze) {
      return i;
    }
  }
  if (l.styles.size() >= 0xFFFF) return 0x10000;
  l.styles.push_back(t);
  return l.styles.size() - 1;
}

// The fit step (layoutopts::fit) on the paragraph [first, end) of `l`, whose
// advances are `adv`.
void fitparagraph(fonts& f, layout& l, std::vector<int>& adv, std::size_t first,
                  std::size_t end, int width) {
  std::size_t inkend = end;
  while (inkend > first && (l.chars[inkend - 1] == ' ' || l.chars[inkend - 1] == '\t')) --inkend;
  if (inkend == first) return;
  long long drawn = 0;
  for (std::size_t i = first; i < inkend; ++i) drawn += adv[i];
  if (drawn <= width) return;
  // What HyperCard gave it: the true widths of the stack's own faces and of
  // metric-compatible stand-ins, the classic averages for the others.
  std::map<std::uint16_t, std::size_t> counts;  // stand-in looks: characters drawn
  std::map<std::uint16_t, bool> estimated;       // by look, asked once
  long long classic = 0;
  for (std::size_t i = first; i < inkend; ++i) {
    auto [e, added] = estimated.try_emplace(l.looks[i], false);
    if (added) {
      const textlook& look = l.styles[l.looks[i]];
      e->second = !f.ownface(look.font, look.size) && classicwidth(look, 1) >= 0;
    }
    if (e->second && !invisible(l.chars[i])) {
      ++counts[l.looks[i]];
    } else {
      classic += adv[i];
    }
  }
  if (counts.empty()) return;
  for (const auto& [look, count] : counts) classic += classicwidth(l.styles[look], count);
  if (classic > width) return;  // too long in HyperCard too: clipped as it was
  // The looks k sizes smaller (never below minfitsize), condensed by a pixel.
  int most = 0;
  for (const auto& [look, count] : counts)
    most = std::max(most, drawnsize(l.styles[look].size) - minfitsize);
  auto narrower = [&](std::uint16_t look, int k) { return narrowed(l.styles[look], k); };
  auto widthat = [&](int k) {
    long long w = 0;
    for (std::size_t i = first; i < inkend; ++i) {
      const auto c = counts.find(l.looks[i]);
      w += c == counts.end() ? adv[i] : advance(f, narrower(l.looks[i], k), l.chars[i]);
    }
    return w;
  };
  // The smallest step that fits, found by halving (narrower never widens).
  int k = 0;
  if (widthat(0) > width) {
    int low = 1, high = most;
    k = most;
    while (low <= high) {
      const int mid = low + (high - low) / 2;
      if (widthat(mid) <= width) {
        k = mid;
        high = mid - 1;
      } else {
        low = mid + 1;
      }
    }
  }
  std::map<std::uint16_t, std::uint16_t> moved;
  for (const auto& [look, count] : counts) {
    const std::size_t which = styleindex(l, narrower(look, k));
    if (which <= 0xFFFF) moved[look] = static_cast<std::uint16_t>(which);
  }
  for (std::size_t i = first; i < end; ++i) {
    const auto m = moved.find(l.looks[i]);
    if (m == moved.end()) continue;
    l.looks[i] = m->second;
    adv[i] = l.chars[i] == '\n' ? 0 : advance(f, l.styles[m->second], l.chars[i]);
  }
}

}  // namespace

namespace {

// The looks of the characters from the style runs: runs in order; one that
// goes backwards or past the end is ignored.
void assignlooks(layout& l, const styledtext& t) {
  l.styles.push_back(t.base);
  l.looks.assign(l.chars.size(), 0);
  std::size_t last = 0;
  bool any = false;
  for (std::size_t r = 0; r < t.runs.size(); ++r) {
    const textrun& run = t.runs[r];
    if ((any && run.start < last) || run.start > l.chars.size()) continue;
    any = true;
    last = run.start;
    std::size_t end = l.chars.size();
    for (std::size_t q = r + 1; q < t.runs.size(); ++q) {
      if (t.runs[q].start >= run.start && t.runs[q].start <= l.chars.size()) {
        end = t.runs[q].start;
        break;
      }
    }
    std::uint16_t which = 0;
    for (; which < l.styles.size(); ++which) {
      const textlook& s = l.styles[which];
      if (s.font == run.look.font && s.size == run.look.size && s.style == run.look.style &&
          s.squeeze == run.look.squeeze) {
        break;
      }
    }
    if (which == l.styles.size()) {
      // A style table's worth at most; more looks than that share the last.
      if (l.styles.size() >= 0xFFFF) which = static_cast<std::uint16_t>(l.styles.size() - 1);
      else l.styles.push_back(run.look);
    }
    for (std::size_t c = run.start; c < end; ++c) l.looks[c] = which;
  }
}

bool blankchar(char32_t c) { return c == ' ' || c == '\t'; }

// Lays the lines of one text out below each other, from its characters'
// advances (taken once, then fitted) and its looks' line metrics.
struct linemaker {
  layout& l;
  const layoutopts& opts;
  std::vector<int> adv;
  std::vector<metrics> lm;
  int y = 0;

  linemaker(fonts& f, layout& out, const layoutopts& o) : l(out), opts(o) {
    adv.resize(l.chars.size());
    for (std::size_t i = 0; i < l.chars.size(); ++i) {
      adv[i] = l.chars[i] == '\n' ? 0 : advance(f, l.styles[l.looks[i]], l.chars[i]);
    }
    if (opts.fit && opts.width > 0) {
      for (std::size_t first = 0; first <= l.chars.size();) {
        std::size_t end = first;
        while (end < l.chars.size() && l.chars[end] != '\n') ++end;
        fitparagraph(f, l, adv, first, end, opts.width);
        first = end + 1;
      }
    }
    lm.resize(l.styles.size());
    for (std::size_t s = 0; s < l.styles.size(); ++s) {
      lm[s] = f.measure(l.styles[s].font, l.styles[s].size);
    }
  }

  // Adds the line of characters [first, end) below the last one: as tall
  // as its tallest look (an empty line as the look it stands in), aligned.
  void add(std::size_t first, std::size_t end) {
    const std::size_t n = l.chars.size();
    textline line;
    line.first = first;
    line.end = end;
    int asc = 0, desc = 0, lead = 0;
    auto take = [&](std::uint16_t s) {
      asc = std::max(asc, lm[s].ascent);
      desc = std::max(desc, lm[s].descent);
      lead = std::max(lead, lm[s].leading);
    };
    if (first == end) {
      take(first < n ? l.looks[first] : (n > 0 ? l.looks[n - 1] : 0));
    } else {
      for (std::size_t i = first; i < end; ++i) take(l.looks[i]);
    }
    line.ascent = asc;
    line.height = opts.lineheight > 0 ? opts.lineheight : asc + desc + lead;
    std::size_t inkend = end;
    while (inkend > first && blankchar(l.chars[inkend - 1])) --inkend;
    for (std::size_t i = first; i < inkend; ++i) line.width += adv[i];
    line.advance = line.width;
    for (std::size_t i = inkend; i < end; ++i) line.advance += adv[i];
    if (opts.align == 1) {
      line.x = (opts.width - line.width) / 2;
    } else if (opts.align == -1) {
      line.x = opts.width - line.width;
    }
    line.top = y;
    y += line.height;
    l.lines.push_back(line);
  }

  // Where the line from `start` in the paragraph ending at `pend` ends:
  // after the last space run before the word that would pass the width,
  // unless the line would hold nothing but spaces: then the word too wide
  // for any line is broken where it passes.
  std::size_t lineend(std::size_t start, std::size_t pend) const {
    if (!opts.wrap) return pend;
    int x = 0;
    std::size_t brk = start;  // after the last space run, where a line may end
    for (std::size_t i = start; i < pend; ++i) {
      const bool space = blankchar(l.chars[i]);
      if (!space && x + adv[i] > opts.width && i > start) {
        bool blank = true;
        for (std::size_t k = start; k < brk && blank; ++k) blank = blankchar(l.chars[k]);
        return brk > start && !blank ? brk : i;
      }
      x += adv[i];
      if (space) brk = i + 1;
    }
    return pend;
  }
};

}  // namespace

layout laytext(fonts& f, const styledtext& t, const layoutopts& opts) {
  layout l;
  l.chars = decodeutf8(t.text);
  assignlooks(l, t);
  linemaker m(f, l, opts);
  const std::size_t n = l.chars.size();
  std::size_t pos = 0;
  for (;;) {
    std::size_t pend = pos;
    while (pend < n && l.chars[pend] != '\n') ++pend;
    // One paragraph: [pos, pend), at least one line.
    std::size_t start = pos;
    do {
      const std::size_t end = m.lineend(start, pend);
      m.add(start, end);
      start = end;
    } while (start < pend);
    if (pend >= n) break;
    pos = pend + 1;
  }
  l.height = m.y;
  return l;
}

namespace {

void drawglyph(pen& p, const glyph& g, int penx, int baseline, std::uint8_t style) {
  const int x0 = penx + g.left;
  const int y0 = baseline - g.top;
  const bool bold = (style & stylebold) != 0;
  if ((style & (styleoutline | styleshadow)) == 0) {
    for (int y = 0; y < g.rows; ++y) {
      for (int x = 0; x < g.width; ++x) {
        if (!g.ink[static_cast<std::size_t>(y) * g.width + x]) continue;
        p.plot(x0 + x, y0 + y, true);
        if (bold) p.plot(x0 + x + 1, y0 + y, true);
      }
    }
    return;
  }
  // Outlined, as QuickDraw drew it: the ring around the (smeared) glyph in
  // black and the glyph's own pixels cleared to white, whatever lies under
  // them (so outline text reads as white on a dark picture); shadow adds the
  // ring again one pixel down and to the right.
  const int pad = 3;
  const int w = g.width + 1 + 2 * pad;
  const int h = g.rows + 2 * pad;
  std::vector<std::uint8_t> in(static_cast<std::size_t>(w) * h, 0);
  auto at = [&](int x, int y) -> std::uint8_t& { return in[static_cast<std::size_t>(y) * w + x]; };
  for (int y = 0; y < g.rows; ++y) {
    for (int x = 0; x < g.width; ++x) {
      if (!g.ink[static_cast<std::size_t>(y) * g.width + x]) continue;
      at(x + pad, y + pad) = 1;
      if (bold) at(x + pad + 1, y + pad) = 1;
    }
  }
  const bool shadow = (style & styleshadow) != 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (at(x, y)) {
        p.plot(x0 + x - pad, y0 + y - pad, false);
        continue;
      }
      bool ring = false;
      for (int dy = -1; dy <= 1 && !ring; ++dy) {
        for (int dx = -1; dx <= 1 && !ring; ++dx) {
          const int sx = x + dx, sy = y + dy;
          if (sx >= 0 && sy >= 0 && sx < w && sy < h && at(sx, sy)) ring = true;
          // The shadow: the ring again, one pixel down and right.
          const int tx = sx - 1, ty = sy - 1;
          if (shadow && tx >= 0 && ty >= 0 && tx < w && ty < h && at(tx, ty)) ring = true;
        }
      }
      if (ring) p.plot(x0 + x - pad, y0 + y - pad, true);
    }
  }
}

}  // namespace

void drawtext(pen& p, fonts& f, const layout& l, int left, int top) {
  const box& clip = p.clip();
  for (const textline& line : l.lines) {
    const int ltop = top + line.top;
    if (ltop >= clip.bottom) break;
    if (ltop + line.height + 8 < clip.top) continue;
    const int baseline = ltop + line.ascent;
    int x = left + line.x;
    for (std::size_t i = line.first; i < line.end; ++i) {
      const char32_t ch = l.chars[i];
      const textlook& look = l.styles[l.looks[i]];
      const int a = advance(f, look, ch);
      if (!invisible(ch) && ch != ' ' && ch != '\t') {
        auto g = f.get(look.font, look.size, (look.style & styleitalic) != 0, ch);
        if (g) drawglyph(p, *g, x, baseline, look.style);
      }
      if (look.style & styleunderline) p.hline(x, x + a, baseline + 1);
      x += a;
    }
  }
}

}  // namespace render
