// The plane decoder under woba_decode, and the horizontal delta it uses, open
// to the tests and the benchmarks: they need to see where each plane ended
// and to run the literal shift-and-XOR delta beside the fast one.
//
// WOBA stream: one-byte opcodes, some with operand bytes after them.
//   00-7F  (op>>4) literal bytes; append (op&15) zeros, then the literals
//   80     a whole row of span-length bytes      81  rows of 00   82  rows of FF
//   83 v   rows of v, v kept in the pattern memory of the row (row & 7)
//   84     rows from the pattern memory          85-87  copy the row 1-3 above
//   88-8F  select the horizontal / vertical delta (below)
//   90-9F  nothing but the row-complete test     A0-BF  repeat count = op & 31
//   C0-DF  (op&31)*8 literal bytes, appended     E0-FF  append (op&31)*16 zeros
// A repeat count applies to the next opcode of 00-87 or C0-FF, then is 1 again.
// Rows are the 32-pixel span of the rectangle: left rounded down, right up.
//   88: h16 v0   89: h0 v0   8A: h0 v1   8B: h0 v2
//   8C: h1 v0    8D: h1 v1   8E: h2 v2   8F: h8 v0
#pragma once

#include <cstddef>
#include <cstdint>

#include "picture/picture.h"
#include "woba/woba.h"

// Top, left, bottom, right; bottom and right exclusive; picture coordinates.
struct wobarect {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// How a finished row's horizontal delta is computed: one word-wide pass, or the
// shift-and-XOR passes over the whole row (span width / h of them) that define
// it, kept as the reference for tests and benchmarks.
enum class wobahdelta { fast, kpass };

struct wobaplanein {
  wobarect rect;
  std::int32_t datasize = 0;
  std::size_t start = 0;  // offset in the block of the first opcode
  bool mask = false;      // the mask plane, else the bitmap plane
  wobahdelta hdelta = wobahdelta::fast;
};

struct wobaplaneend {
  int row = 0;               // the current row when the plane ended
  std::int64_t left = 0;     // data size minus bytes read (< 0: the last
                             // opcode's operands ran past the data size)
  std::size_t position = 0;  // read position after the last byte read
  wobaresult result;         // the first problem met in this plane
};

// Decodes one plane of a picture of depth 1 with a 1-bit mask, reading the
// block no further than `limit`. Ends when the data size is used up or the
// current row reaches the rectangle's bottom. Never writes outside the picture:
// spans are clipped to the row, rows past the height are skipped (rowoutside),
// reference rows above row 0 read as zero. A rectangle with right left of left
// decodes nothing (badrect).
wobaplaneend woba_decodeplane(picture& pict, const char* block, std::size_t limit,
                              const wobaplanein& in);

// The whole block with both planes' endings. `maskplane` / `imageplane` say
// whether that plane went through the plane decoder.
struct wobadetail {
  wobaresult result;
  bool maskplane = false;
  bool imageplane = false;
  wobaplaneend mask;
  wobaplaneend image;
};
wobadetail woba_decodedetail(picture& pict, const char* block, std::size_t length,
                             wobahdelta hdelta = wobahdelta::fast,
                             wobalayout layout = wobalayout::v2);

// Horizontal delta over a row of `length` bytes (a multiple of 4): each pixel
// from column h on XORed with the finished pixel h columns to its left.
// wobahdeltafast takes h of 1, 2, 8 or 16 (others fall back to the passes);
// wobahdeltakpass needs `scratch` of `length` bytes.
void wobahdeltafast(char* row, int length, int h);
void wobahdeltakpass(char* row, char* scratch, int length, int h);
