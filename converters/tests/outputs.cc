/*
 * Makes the generated bitmap block that the converter tests feed to the programs, and turns the
 * files those programs write back into sizes and pixel planes to compare. A test can keep the
 * input description to work out the expected planes, or take just the encoded block. The readers
 * report bad bytes as failures of the running test as well as through their results.
 */
#include "converters/tests/outputs.h"

#include <gtest/gtest.h>

#include <cctype>

#include "testing/stackbuilder.h"

namespace convtest {

hcfix::bmapinput sampleinput(std::uint32_t seed, int width, int height) {
  hcfix::bmapinput in;
  in.id = 1234;
  in.card = {0, 0, height, width};
  in.image = hcfix::structuredimage(width, height, seed);
  in.imagerect = {0, 0, height, width};
  in.mask = hcfix::maskkind::data;
  in.maskimage = hcfix::randomimage(width, height, seed + 1, 0.7);
  // Top, left, bottom, right: at 100 x 40 this is {3, 5, 37, 90}, a different margin left and
  // right, so a shifted mask shows up.
  in.maskrect = {3, 5, height - 3, width - 10};
  in.opts.seed = seed;
  return in;
}

std::string sampleblock(std::uint32_t seed, int width, int height) {
  return hcfix::buildbmap(sampleinput(seed, width, height));
}

namespace {

bool readnumber(const std::string& b, std::size_t& at, int& value) {
  while (at < b.size() && std::isspace(static_cast<unsigned char>(b[at]))) at++;
  if (at >= b.size() || !std::isdigit(static_cast<unsigned char>(b[at]))) return false;
  long v = 0;
  while (at < b.size() && std::isdigit(static_cast<unsigned char>(b[at]))) {
    v = v * 10 + (b[at++] - '0');
    // Checked after each digit, so v stays small enough that neither the next multiplication nor
    // the cast to int can overflow.
    if (v > 1000000) return false;
  }
  value = static_cast<int>(v);
  return true;
}

}  // namespace

std::vector<pbmimage> readpbms(const std::string& bytes) {
  std::vector<pbmimage> images;
  std::size_t at = 0;
  while (at < bytes.size()) {
    pbmimage img;
    if (bytes.compare(at, 2, "P4") != 0) {
      ADD_FAILURE() << "no P4 magic at byte " << at;
      return images;
    }
    at += 2;
    if (!readnumber(bytes, at, img.width) || !readnumber(bytes, at, img.height) ||
        at >= bytes.size() || !std::isspace(static_cast<unsigned char>(bytes[at]))) {
      ADD_FAILURE() << "bad PBM header before byte " << at;
      return images;
    }
    // Exactly one whitespace byte ends the header; skipping more could eat raster bytes that
    // happen to look like spaces.
    at++;
    // Rows are padded to whole bytes: 100 pixels take 13.
    std::size_t rowbytes = (static_cast<std::size_t>(img.width) + 7) / 8;
    std::size_t raster = rowbytes * static_cast<std::size_t>(img.height);
    if (bytes.size() - at < raster) {
      ADD_FAILURE() << "PBM raster cut short: " << bytes.size() - at << " of " << raster;
      return images;
    }
    img.pixels = hcfix::bitimage::fromrows(bytes.data() + at, static_cast<int>(rowbytes), img.width,
                                           img.height);
    at += raster;
    images.push_back(std::move(img));
  }
  return images;
}

bool readrbit(const std::string& path, planes& out) {
  picture pict;
  if (const base::problem p = pict.readfile(path.c_str()); !p.ok()) {
    ADD_FAILURE() << "no raw bitmap record in " << path << ": " << base::problemtext(p);
    return false;
  }
  out.width = pict.gwidth();
  out.height = pict.gheight();
  // A wrong depth fails the test but does not stop the reading.
  EXPECT_EQ(pict.gdepth(), 1);
  EXPECT_EQ(pict.gmaskdepth(), 1);
  out.bitmap = hcfix::bitimage::fromrows(pict.gbitmap(), pict.growbytes(), out.width, out.height);
  out.mask = hcfix::bitimage::fromrows(pict.gmask(), pict.gmaskrowbytes(), out.width, out.height);
  return true;
}

void cardsize(const std::string& block, int& width, int& height) {
  // A card of {30, 40, 150, 240} gives height 120 and width 200.
  height = hcfix::get16(block, 28) - hcfix::get16(block, 24);
  width = hcfix::get16(block, 30) - hcfix::get16(block, 26);
}

}  // namespace convtest
