// A WOBA encoder for tests, benchmarks and the sample stack: one-bit images
// in, opcode streams and whole BMAP blocks out, which the decoder must turn
// back into the same pixels.
//
// Every stream it writes keeps within what a sound decoder accepts: each row
// is built by one family of opcodes, no opcode appends past the end of the
// row, no row is written outside the rectangle's rows, and no row copy or
// vertical delta refers to a row above the rectangle's top. The stream ends
// with the rectangle's last row and is then padded with 0 to 3 bytes to a
// multiple of 4, as HyperCard pads it.
//
// Deterministic: the same image, rectangle and options always give the same
// bytes, on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/stackbuilder.h"

namespace hcfix {

// Rows top .. bottom-1, columns left .. right-1, as in a bitmap block.
struct rect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return bottom <= top || right <= left; }
  bool allzero() const { return top == 0 && left == 0 && bottom == 0 && right == 0; }
  bool operator==(const rect&) const = default;
};

// The 32-pixel span that the decoder gives a rectangle's rows: left rounded
// down and right rounded up to multiples of 32.
int alignedleft(const rect& r);
int alignedright(const rect& r);

// A one-bit image: rows of (width + 7) / 8 bytes, pixel x of a row is bit
// 7 - x % 8 of byte x / 8 (1 = black, or set in a mask). The bits past the
// width in a row's last byte are always 0.
class bitimage {
 public:
  bitimage() = default;
  bitimage(int width, int height);  // all 0; negative sizes count as 0

  // Copies a plane held as rows of `rowbytes` bytes (e.g. a picture's planes),
  // dropping the bits past `width`.
  static bitimage fromrows(const char* bytes, int rowbytes, int width, int height);

  int gwidth() const { return width_; }
  int gheight() const { return height_; }
  int growbytes() const { return rowbytes_; }

  // Outside the image get() gives false and set() does nothing.
  bool get(int x, int y) const;
  void set(int x, int y, bool on = true);
  void fill(const rect& r, bool on = true);  // clipped to the image

  unsigned char* row(int y) { return bits_.data() + std::size_t(y) * rowbytes_; }
  const unsigned char* row(int y) const { return bits_.data() + std::size_t(y) * rowbytes_; }
  const std::vector<unsigned char>& bytes() const { return bits_; }

  // Only the pixels inside r (clipped to the image) kept; the rest 0.
  bitimage croppedto(const rect& r) const;
  // How many pixels are set.
  long count() const;

  bool operator==(const bitimage&) const = default;

 private:
  int width_ = 0;
  int height_ = 0;
  int rowbytes_ = 0;
  std::vector<unsigned char> bits_;
};

// Random pixels, each set with probability `density` in 0 .. 1.
bitimage randomimage(int width, int height, std::uint32_t seed, double density = 0.5);
// Rows of the kinds real pictures have, seeded: blank, black, dither
// patterns, repeats of a row 1-3 above, sparse marks with long white
// stretches, dense noise. Gives every encoder mode rows to work on.
bitimage structuredimage(int width, int height, std::uint32_t seed);

// Which opcodes the encoder builds rows with.
enum class wobamode {
  mixed,      // a seeded random choice per row among every family below
  literal,    // data opcodes 0x00-0x7F and 0xC0-0xDF
  zeroruns,   // 0xE0-0xFF for the zero stretches, literals for the rest
  wholerows,  // 0x80 with the row's bytes
  fills,      // 0x81, 0x82, 0x83, 0x84 where a row is one byte repeated
  rowcopies,  // 0x85, 0x86, 0x87 where a row repeats one 1-3 rows above
  repeats,    // 0xA0-0xBF counts on repeated rows and repeated byte runs
  noops,      // 0x90-0x9F sprinkled between data opcodes
  delta88,    // horizontal delta 16
  delta89,    // no delta (selected explicitly)
  delta8a,    // vertical delta 1
  delta8b,    // vertical delta 2
  delta8c,    // horizontal delta 1
  delta8d,    // horizontal delta 1 and vertical delta 1
  delta8e,    // horizontal delta 2 and vertical delta 2
  delta8f,    // horizontal delta 8
};

// Every mode, mixed first, for tests that loop over them.
const std::vector<wobamode>& allwobamodes();
// Short name, e.g. "mixed", "delta8c".
const char* wobamodename(wobamode mode);

struct options {
  std::uint32_t seed = 1;
  wobamode mode = wobamode::mixed;
  // Value of the 0-3 padding bytes after the last row (HyperCard leaves
  // whatever was there; a decoder must ignore them).
  unsigned char padbyte = 0x00;
};

// Encodes rows r.top .. r.bottom-1 of img over r's span (alignedleft(r) ..
// alignedright(r)); pixels outside img are 0. Empty when r has no rows or a
// negative width. A rectangle of zero width still has its rows encoded; when
// its span is empty too (left a multiple of 32) each is one opcode.
std::string wobaencode(const bitimage& img, rect r, const options& opts = {});

// What the mask of a bitmap block holds.
enum class maskkind {
  none,       // no mask data, mask rectangle all 0: the mask is the bitmap
  rectangle,  // no mask data: the mask rectangle's bytes are set
  data,       // mask data encoded from `mask` over `maskrect`
};

// Everything a bitmap block is made from.
struct bmapinput {
  std::int32_t id = 1;
  rect card;          // only its width and height size the picture
  bitimage image;     // picture coordinates: pixel (0, 0) is the card's corner
  rect imagerect;     // no image data when it has no rows
  maskkind mask = maskkind::none;
  bitimage maskimage; // for maskkind::data
  rect maskrect;      // for rectangle and data; written as given
  options opts;       // the mask stream uses seed + 1
  hcfix::layout layout = hcfix::layout::v2;
};

// A whole BMAP block, 12-byte header included, zero-padded to a multiple of
// 32 bytes:
//   0 size, 4 "BMAP", 8 id, 12..23 as HyperCard writes them (0x00010000 at 20),
//   24 card rect, 32 mask rect, 40 image rect, 48..55 zero,
//   56 mask data size, 60 image data size, 64 mask data, then image data.
// In the 1.x layout every field from 12 on sits 4 bytes earlier (the marker
// 0x00010000 at 16, the card rect at 20, the mask data at 60).
std::string buildbmap(const bmapinput& in);

// The planes a correct decoder gives for `in`, card-sized: the image inside
// its rectangle's span (clipped to the card), the mask as `in.mask` says
// (for rectangle: bytes maskrect.left / 8 on, (right - left) / 8 of them, in
// rows top .. bottom-1, clipped to the card).
bitimage expectedbitmap(const bmapinput& in);
bitimage expectedmask(const bmapinput& in);

}  // namespace hcfix
