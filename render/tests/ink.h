// Counting black pixels of a one-bit picture, for the drawing tests.
#pragma once

#include <memory>

#include "picture/picture.h"
#include "render/draw.h"

namespace inktest {

// The box is cut to the picture first, so it may reach past the edges without getpixel being asked
// for a pixel outside. A box that misses the picture counts 0.
inline int count(const picture& p, const render::box& r) {
  const render::box a = render::intersect(r, {0, 0, p.gheight(), p.gwidth()});
  int n = 0;
  for (int y = a.top; y < a.bottom; ++y) {
    for (int x = a.left; x < a.right; ++x) n += p.getpixel(x, y) ? 1 : 0;
  }
  return n;
}

inline int all(const picture& p) { return count(p, {0, 0, p.gheight(), p.gwidth()}); }

// Works for a box partly off the picture too, as count leaves out what lies beyond the edges.
inline int outside(const picture& p, const render::box& r) { return all(p) - count(p, r); }

// Leftmost and rightmost inked columns, -1 when there is no ink.
inline int leftmost(const picture& p) {
  // Scans column by column, so the first ink met is the leftmost whatever its row.
  for (int x = 0; x < p.gwidth(); ++x) {
    for (int y = 0; y < p.gheight(); ++y) {
      if (p.getpixel(x, y)) return x;
    }
  }
  return -1;
}
inline int rightmost(const picture& p) {
  for (int x = p.gwidth() - 1; x >= 0; --x) {
    for (int y = 0; y < p.gheight(); ++y) {
      if (p.getpixel(x, y)) return x;
    }
  }
  return -1;
}
inline int topmost(const picture& p) {
  // Scans row by row from the top; -1 when there is no ink.
  for (int y = 0; y < p.gheight(); ++y) {
    for (int x = 0; x < p.gwidth(); ++x) {
      if (p.getpixel(x, y)) return y;
    }
  }
  return -1;
}

inline bool same(const picture& a, const picture& b) {
  // Checked first, as the loops read b at a's coordinates. Only pixels within the width are
  // compared, not the spare bits at a row's end.
  if (a.gwidth() != b.gwidth() || a.gheight() != b.gheight()) return false;
  for (int y = 0; y < a.gheight(); ++y) {
    for (int x = 0; x < a.gwidth(); ++x) {
      if (a.getpixel(x, y) != b.getpixel(x, y)) return false;
    }
  }
  return true;
}

// The same for pictures held by pointer.
inline int count(const std::unique_ptr<picture>& p, const render::box& r) { return count(*p, r); }
// These overloads dereference at once, so the pointer must hold a picture.
inline int all(const std::unique_ptr<picture>& p) { return all(*p); }
inline int outside(const std::unique_ptr<picture>& p, const render::box& r) { return outside(*p, r); }
inline int leftmost(const std::unique_ptr<picture>& p) { return leftmost(*p); }
inline int rightmost(const std::unique_ptr<picture>& p) { return rightmost(*p); }
inline bool same(const std::unique_ptr<picture>& a, const std::unique_ptr<picture>& b) {
  return same(*a, *b);
}

}  // namespace inktest
