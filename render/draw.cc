#include "render/draw.h"

#include <algorithm>
#include <cmath>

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

bool patternbit(const pattern& pat, int x, int y) {
  return ((pat[static_cast<unsigned>(y) & 7] >> (7 - (static_cast<unsigned>(x) & 7))) & 1) != 0;
}

}  // namespace

void pen::fill(const shape& s, const pattern& pat) {
  const box area = intersect(s.r, clip_);
  for (int y = area.top; y < area.bottom; ++y) {
    const int in = s.inset(y);
    const int x0 = std::max(area.left, s.r.left + in);
    const int x1 = std::min(area.right, s.r.right - in);
    for (int x = x0; x < x1; ++x) pict_->setpixel(x, y, patternbit(pat, x, y) ? 1 : 0);
  }
}

void pen::paint(const shape& s, const pattern& pat) {
  const box area = intersect(s.r, clip_);
  for (int y = area.top; y < area.bottom; ++y) {
    const int in = s.inset(y);
    const int x0 = std::max(area.left, s.r.left + in);
    const int x1 = std::min(area.right, s.r.right - in);
    for (int x = x0; x < x1; ++x) {
      if (patternbit(pat, x, y)) pict_->setpixel(x, y, 1);
    }
  }
}

void pen::frame(const shape& s, int thickness) {
  const shape inner = s.shrunk(thickness);
  const box area = intersect(s.r, clip_);
  for (int y = area.top; y < area.bottom; ++y) {
    const int in = s.inset(y);
    const int x0 = std::max(area.left, s.r.left + in);
    const int x1 = std::min(area.right, s.r.right - in);
    for (int x = x0; x < x1; ++x) {
      if (!inner.contains(x, y)) pict_->setpixel(x, y, 1);
    }
  }
}

void pen::invert(const shape& s) {
  const box area = intersect(s.r, clip_);
  for (int y = area.top; y < area.bottom; ++y) {
    const int in = s.inset(y);
    const int x0 = std::max(area.left, s.r.left + in);
    const int x1 = std::min(area.right, s.r.right - in);
    for (int x = x0; x < x1; ++x) pict_->setpixel(x, y, pict_->getpixel(x, y) ? 0 : 1);
  }
}

void pen::hline(int x0, int x1, int y, bool dotted) {
  if (y < clip_.top || y >= clip_.bottom) return;
  x0 = std::max(x0, clip_.left);
  x1 = std::min(x1, clip_.right);
  for (int x = x0; x < x1; ++x) {
    if (!dotted || (x & 1) == 0) pict_->setpixel(x, y, 1);
  }
}

void pen::vline(int x, int y0, int y1) {
  if (x < clip_.left || x >= clip_.right) return;
  y0 = std::max(y0, clip_.top);
  y1 = std::min(y1, clip_.bottom);
  for (int y = y0; y < y1; ++y) pict_->setpixel(x, y, 1);
}

}  // namespace render
