// Drawing on a one-bit picture (1 = black), QuickDraw-fashion: rectangles
// are the pixels from (left, top) up to but not including (right, bottom);
// patterns are 8 x 8 pixels aligned to the picture's origin; everything is
// clipped to the pen's clip rectangle and to the picture.
#pragma once

#include <array>
#include <cstdint>

#include "picture/picture.h"

namespace render {

struct box {
  int top = 0, left = 0, bottom = 0, right = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  // Smaller on every side by n (larger for a negative n).
  box inset(int n) const { return {top + n, left + n, bottom - n, right - n}; }
  box inset(int dx, int dy) const { return {top + dy, left + dx, bottom - dy, right - dx}; }
  box moved(int dx, int dy) const { return {top + dy, left + dx, bottom + dy, right + dx}; }
};
box intersect(const box& a, const box& b);

// Eight rows, the most significant bit the leftmost pixel.
using pattern = std::array<std::uint8_t, 8>;
constexpr pattern white{};
constexpr pattern black{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr pattern gray{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};

// The shapes of buttons: a rectangle, a rectangle with rounded corners of
// the given radii, an oval filling its rectangle.
struct shape {
  enum kind { rect, round, oval } k = rect;
  box r;
  int rx = 0, ry = 0;  // corner radii (round)
  // Pixels of row y left out at each end (y inside r); -1 when the row is
  // outside r.
  int inset(int y) const;
  // The same shape n pixels smaller on every side.
  shape shrunk(int n) const;
  bool contains(int x, int y) const;
};

class pen {
 public:
  // `pict` must be 1 bit deep. The clip is taken inside the picture.
  pen(picture& pict, const box& clip);

  const box& clip() const { return clip_; }
  // A pen that draws into the intersection of this clip and `inner`.
  pen narrowed(const box& inner) const { return pen(*pict_, intersect(clip_, inner)); }

  void plot(int x, int y, bool ink);
  void invert(int x, int y);
  bool inkat(int x, int y) const;  // false outside the clip

  // Pattern ink: black where the pattern has a 1, white where it has a 0.
  void fill(const shape& s, const pattern& pat);
  void fill(const box& r, const pattern& pat) { fill(shape{shape::rect, r}, pat); }
  // Only the pattern's black pixels (white ones leave the picture as it is).
  void paint(const shape& s, const pattern& pat);
  // The ring of `thickness` pixels inside the shape's edge, in black.
  void frame(const shape& s, int thickness = 1);
  void frame(const box& r, int thickness = 1) { frame(shape{shape::rect, r}, thickness); }
  void invert(const shape& s);
  void invert(const box& r) { invert(shape{shape::rect, r}); }
  // Horizontal line of black pixels from x0 to x1 (exclusive) on row y;
  // with `dotted` every other pixel, by the picture's columns.
  void hline(int x0, int x1, int y, bool dotted = false);
  void vline(int x, int y0, int y1);

 private:
  unsigned char* row(int y) const;
  void rowof(const shape& s, const box& area, int y, int& x0, int& x1) const;

  picture* pict_;
  box clip_;
};

}  // namespace render
