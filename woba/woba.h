// Decoding of HyperCard bitmap blocks (block type BMAP) into a picture.
//
// Bitmap block, all integers big-endian; 16-bit values unsigned, 32-bit
// values signed; rectangles are top, left, bottom, right, bottom and right
// exclusive, in picture coordinates. HyperCard 2.x writes a 16-byte block
// header (size, type, id, a zero word); HyperCard 1.x writes 12 bytes, with
// no zero word, so its picture header and streams sit 4 bytes earlier:
//
//   2.x  1.x
//    0    0   4  block size
//    4    4   4  block type BMAP
//    8    8   4  block id
//   12   12   8  not used (0x00010000 in the 4 bytes before the card rect)
//   24   20   8  card rectangle
//   32   28   8  mask rectangle
//   40   36   8  image rectangle
//   48   44   8  not used
//   56   52   4  mask data size
//   60   56   4  image data size
//   64   60      mask data (WOBA stream, mask data size bytes), then the
//                image data (WOBA stream, image data size bytes)
//
// Each stream is padded to a multiple of 4 bytes; a plane ends when its rows
// reach its rectangle's bottom or its data is used up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/problem.h"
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
  trailingdata, // a plane reached its rectangle's bottom with more than the
                // 3 padding bytes of its data size unread
};

// Which header a bitmap block has (see above).
enum class wobalayout {
  v2,  // HyperCard 2.x: 16-byte block header, streams from 64
  v1,  // HyperCard 1.x: 12-byte block header, streams from 60
};

// What went wrong first, and at which offset of the block (0 for none).
struct wobaresult {
  wobaproblem problem = wobaproblem::none;
  int offset = 0;
  bool ok() const { return problem == wobaproblem::none; }
  // Whether the block was refused (notbitmap, short_header, badcard,
  // toolarge, badrect): the picture is left as it was.
  bool refused() const;
  // As the one problem type: its kind, its offset in the block and the
  // sentence "<text> at offset N"; ok() for none.
  base::problem asproblem() const;
};

// The layout of a bitmap block read on its own, with no stack to say which,
// by the sizes it declares. With size the block size field and the data
// sizes signed, summed in 64 bits: 2.x when 0 <= size - (64 + both 2.x data
// sizes) < 32; else 1.x when 0 <= size - (60 + both 1.x data sizes) < 32 and
// the 4 bytes at 16 are 0x00010000 (which a 2.x block keeps at 20, so a
// damaged 2.x block is not taken for 1.x by chance); else 2.x. Blocks under
// 64 bytes, and bytes that are no bitmap block, are 2.x (and refused by the
// decoder as before).
wobalayout woba_blocklayout(const char* block, std::size_t length);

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
// The same for a block of the given layout (the 3-argument form reads 2.x).
// Inside a stack the stack's format gives the layout; for a lone block,
// woba_blocklayout. trailingdata keeps the whole picture: it only says the
// block holds data that no row used.
wobaresult woba_decode(picture& pict, const char* block, std::size_t length,
                       wobalayout layout);
