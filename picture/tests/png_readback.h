// PNG files read back by an independent decoder (libpng's reader, in the
// test's own process), for the tests of the PNG writers and of what a browser
// shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testing/woba_encoder.h"

namespace pngcheck {

// A program on PATH as a full path, or "" when there is none.
std::string findprogram(const std::string& name);

// The header fields of a PNG file, straight from its IHDR chunk.
struct header {
  bool ok = false;
  int width = 0;
  int height = 0;
  int bitdepth = 0;
  int colourtype = 0;  // 0 grey, 3 palette
  bool hastrns = false;
};
header readheader(const std::string& path);

// A decoded image: every pixel as grey level or RGB, with alpha.
struct image {
  int width = 0;
  int height = 0;
  int depth = 0;   // samples per pixel: 1 grey, 2 grey+alpha, 3 RGB, 4 RGB+alpha
  int maxval = 0;
  std::vector<unsigned> samples;

  // Each pixel's questions, built optimised with the decoder (the tests
  // that ask them of every pixel of every card are not).
  unsigned sample(int x, int y, int s) const;
  // Black when every colour sample is 0.
  bool black(int x, int y) const;
  bool white(int x, int y) const;
  unsigned alpha(int x, int y) const;
  bool opaque(int x, int y) const;
};

// Decodes path, palettes expanded to RGB and tRNS to alpha, samples of 8 or
// 16 bits as the file has them; false (with the reason in `error`) when the
// file cannot be read or libpng refuses it.
bool decode(const std::string& path, image& out, std::string& error);

// The pixels of two images of one size whose red, green, blue or alpha
// differ, each taken to 8 bits (grey as three equal colours, no alpha as
// opaque): a browser's drawing against a program's, whatever each PNG's
// colour type. -1 when the sizes differ.
long differentpixels(const image& a, const image& b);

// Decodes path and counts the pixels that differ from the two planes, as
// woba2png must write them: where the mask is set, opaque and black exactly
// where the bitmap is; where it is clear, transparent. Fails the test when
// the file cannot be decoded or its size differs from the planes'.
int wrongpixels(const std::string& path, const hcfix::bitimage& bitmap,
                const hcfix::bitimage& mask);

}  // namespace pngcheck
