#include "render/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

box intersect(const box& a, const box& b) {
  box r{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
        std::min(a.right, b.right)};
  if (r.empty()) return {};
  return r;
}

int shape::inset(int y) const {
  if (y < r.top || y >= r.bottom || r.empty()) return -1;
  int crx = 0, cry = 0;
  if (k == round) {
    crx = std::min(rx, r.width() / 2);
    cry = std::min(ry, r.height() / 2);
  } else if (k == oval) {
    crx = r.width() / 2;
    cry = r.height() / 2;
  }
  if (crx <= 0 || cry <= 0) return 0;
  // Rows counted from the nearer of the top and bottom edges.
  const int fromedge = std::min(y - r.top, r.bottom - 1 - y);
  if (fromedge >= cry) return 0;
  // The corner ellipse, sampled at the middle of the row. Plain double
  // arithmetic: sqrt is exactly rounded, so every machine draws the same.
  const double t = (cry - fromedge - 0.5) / cry;
  const double w = crx * std::sqrt(std::max(0.0, 1.0 - t * t));
  return static_cast<int>(std::lround(crx - w));
}

shape shape::shrunk(int n) const {
  shape s = *this;
  s.r = r.inset(n);
  s.rx = std::max(0, rx - n);
  s.ry = std::max(0, ry - n);
  return s;
}

bool shape::contains(int x, int y) const {
  const int in = inset(y);
  return in >= 0 && x >= r.left + in && x < r.right - in;
}

pen::pen(picture& pict, const box& clip)
    : pict_(&pict), clip_(intersect(clip, box{0, 0, pict.gheight(), pict.gwidth()})) {}

void pen::plot(int x, int y, bool ink) {
  if (clip_.contains(x, y)) pict_->setpixel(x, y, ink ? 1 : 0);
}

void pen::invert(int x, int y) {
  if (clip_.contains(x, y)) pict_->setpixel(x, y, pict_->getpixel(x, y) ? 0 : 1);
}

bool pen::inkat(int x, int y) const { return clip_.contains(x, y) && pict_->getpixel(x, y) != 0; }

namespace {

// What a span does to the bytes of a row: `bits` marks its pixels in each.
enum class spanink { copy, paint, invert };

// Pixels x0 .. x1 - 1 of a one-bit row, a whole byte at a time: with copy
// each takes its bit of `ink` (a pattern's row, which lines up with the
// row's bytes as patterns align to the picture), with paint the black bits
// of `ink` are added, with invert each is flipped.
void span(unsigned char* row, int x0, int x1, std::uint8_t ink, spanink how) {
  if (x0 >= x1) return;
  const int first = x0 >> 3, last = (x1 - 1) >> 3;
  auto apply = [&](unsigned char& b, unsigned bits) {
    switch (how) {
      case spanink::copy: b = static_cast<unsigned char>((b & ~bits) | (ink & bits)); break;
      case spanink::paint: b = static_cast<unsigned char>(b | (ink & bits)); break;
      case spanink::invert: b = static_cast<unsigned char>(b ^ bits); break;
    }
  };
  const unsigned head = 0xFFu >> (x0 & 7);
  const unsigned tail = (0xFFu << (7 - ((x1 - 1) & 7))) & 0xFFu;
  if (first == last) {
    apply(row[first], head & tail);
    return;
  }
  apply(row[first], head);
  unsigned char* const middle = row + first + 1;
  const std::size_t n = static_cast<std::size_t>(last - first - 1);
  switch (how) {
    case spanink::copy: std::memset(middle, ink, n); break;
    case spanink::paint:
      for (std::size_t i = 0; i < n; ++i) middle[i] = static_cast<unsigned char>(middle[i] | ink);
      break;
    case spanink::invert:
      for (std::size_t i = 0; i < n; ++i) middle[i] = static_cast<unsigned char>(~middle[i]);
      break;
  }
  apply(row[last], tail);
}

}  // namespace

// The pen draws on a one-bit picture, so row y's pixels are the bits of its
// rowbytes bytes, the most significant first.
unsigned char* pen::row(int y) const {
  return reinterpret_cast<unsigned char*>(pict_->wbitmap()) +
         static_cast<std::size_t>(y) * static_cast<std::size_t>(pict_->growbytes());
}

// Row y's part of the shape, clipped: [x0, x1), empty when x0 >= x1.
void pen::rowof(const shape& s, const box& area, int y, int& x0, int& x1) const {
  const int in = s.inset(y);
  x0 = std::max(area.left, s.r.left + in);
  x1 = std::min(area.right, s.r.right - in);
}

void pen::fill(const shape& s, const pattern& pat) {
  const box area = intersect(s.r, clip_);
  for (int y = area.top; y < area.bottom; ++y) {
    int x0, x1;
    rowof(s, area, y, x0, x1);
    span(row(y), x0, x1, pat[static_cast<unsigned>(y) & 7], spanink::copy);
  }
}

void pen::paint(const shape& s, const pattern& pat) {
  const box area = intersect(s.r, clip_);
  for (int y = area.top; y < area.bottom; ++y) {
    int x0, x1;
    rowof(s, area, y, x0, x1);
    span(row(y), x0, x1, pat[static_cast<unsigned>(y) & 7], spanink::paint);
  }
}

// Each row of the ring is the shape's row less the inner shape's: the
// pixels left of the inner row and those right of it (the whole row where
// the inner shape has none).
void pen::frame(const shape& s, int thickness) {
  const shape inner = s.shrunk(thickness);
  const box area = intersect(s.r, clip_);
  for (int y = area.top; y < area.bottom; ++y) {
    int x0, x1;
    rowof(s, area, y, x0, x1);
    if (x0 >= x1) continue;
    const int in = inner.inset(y);
    unsigned char* const r = row(y);
    const int i0 = in < 0 ? x1 : std::clamp(inner.r.left + in, x0, x1);
    const int i1 = in < 0 ? x1 : std::clamp(inner.r.right - in, i0, x1);
    span(r, x0, i0, 0xFF, spanink::paint);
    span(r, i1, x1, 0xFF, spanink::paint);
  }
}

void pen::invert(const shape& s) {
  const box area = intersect(s.r, clip_);
  for (int y = area.top; y < area.bottom; ++y) {
    int x0, x1;
    rowof(s, area, y, x0, x1);
    span(row(y), x0, x1, 0, spanink::invert);
  }
}

void pen::hline(int x0, int x1, int y, bool dotted) {
  if (y < clip_.top || y >= clip_.bottom) return;
  x0 = std::max(x0, clip_.left);
  x1 = std::min(x1, clip_.right);
  // Dotted: the even columns, the first of each pair of bits.
  span(row(y), x0, x1, dotted ? 0xAA : 0xFF, spanink::paint);
}

void pen::vline(int x, int y0, int y1) {
  if (x < clip_.left || x >= clip_.right) return;
  y0 = std::max(y0, clip_.top);
  y1 = std::min(y1, clip_.bottom);
  for (int y = y0; y < y1; ++y) pict_->setpixel(x, y, 1);
}

}  // namespace render
