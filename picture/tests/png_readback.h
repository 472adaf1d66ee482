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

  unsigned sample(int x, int y, int s) const {
    return samples[(static_cast<std::size_t>(y) * width + x) * depth + s];
  }
  // Black when every colour sample is 0.
  bool black(int x, int y) const { return sample(x, y, 0) == 0; }
  bool white(int x, int y) const { return sample(x, y, 0) == static_cast<unsigned>(maxval); }
  unsigned alpha(int x, int y) const {
    return depth == 2 || depth == 4 ? sample(x, y, depth - 1) : static_cast<unsigned>(maxval);
  }
  bool opaque(int x, int y) const { return alpha(x, y) == static_cast<unsigned>(maxval); }
};

// Decodes path, palettes expanded to RGB and tRNS to alpha, samples of 8 or
// 16 bits as the file has them; false (with the reason in `error`) when the
// file cannot be read or libpng refuses it.
bool decode(const std::string& path, image& out, std::string& error);

// Decodes path and counts the pixels that differ from the two planes, as
// woba2png must write them: where the mask is set, opaque and black exactly
// where the bitmap is; where it is clear, transparent. Fails the test when
// the file cannot be decoded or its size differs from the planes'.
int wrongpixels(const std::string& path, const hcfix::bitimage& bitmap,
                const hcfix::bitimage& mask);

}  // namespace pngcheck
