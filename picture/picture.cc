// The in-memory raster: sizes, coordinates, block and row operations, pixels.
//
// Sizes and coordinates are 32-bit signed values, as the file format and the
// decoder use them. Products that could leave that range are formed in
// unsigned arithmetic and converted back, so they wrap instead of being
// undefined; callers size pictures from checked values, so a wrapped result
// only ever comes from a caller that broke its limits.
#include "picture/picture.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace {

// a * b in 32 bits, wrapping.
int mul32(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

int add32(int a, int b) {
  return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

[[maybe_unused]] bool supporteddepth(int depth) {
  return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 ||
         depth == 24 || depth == 32;
}

// A plane of length 0 is not allocated (gbitmap()/gmask() give nullptr), and
// neither is one of a negative length, which only a caller that broke the
// limits of reinit can ask for. Its bytes are not set here.
std::unique_ptr<char[]> newplane(int length) {
  if (length <= 0) return nullptr;
  return std::make_unique_for_overwrite<char[]>(static_cast<size_t>(length));
}

// Block copies and fills of count bytes; count 0 is a no-op even on a plane
// that is not held, where memcpy and memset must not see a null pointer.
void copybytes(char* to, const char* from, int count) {
  if (count > 0) std::memcpy(to, from, static_cast<size_t>(count));
}

void fillbytes(char* to, char value, int count) {
  if (count > 0) std::memset(to, static_cast<unsigned char>(value), static_cast<size_t>(count));
}

// Is [offset, offset + count) inside a plane of length bytes?
[[maybe_unused]] bool inplane(int offset, int count, int length) {
  return offset >= 0 && count >= 0 &&
         static_cast<int64_t>(offset) + count <= static_cast<int64_t>(length);
}

}  // namespace

int __bitmap_row_width(int width, int /*height*/, int depth) {
  int bits = mul32(width, depth);
  return bits / 8 + (bits % 8 != 0 ? 1 : 0);
}

int __bitmap_size(int width, int height, int depth) {
  return mul32(__bitmap_row_width(width, height, depth), height);
}

int __pow2(int n) {
  if (n <= 0) return 1;
  if (n >= 32) return 0;
  return static_cast<int>(uint32_t{1} << n);
}

int __pow21(int n) {
  if (n <= 0) return 0;
  if (n >= 32) return -1;
  return static_cast<int>((uint32_t{1} << n) - 1);
}

picture::picture() = default;

picture::picture(int width, int height, int depth, bool mask8bit) {
  reinit(width, height, depth, mask8bit);
}

picture::~picture() = default;

// The new planes are made before anything changes, so a failed allocation
// leaves the picture as it was.
void picture::reinit(int width, int height, int depth, bool mask8bit, char maskfill) {
  replanes(width, height, depth, mask8bit, true, maskfill);
}

void picture::reinitunsetmask(int width, int height, int depth, bool mask8bit) {
  replanes(width, height, depth, mask8bit, false, 0);
}

void picture::replanes(int width, int height, int depth, bool mask8bit, bool fillmask, char maskfill) {
  int newrowbytes = __bitmap_row_width(width, height, depth);
  int newmaskrowbytes = __bitmap_row_width(width, height, mask8bit ? 8 : 1);
  int newbitmaplen = mul32(newrowbytes, height);
  int newmasklen = mul32(newmaskrowbytes, height);
  // A picture decoded again and again (one per bitmap of a stack) keeps its
  // planes when the sizes stay.
  std::unique_ptr<char[]> newbitmap =
      newbitmaplen == bitmaplen && bitmap ? std::move(bitmap) : newplane(newbitmaplen);
  std::unique_ptr<char[]> newmask = newmasklen == masklen && mask ? std::move(mask) : newplane(newmasklen);
  fillbytes(newbitmap.get(), 0x00, newbitmaplen);
  if (fillmask) fillbytes(newmask.get(), maskfill, newmasklen);
  this->width = width;
  this->height = height;
  this->depth = depth;
  this->mask8bit = mask8bit;
  rowbytes = newrowbytes;
  maskrowbytes = newmaskrowbytes;
  bitmaplen = newbitmaplen;
  masklen = newmasklen;
  bitmap = std::move(newbitmap);
  mask = std::move(newmask);
}

int picture::coordbyteoffset(int x, int y) const {
  return add32(mul32(y, rowbytes), mul32(x, depth) / 8);
}

int picture::coordbitmask(int x, int /*y*/) const {
  if (depth <= 0) return 0;
  if (depth >= 8) return __pow21(depth);
  // The pixel's bits lie from bit position (x * depth) mod 8 of its first byte,
  // counted from the top; a pixel that runs into the next byte (depths that do
  // not divide 8, which the class does not support) keeps its part in this one.
  int shift = 8 - depth - mul32(x, depth) % 8;
  uint32_t bits = static_cast<uint32_t>(__pow21(depth));
  bits = shift >= 0 ? bits << shift : bits >> -shift;
  return static_cast<int>(bits & 0xFF);
}

int picture::maskcoordbyteoffset(int x, int y) const {
  return add32(mul32(y, maskrowbytes), mask8bit ? x : x / 8);
}

int picture::maskcoordbitmask(int x, int /*y*/) const {
  if (mask8bit) return 0xFF;
  return 1 << (7 - x % 8);
}

void picture::memcopyin(const char* source, int offset, int count) {
  assert(inplane(offset, count, bitmaplen));
  copybytes(bitmap.get() + offset, source, count);
}

void picture::memcopyin(const char* source, int x, int y, int count) {
  assert(x >= 0 && x < width && y >= 0 && y < height);
  memcopyin(source, coordbyteoffset(x, y), count);
}

void picture::memcopyout(char* destination, int offset, int count) const {
  assert(inplane(offset, count, bitmaplen));
  copybytes(destination, bitmap.get() + offset, count);
}

void picture::memcopyout(char* destination, int x, int y, int count) const {
  assert(x >= 0 && x < width && y >= 0 && y < height);
  memcopyout(destination, coordbyteoffset(x, y), count);
}

void picture::memfill(char value, int offset, int count) {
  assert(inplane(offset, count, bitmaplen));
  fillbytes(bitmap.get() + offset, value, count);
}

void picture::memfill(char value, int x, int y, int count) {
  assert(x >= 0 && x < width && y >= 0 && y < height);
  memfill(value, coordbyteoffset(x, y), count);
}

void picture::maskmemcopyin(const char* source, int offset, int count) {
  assert(inplane(offset, count, masklen));
  copybytes(mask.get() + offset, source, count);
}

void picture::maskmemcopyin(const char* source, int x, int y, int count) {
  assert(x >= 0 && x < width && y >= 0 && y < height);
  maskmemcopyin(source, maskcoordbyteoffset(x, y), count);
}

void picture::maskmemcopyout(char* destination, int offset, int count) const {
  assert(inplane(offset, count, masklen));
  copybytes(destination, mask.get() + offset, count);
}

void picture::maskmemcopyout(char* destination, int x, int y, int count) const {
  assert(x >= 0 && x < width && y >= 0 && y < height);
  maskmemcopyout(destination, maskcoordbyteoffset(x, y), count);
}

void picture::maskmemfill(char value, int offset, int count) {
  assert(inplane(offset, count, masklen));
  fillbytes(mask.get() + offset, value, count);
}

void picture::maskmemfill(char value, int x, int y, int count) {
  assert(x >= 0 && x < width && y >= 0 && y < height);
  maskmemfill(value, maskcoordbyteoffset(x, y), count);
}

// A row copied onto itself is left alone: memcpy must not see overlapping
// ranges.
void picture::copyrow(int torow, int fromrow) {
  assert(torow >= 0 && torow < height && fromrow >= 0 && fromrow < height);
  assert(inplane(mul32(torow, rowbytes), rowbytes, bitmaplen));
  assert(inplane(mul32(fromrow, rowbytes), rowbytes, bitmaplen));
  if (torow == fromrow) return;
  copybytes(bitmap.get() + mul32(torow, rowbytes), bitmap.get() + mul32(fromrow, rowbytes),
            rowbytes);
}

void picture::maskcopyrow(int torow, int fromrow) {
  assert(torow >= 0 && torow < height && fromrow >= 0 && fromrow < height);
  assert(inplane(mul32(torow, maskrowbytes), maskrowbytes, masklen));
  assert(inplane(mul32(fromrow, maskrowbytes), maskrowbytes, masklen));
  if (torow == fromrow) return;
  copybytes(mask.get() + mul32(torow, maskrowbytes), mask.get() + mul32(fromrow, maskrowbytes),
            maskrowbytes);
}

unsigned picture::fixcolor(unsigned value) const {
  assert(depth >= 1);
  if (depth >= 32) return value;
  return value & static_cast<unsigned>(__pow21(depth));
}

unsigned picture::dupcolor(unsigned value) const {
  assert(depth >= 1);
  if (depth >= 32) return value;
  // Guards the division below in builds without asserts.
  if (depth <= 0) return 0;
  uint32_t v = value & static_cast<uint32_t>(__pow21(depth));
  uint32_t m = static_cast<uint32_t>(__pow2(depth));
  uint32_t r = 0;
  for (int i = 0; i < 32 / depth + 1; ++i) r = r * m + v;
  return r;
}

unsigned picture::getpixel(int x, int y) const {
  assert(x >= 0 && x < width && y >= 0 && y < height && supporteddepth(depth));
  int off = coordbyteoffset(x, y);
  assert(inplane(off, depth < 8 ? 1 : depth / 8, bitmaplen));
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bitmap.get()) + off;
  if (depth < 8) {
    // Same as dividing by 2^depth until the pixel's field reaches bit 0.
    int shift = 8 - depth - mul32(x, depth) % 8;
    return (p[0] & static_cast<unsigned>(coordbitmask(x, y))) >> shift;
  }
  unsigned v = 0;
  for (int i = 0; i < depth / 8; ++i) v = (v << 8) | p[i];
  return v;
}

void picture::setpixel(int x, int y, int value) {
  assert(x >= 0 && x < width && y >= 0 && y < height && supporteddepth(depth));
  int off = coordbyteoffset(x, y);
  assert(inplane(off, depth < 8 ? 1 : depth / 8, bitmaplen));
  unsigned char* p = reinterpret_cast<unsigned char*>(bitmap.get()) + off;
  unsigned spread = dupcolor(static_cast<unsigned>(value));
  unsigned cut = fixcolor(static_cast<unsigned>(value));
  if (depth < 8) {
    unsigned m = static_cast<unsigned>(coordbitmask(x, y)) & 0xFF;
    p[0] = static_cast<unsigned char>((p[0] & ~m) | (spread & m));
    return;
  }
  for (int i = depth / 8 - 1; i >= 0; --i) {
    p[i] = static_cast<unsigned char>(cut & 0xFF);
    cut >>= 8;
  }
}

unsigned picture::maskgetpixel(int x, int y) const {
  assert(x >= 0 && x < width && y >= 0 && y < height);
  int off = maskcoordbyteoffset(x, y);
  assert(inplane(off, 1, masklen));
  unsigned char b = static_cast<unsigned char>(mask[off]);
  if (mask8bit) return b;
  return (b & static_cast<unsigned>(maskcoordbitmask(x, y))) != 0 ? 1 : 0;
}

// The value is taken by the mask's own depth, whatever the bitmap's depth: its
// low 8 bits for an 8-bit mask, its lowest bit for a 1-bit mask. So a mask
// pixel reads back as written (cut to the mask's depth) at every pairing.
void picture::masksetpixel(int x, int y, int value) {
  assert(x >= 0 && x < width && y >= 0 && y < height);
  int off = maskcoordbyteoffset(x, y);
  assert(inplane(off, 1, masklen));
  unsigned char* p = reinterpret_cast<unsigned char*>(mask.get()) + off;
  if (mask8bit) {
    p[0] = static_cast<unsigned char>(static_cast<unsigned>(value) & 0xFF);
    return;
  }
  unsigned m = static_cast<unsigned>(maskcoordbitmask(x, y));
  p[0] = static_cast<unsigned char>((value & 1) != 0 ? (p[0] | m) : (p[0] & ~m));
}

void picture::__directcopybmptomask() {
  assert(masklen <= bitmaplen);
  copybytes(mask.get(), bitmap.get(), masklen);
}
