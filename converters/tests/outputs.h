// Shared by the converter tests: a generated bitmap block to feed
// them, and readers of what they write (raw bitmap records, PBM images).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "testing/woba_encoder.h"

namespace convtest {

// A bitmap block with image data and mask data, by default 100 x 40 (a
// width that is not a multiple of 8).
hcfix::bmapinput sampleinput(std::uint32_t seed = 7, int width = 100, int height = 40);
std::string sampleblock(std::uint32_t seed = 7, int width = 100, int height = 40);

// One PBM (P4) image as a reader sees it.
struct pbmimage {
  int width = 0;
  int height = 0;
  hcfix::bitimage pixels;  // bits past the width dropped
};

// Parses the P4 images of a file back to back; fails the test (and returns
// what it read so far) when the bytes are not a sequence of whole images.
std::vector<pbmimage> readpbms(const std::string& bytes);

// The bitmap and mask planes of the first raw bitmap record of a file.
struct planes {
  int width = 0;
  int height = 0;
  hcfix::bitimage bitmap;
  hcfix::bitimage mask;
};
// False (with a test failure) when the file holds no readable record.
bool readrbit(const std::string& path, planes& out);

// The width and height of the card rectangle of a bitmap block (bytes 24-31).
void cardsize(const std::string& block, int& width, int& height);

}  // namespace convtest
