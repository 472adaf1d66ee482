// Decoding of HyperCard bitmap blocks (block type BMAP) into a picture.
//
// Bitmap block, all integers big-endian; 16-bit values unsigned, 32-bit
// values signed; rectangles are top, left, bottom, right, bottom and right
// exclusive, in picture coordinates:
//
//   0  4  block size        12 12 not used       48  8 not used
//   4  4  block type BMAP   24  8 card rectangle 56  4 mask data size
//   8  4  block id          32  8 mask rectangle 60  4 image data size
//                           40  8 image rectangle
//   64                   mask data   (WOBA stream, mask data size bytes)
//   64 + mask data size  image data  (WOBA stream, image data size bytes)
//
// Each stream is padded to a multiple of 4 bytes; a plane ends when its rows
// reach its rectangle's bottom or its data is used up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/picture.h"

// Largest card width and height the decoder accepts; larger cards are
// refused before anything is allocated (8192 x 8192 is 8 MiB a plane).
constexpr int woba_maxside = 8192;

enum class wobaproblem {
  none,         // decoded in full
  notbitmap,    // block type is not BMAP (or fewer than 8 bytes)
  short_header, // the block ends before its 64-byte header does
  badcard,      // card rectangle with right left of left or bottom above top
  toolarge,     // card wider or taller than woba_maxside
  badrect,      // a plane rectangle with right left of left
  rowoutside,   // a row at or past the picture's height was not written
  rowoverflow,  // an opcode appended bytes past the end of the row
  cutshort,     // a stream reached the end of the block
};

// What went wrong first, and at which offset of the block (0 for none).
struct wobaresult {
  wobaproblem problem = wobaproblem::none;
  int offset = 0;
  bool ok() const { return problem == wobaproblem::none; }
};

// Short human-readable text for a problem, e.g. "row past the picture's height".
const char* wobaproblemtext(wobaproblem problem);

// Decodes the block at `block`, reading no further than its block size field.
// A block that is not BMAP leaves the picture as it was.
void woba_decode(picture& pict, const char* block);

// The same, reading no further than the smaller of `length` and the block
// size; reports the first problem met. notbitmap, short_header, badcard,
// toolarge and badrect refuse the block and leave the picture as it was; for
// the others the picture keeps what decoded soundly.
wobaresult woba_decode(picture& pict, const char* block, std::size_t length);
