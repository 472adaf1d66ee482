/*
 * Reads and writes the wording of visual effects, gives their running time, and draws a single
 * frame of one. parseeffect and effectname share one table of names, so what one writes the other
 * can read. For a frame, effectframe checks the images, builds a geometry for the moment t, and
 * asks it for every output pixel which image to read and where; the colour asked for by the target
 * (black, gray and so on) is applied only after that. No state is kept between frames, so they can
 * be drawn in any order.
 */
#include "web/effects.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace web {

namespace {

struct namedeffect {
  const char* words;
  effectkind kind;
};

// Every name, the one effectname writes first for each kind.
const namedeffect names[] = {
    {"plain", effectkind::plain},
    {"cut", effectkind::plain},
    {"dissolve", effectkind::dissolve},
    {"checkerboard", effectkind::checkerboard},
    {"venetian blinds", effectkind::venetianblinds},
    {"wipe left", effectkind::wipeleft},
    {"wipe right", effectkind::wiperight},
    {"wipe up", effectkind::wipeup},
    {"wipe down", effectkind::wipedown},
    {"scroll left", effectkind::scrollleft},
    {"scroll right", effectkind::scrollright},
    {"scroll up", effectkind::scrollup},
    {"scroll down", effectkind::scrolldown},
    {"reveal left", effectkind::revealleft},
    {"reveal right", effectkind::revealright},
    {"reveal up", effectkind::revealup},
    {"reveal down", effectkind::revealdown},
    {"push left", effectkind::pushleft},
    {"push right", effectkind::pushright},
    {"push up", effectkind::pushup},
    {"push down", effectkind::pushdown},
    {"zoom open", effectkind::zoomopen},
    {"zoom out", effectkind::zoomopen},
    {"zoom close", effectkind::zoomclose},
    {"zoom in", effectkind::zoomclose},
    {"iris open", effectkind::irisopen},
    {"iris close", effectkind::irisclose},
    {"barn door open", effectkind::barndooropen},
    {"barn door close", effectkind::barndoorclose},
    {"shrink to top", effectkind::shrinktotop},
    {"shrink to bottom", effectkind::shrinktobottom},
    {"shrink to center", effectkind::shrinktocenter},
    {"shrink to centre", effectkind::shrinktocenter},
    {"stretch from top", effectkind::stretchfromtop},
    {"stretch from bottom", effectkind::stretchfrombottom},
    {"stretch from center", effectkind::stretchfromcenter},
    {"stretch from centre", effectkind::stretchfromcenter},
};

std::vector<std::string> wordsof(std::string_view text) {
  std::vector<std::string> out;
  std::string w;
  auto flush = [&] {
    if (!w.empty()) out.push_back(w);
    w.clear();
  };
  for (char c : text) {
    // isspace and tolower are undefined for negative values, which a plain char can hold for bytes
    // above 127, hence the unsigned copy.
    const unsigned char u = static_cast<unsigned char>(c);
    // Quotes and commas separate words just as spaces do, and empty words are dropped: Iris Open,
    // "fast" gives iris, open, fast.
    if (std::isspace(u) || c == '"' || c == ',') {
      flush();
    } else {
      w += static_cast<char>(std::tolower(u));
    }
  }
  flush();
  return out;
}

// The words of `name` at `at` in `words`: how many, 0 when they are not there.
std::size_t matches(const std::vector<std::string>& words, std::size_t at, const char* name) {
  const std::vector<std::string> want = wordsof(name);
  if (at + want.size() > words.size()) return 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (words[at + i] != want[i]) return 0;
  }
  return want.size();
}

}  // namespace

bool parseeffect(std::string_view text, effect& out, std::string& why) {
  // Traced for "visual effect barn door close very slowly to gray": the leading words move at to
  // 2, the name takes three words and moves it to 5, "very slowly" to 7 and "to gray" to 9, the
  // end of the list. The result is built in a local effect and copied to out only at the end, so a
  // refused text leaves out as it was.
  const std::vector<std::string> w = wordsof(text);
  std::size_t at = 0;
  if (at < w.size() && w[at] == "with") ++at;
  if (at < w.size() && w[at] == "visual") ++at;
  if (at < w.size() && w[at] == "effect") ++at;
  effect e;
  std::size_t took = 0;
  for (const namedeffect& n : names) {
    const std::size_t k = matches(w, at, n.words);
    // The longest name wins, so a row whose words begin another row's name could not hide it,
    // whatever their order in the table.
    if (k > took) {
      took = k;
      e.kind = n.kind;
    }
  }
  if (took == 0) {
    why = at < w.size() ? "\"" + w[at] + "\" is no visual effect" : "no visual effect is named";
    return false;
  }
  at += took;
  // The speed and the image, in either order.
  bool speed = false, target = false;
  while (at < w.size()) {
    const std::string& word = w[at];
    const bool very = word == "very";
    // After "very" the speed is the next word, and both are consumed together. "very normal" and a
    // "very" with nothing after it match no speed and are refused below, as is a second speed,
    // because the flag is already set.
    const std::string& s = very && at + 1 < w.size() ? w[at + 1] : word;
    if (!speed && (s == "slow" || s == "slowly" || s == "fast" || s == "quickly" ||
                   (!very && s == "normal"))) {
      const bool slow = s == "slow" || s == "slowly";
      e.speed = s == "normal" ? effectspeed::normal
                : slow        ? (very ? effectspeed::veryslow : effectspeed::slow)
                              : (very ? effectspeed::veryfast : effectspeed::fast);
      speed = true;
      at += very ? 2 : 1;
      continue;
    }
    // A second "to", or a "to" with no word after it, falls through to the refusal below.
    if (!target && word == "to" && at + 1 < w.size()) {
      const std::string& img = w[at + 1];
      static const std::pair<const char*, effecttarget> images[] = {
          {"card", effecttarget::card},   {"black", effecttarget::black},
          {"white", effecttarget::white}, {"gray", effecttarget::gray},
          {"grey", effecttarget::gray},   {"inverse", effecttarget::inverse},
      };
      bool found = false;
      for (const auto& [n, t] : images) {
        if (img == n) {
          e.target = t;
          found = true;
        }
      }
      if (!found) {
        why = "\"" + img + "\" is no image an effect goes to";
        return false;
      }
      target = true;
      at += 2;
      continue;
    }
    why = "\"" + word + "\" is not understood after the effect's name";
    return false;
  }
  out = e;
  why.clear();
  return true;
}

std::string effectname(const effect& e) {
  std::string out;
  // The first row of a kind is the one written, so "cut" comes back as "plain" and "zoom out" as
  // "zoom open". A kind without a row would give a text with no effect name.
  for (const namedeffect& n : names) {
    if (n.kind == e.kind) {
      out = n.words;
      break;
    }
  }
  // Both arrays are indexed by the enum's value, so their order must follow effectspeed and
  // effecttarget in the header. The empty strings are the defaults, which are left out of the
  // text.
  static const char* const speeds[] = {"very slow", "slow", "", "fast", "very fast"};
  static const char* const targets[] = {"", "black", "white", "gray", "inverse"};
  const char* s = speeds[static_cast<int>(e.speed)];
  const char* t = targets[static_cast<int>(e.target)];
  if (*s) out += std::string(" ") + s;
  if (*t) out += std::string(" to ") + t;
  return out;
}

// On a Mac II drawing a 512 x 342 card, an effect at the normal speed took
// about half a second: the eye sees the motion without waiting for it. Each
// step slower doubles the time and each step faster halves it, as the
// speeds did, so very slow is two seconds and very fast an eighth of a
// second. A plain cut takes no time.
double effectticks(const effect& e) {
  if (e.kind == effectkind::plain) return 0;
  // Indexed by effectspeed in its declared order; the last entry is 7.5 rounded up to a whole
  // tick.
  static const double ticks[] = {120, 60, 30, 15, 8};
  return ticks[static_cast<int>(e.speed)];
}

namespace {

// Where an output pixel comes from: the old image or the target, at (x, y).
struct source {
  // When true, the pixel is taken from the target, and effectframe still has to apply the target's
  // colour. The coordinates must lie inside the image, since effectframe indexes with them
  // unchecked.
  bool target;
  int x, y;
};

// A fixed scramble of the pixel's index (a 32-bit integer hash), the order
// in which dissolve reveals the pixels.
std::uint32_t scramble(std::uint32_t v) {
  // Each step can be undone modulo 2^32 (a shift folded in by xor, a product with an odd number),
  // so different indices give different values and no two pixels of a card share a place in the
  // order.
  v ^= v >> 16;
  v *= 0x7feb352dU;
  v ^= v >> 15;
  v *= 0x846ca68bU;
  v ^= v >> 16;
  return v;
}

constexpr int cell = 16;  // checkerboard squares and venetian blind bands

class geometry {
 public:
  // Expects t within 0 to 1, which effectframe ensures, so the offsets stay within 0 to w and 0 to
  // h. Rounding once here gives the old image and the target the same edge, with no gap or
  // overlap: at t = 0.25 a 512 x 342 card has offsets 128 and 86 (85.5 rounded away from zero).
  geometry(effectkind k, int w, int h, double t) : k_(k), w_(w), h_(h), t_(t) {
    offx_ = static_cast<int>(std::lround(w * t));
    offy_ = static_cast<int>(std::lround(h * t));
  }
  source at(int x, int y) const;

 private:
  bool inplace(int x, int y) const;
  effectkind k_;
  int w_, h_;
  double t_;
  int offx_, offy_;  // the part of the width and height t has covered
};

// The effects that show the target in place: whether pixel (x, y) shows it.
bool geometry::inplace(int x, int y) const {
  // Distances run from the middle of the card to the middle of the pixel, which keeps both halves
  // alike: on a width of 512, columns 255 and 256 are both 0.5 away.
  const double dx = std::abs(x + 0.5 - w_ / 2.0), dy = std::abs(y + 0.5 - h_ / 2.0);
  const double t = t_, u = 1 - t_;
  switch (k_) {
    case effectkind::plain: return t > 0;
    case effectkind::dissolve: {
      const std::uint32_t i = static_cast<std::uint32_t>(y) * static_cast<std::uint32_t>(w_) + x;
      // Compares the scrambled index with t as a share of 2^32. At 0 no value is below the limit
      // and at 1 every one is; since the limit only grows with t, a pixel once revealed stays
      // revealed.
      return static_cast<double>(scramble(i)) < t * 4294967296.0;
    }
    case effectkind::checkerboard: {
      const bool second = ((x / cell) + (y / cell)) & 1;
      // Half the squares fill from the top during the first half of t, the others during the
      // second. At t = 0.25 part is 0.5 for the first set (8 of 16 rows) and -0.5 for the second
      // (none); at 0.75 it is 1.5 (all rows) and 0.5 (8 rows).
      const double part = second ? 2 * t - 1 : 2 * t;
      return y % cell < part * cell;
    }
    case effectkind::venetianblinds: return y % cell < t * cell;
    // The direction is the way the edge travels, so a wipe to the left uncovers the right side
    // first. An offset of 0 matches no column, and an offset of w matches them all.
    case effectkind::wipeleft: return x >= w_ - offx_;
    case effectkind::wiperight: return x < offx_;
    case effectkind::wipeup: return y >= h_ - offy_;
    case effectkind::wipedown: return y < offy_;
    case effectkind::barndooropen: return dx < t * w_ / 2;
    case effectkind::barndoorclose: return dx >= u * w_ / 2;
    case effectkind::zoomopen: return dx < t * w_ / 2 && dy < t * h_ / 2;
    case effectkind::zoomclose: return !(dx < u * w_ / 2 && dy < u * h_ / 2);
    case effectkind::irisopen:
    case effectkind::irisclose: {
      // The full radius is half the diagonal, about 308 for 512 x 342, not half the width; with
      // less, the corners would be missed when the circle is at its largest.
      const double r = std::hypot(w_ / 2.0, h_ / 2.0), d = std::hypot(dx, dy);
      return k_ == effectkind::irisopen ? d < t * r : d >= u * r;
    }
    default: return false;
  }
}

source geometry::at(int x, int y) const {
  const int w = w_, h = h_, ox = offx_, oy = offy_;
  switch (k_) {
    // Scrolling shifts only the target. With w = 512 and ox = 128, columns 384 to 511 show the
    // target's columns 0 to 127, and the old image stays put.
    case effectkind::scrollleft: return x >= w - ox ? source{true, x - (w - ox), y} : source{false, x, y};
    case effectkind::scrollright: return x < ox ? source{true, x + w - ox, y} : source{false, x, y};
    case effectkind::scrollup: return y >= h - oy ? source{true, x, y - (h - oy)} : source{false, x, y};
    case effectkind::scrolldown: return y < oy ? source{true, x, y + h - oy} : source{false, x, y};
    // Revealing shifts only the old image: with the same numbers column 0 shows old column 128,
    // and columns from 384 on show the target unshifted.
    case effectkind::revealleft: return x < w - ox ? source{false, x + ox, y} : source{true, x, y};
    case effectkind::revealright: return x >= ox ? source{false, x - ox, y} : source{true, x, y};
    case effectkind::revealup: return y < h - oy ? source{false, x, y + oy} : source{true, x, y};
    case effectkind::revealdown: return y >= oy ? source{false, x, y - oy} : source{true, x, y};
    // Pushing shifts both by the same offset, so the target's leading edge touches the old image's
    // trailing edge at every t.
    case effectkind::pushleft: return x < w - ox ? source{false, x + ox, y} : source{true, x - (w - ox), y};
    case effectkind::pushright: return x >= ox ? source{false, x - ox, y} : source{true, x + w - ox, y};
    case effectkind::pushup: return y < h - oy ? source{false, x, y + oy} : source{true, x, y - (h - oy)};
    case effectkind::pushdown: return y >= oy ? source{false, x, y - oy} : source{true, x, y + h - oy};
    case effectkind::shrinktotop:
    case effectkind::shrinktobottom:
    case effectkind::shrinktocenter:
    case effectkind::stretchfromtop:
    case effectkind::stretchfrombottom:
    case effectkind::stretchfromcenter: {
      // A band of the height left (shrink) or covered (stretch), the image
      // in it squeezed to its height.
      const bool shrink = k_ == effectkind::shrinktotop || k_ == effectkind::shrinktobottom ||
                          k_ == effectkind::shrinktocenter;
      const int band = shrink ? h - oy : oy;
      const bool top = k_ == effectkind::shrinktotop || k_ == effectkind::stretchfromtop;
      const bool bottom = k_ == effectkind::shrinktobottom || k_ == effectkind::stretchfrombottom;
      const int first = top ? 0 : bottom ? h - band : (h - band) / 2;
      // A band of height 0 contains no y, so the division below is not reached with a zero
      // divisor.
      if (y >= first && y < first + band) {
        // Maps a row of the band to a row of the full image. Halfway through shrink to center with
        // h = 342, band is 171 and first is 85, so y = 85 reads row 0 and y = 255 reads row 340.
        // The product is formed in long long so that it cannot overflow an int.
        const int sy = static_cast<int>(static_cast<long long>(y - first) * h / band);
        return {!shrink, x, std::min(sy, h - 1)};
      }
      return {shrink, x, y};
    }
    default: return {inplace(x, y), x, y};
  }
}

}  // namespace

bool effectframe(const effect& e, const image& from, const image& to, double t, image& out) {
  // These tests are what make the unchecked indexing below valid: equal sizes and a px length that
  // matches them, so one offset formula serves both images.
  if (!from.valid() || !to.valid() || from.width != to.width || from.height != to.height ||
      from.channels != to.channels) {
    return false;
  }
  // clamp would hand a NaN straight through, and rounding it to an offset has no defined result,
  // so it counts as the start.
  t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
  const int w = from.width, h = from.height, n = from.channels;
  out.width = w;
  out.height = h;
  out.channels = n;
  // A buffer that already has this size is reused without a new allocation. out should not be the
  // same image as from or to, because shifted effects would read pixels already overwritten.
  out.px.resize(from.px.size());
  const geometry g(e.kind, w, h, t);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const source s = g.at(x, y);
      std::uint8_t* o = &out.px[(static_cast<std::size_t>(y) * w + x) * n];
      const std::size_t at = (static_cast<std::size_t>(s.y) * w + s.x) * n;
      if (!s.target) {
        std::copy_n(&from.px[at], n, o);
        continue;
      }
      const std::uint8_t* p = &to.px[at];
      bool black = false;
      switch (e.target) {
        // The continue statements here go on to the next pixel; only black, white and gray break
        // out of the switch to the fill below.
        case effecttarget::card: std::copy_n(p, n, o); continue;
        case effecttarget::inverse:
          if (n == 1) {
            o[0] = p[0] ? 0 : 1;
          } else {
            for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>(255 - p[c]);
            o[3] = p[3];
          }
          continue;
        case effecttarget::black: black = true; break;
        case effecttarget::white: black = false; break;
        // The pattern follows the source's coordinates, not the screen's, so it travels along with
        // a scrolled or pushed target.
        case effecttarget::gray: black = ((s.x + s.y) & 1) != 0; break;
      }
      // The two formats number black the opposite way: 1 in a one-byte pixel, 0 in each RGBA
      // colour byte. Alpha is set to opaque, whatever the card's own was.
      if (n == 1) {
        o[0] = black ? 1 : 0;
      } else {
        std::fill_n(o, 3, black ? 0 : 255);
        o[3] = 255;
      }
    }
  }
  return true;
}

}  // namespace web
