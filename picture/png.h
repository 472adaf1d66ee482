// Writing pictures as PNG images, and files that appear whole or not at all.
//
// A one-bit picture with a one-bit mask becomes the smallest PNG that holds
// it exactly:
//   - mask set at every pixel: 1-bit greyscale (black where the bitmap is 1);
//   - otherwise: 2-bit palette {0: white, alpha 0; 1: white; 2: black} with a
//     one-entry tRNS chunk, so pixels where the mask is clear are transparent.
// Every file is written as base::replacefile writes it: whole under its name
// or not at all, with the rule of base/files.h for what may stand at the name
// (writepng: an output the user named; a pngwriter: as it is made).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/files.h"
#include "base/problem.h"
#include "picture/picture.h"

namespace convert {

// Is the mask set at every pixel of the picture (bits past the width in a
// row's last byte not counted)? True for a picture of no pixels.
bool maskallset(const picture& pict);

// What goes wrong is said as a base::problem about the image (no object; the
// caller names the file), ok() when all went well:
//   unsupported  a picture PNG cannot hold: not one-bit, or no pixels; found
//                before any file is opened
//   toolarge     an RGBA image past 4096 pixels a side
//   writeerror   the encoder failed (out of memory), or the file could not
//                be written: the sentence is the encoder's or the system's
//                reason ("No space left on device")

// Writes pict (depth 1, mask depth 1, at least 1 x 1 pixel) as a PNG at path,
// replacing any file there. With `opaque` the mask is not looked at and the
// image is 1-bit greyscale. A failure leaves nothing new behind.
base::problem writepng(const picture& pict, const std::string& path, bool opaque);

// Encodes width x height (both 1 to 4096) pixels of 4 bytes (red, green,
// blue, alpha) as an RGBA PNG into `out`.
base::problem encodergba(int width, int height, const unsigned char* rgba, std::string& out);

// Writes many PNGs in a row, as writepng does, for a run that writes
// hundreds: the encoder's memory and the row and output buffers are kept from
// one image to the next, each file is written with a single write, and an
// image whose rows equal those of one already encoded (a card that shows
// just its bitmap, cards sharing a background) reuses those bytes instead of
// being compressed again. What is kept for that is capped (cachebudget).
class pngwriter {
 public:
  // No file is written in the place of `avoid`, the input being converted
  // (see base::replacefile::open). `budget`: the bytes kept for reuse at
  // most (a program with a writer on each of several threads shares
  // cachebudget among them).
  explicit pngwriter(base::outputkind kind = base::outputkind::named, base::fileid avoid = {},
                     std::size_t budget = cachebudget);
  ~pngwriter();
  pngwriter(const pngwriter&) = delete;
  pngwriter& operator=(const pngwriter&) = delete;

  // As writepng.
  base::problem write(const picture& pict, const std::string& path, bool opaque);

  // An opaque 1-bit image of width x height (both at least 1) from raw rows
  // `rowbytes` apart (at least (width + 7) / 8), 1 for black; bits past the
  // width are not looked at.
  base::problem writebits(const unsigned char* bits, int width, int height, int rowbytes,
                          const std::string& path);

  // As write and writebits, but the PNG's bytes go into `png` and no file is
  // made: for a program that encodes on several threads (a writer each) and
  // writes the files in order itself. The same bytes as the file would hold.
  base::problem encode(const picture& pict, bool opaque, std::string& png);
  base::problem encodebits(const unsigned char* bits, int width, int height, int rowbytes,
                           std::string& png);

  // Bytes of rows and encoded images the writer keeps for reuse, at most.
  static constexpr std::size_t cachebudget = 16u << 20;

 private:
  struct state;
  std::unique_ptr<state> state_;
};

}  // namespace convert
