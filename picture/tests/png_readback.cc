/*
 * Turns PNG files into plain pixel arrays through libpng and compares them with other images or
 * with bitmap and mask planes. A file passes through readrows into byte rows, and decode then
 * widens these into one unsigned per sample, which the pixel accessors and both comparisons read.
 * readheader stays apart from that path and takes its fields from the raw bytes, since decoding
 * expands palettes and low bit depths and so hides how the file was stored. libpng errors come
 * back as a longjmp into readrows, with their text left in a string owned by decode.
 */
#include "picture/tests/png_readback.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

#include "base/bytes.h"
#include "testing/testhelp.h"

namespace pngcheck {

std::string findprogram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return "";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string full = dir + "/" + name;
    // Empty PATH entries are skipped, so the current directory is not searched on their account.
    if (!dir.empty() && ::access(full.c_str(), X_OK) == 0) return full;
  }
  return "";
}

namespace {

// Does no bounds check: the caller must know that four bytes exist at `at`.
std::uint32_t be32(const std::string& s, std::size_t at) { return base::load32(s.data() + at); }

}  // namespace

// Samples lie row by row, interleaved within a pixel. With width 10 and depth 4, sample 3 of pixel
// (2, 1) is at (1 * 10 + 2) * 4 + 3 = 51. Coordinates are not checked.
unsigned image::sample(int x, int y, int s) const {
  return samples[(static_cast<std::size_t>(y) * width + x) * depth + s];
}
bool image::black(int x, int y) const { return sample(x, y, 0) == 0; }
bool image::white(int x, int y) const { return sample(x, y, 0) == static_cast<unsigned>(maxval); }
unsigned image::alpha(int x, int y) const {
  // Alpha is the last sample of a pixel; an image without one reads as fully opaque.
  return depth == 2 || depth == 4 ? sample(x, y, depth - 1) : static_cast<unsigned>(maxval);
}
bool image::opaque(int x, int y) const { return alpha(x, y) == static_cast<unsigned>(maxval); }

header readheader(const std::string& path) {
  header h;
  std::string bytes = hctest::readall(path);
  // 33 bytes are the 8-byte signature plus a whole IHDR chunk: length 4, type 4, data 13, CRC 4.
  // The data therefore starts at 16, and the fixed offsets below stay in bounds.
  if (bytes.size() < 33 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return h;
  }
  h.ok = true;
  h.width = static_cast<int>(be32(bytes, 16));
  h.height = static_cast<int>(be32(bytes, 20));
  h.bitdepth = static_cast<unsigned char>(bytes[24]);
  h.colourtype = static_cast<unsigned char>(bytes[25]);
  h.hastrns = bytes.find("tRNS") != std::string::npos;
  return h;
}

namespace {

// libpng's errors end the read through longjmp; the reason is kept.
void onerror(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  // libpng requires that an error handler never return, so control leaves here for the setjmp in
  // readrows.
  png_longjmp(png, 1);
}
void onwarning(png_structp, png_const_charp) {}

struct readstate {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~readstate() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// Reads the file's rows, expanded to 8 or 16 bits a sample (palettes to RGB,
// tRNS to alpha), into `rows`; nothing but plain data lives across the
// longjmp of an error (the buffers are the caller's).
bool readrows(readstate& s, std::FILE* file, std::vector<unsigned char>& rows,
              std::vector<png_bytep>& starts, png_uint_32& width, png_uint_32& height, int& channels,
              int& bitdepth) {
  // Must come before the reads below, as an error in them lands here a second time and becomes a
  // plain false.
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_init_io(s.png, file);
  png_read_info(s.png, s.info);
  // Transformations have to be set before png_read_update_info, so that the channels, bit depth
  // and row bytes queried afterwards describe the expanded rows.
  png_set_expand(s.png);
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);
  width = png_get_image_width(s.png, s.info);
  height = png_get_image_height(s.png, s.info);
  channels = png_get_channels(s.png, s.info);
  bitdepth = png_get_bit_depth(s.png, s.info);
  const std::size_t rowbytes = png_get_rowbytes(s.png, s.info);
  rows.resize(rowbytes * height);
  starts.resize(height);
  // The pointers go into `rows`, which must not be resized from here on.
  for (png_uint_32 y = 0; y < height; ++y) starts[y] = rows.data() + rowbytes * y;
  png_read_image(s.png, starts.data());
  // Reads on to the end of the PNG, so a file cut off after its last row is refused too.
  png_read_end(s.png, nullptr);
  return true;
}

}  // namespace

bool decode(const std::string& path, image& out, std::string& error) {
  // Clears any earlier result, so a failed decode leaves an empty image.
  out = image();
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Declared before `s` because libpng holds its address until the read struct is destroyed.
  std::string reason;
  readstate s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, onerror, onwarning);
  if (s.png != nullptr) s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) {
    error = "libpng could not start";
    return false;
  }
  std::vector<unsigned char> rows;
  std::vector<png_bytep> starts;
  png_uint_32 width = 0, height = 0;
  int channels = 0, bitdepth = 0;
  if (!readrows(s, file.get(), rows, starts, width, height, channels, bitdepth)) {
    error = "libpng refused the file: " + reason;
    return false;
  }
  if (width == 0 || height == 0 || channels < 1 || channels > 4 || (bitdepth != 8 && bitdepth != 16)) {
    error = "libpng gave an image of no size or samples";
    return false;
  }
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.depth = channels;
  out.maxval = bitdepth == 16 ? 65535 : 255;
  const std::size_t count = std::size_t(width) * height * std::size_t(channels);
  out.samples.resize(count);
  const unsigned char* p = rows.data();
  if (bitdepth == 16) {
    // PNG stores 16-bit samples high byte first: 0x12, 0x34 becomes 0x1234.
    for (std::size_t i = 0; i < count; ++i, p += 2) out.samples[i] = (unsigned(p[0]) << 8) | p[1];
  } else {
    for (std::size_t i = 0; i < count; ++i) out.samples[i] = p[i];
  }
  return true;
}

namespace {

// Every pixel, row by row, as 8-bit red, green, blue and alpha in a word.
std::vector<std::uint32_t> rgba8(const image& im) {
  const std::size_t n = std::size_t(im.width) * std::size_t(im.height);
  std::vector<std::uint32_t> out(n);
  const unsigned max = unsigned(im.maxval);
  // Scales with truncation: of 65535, 32768 gives 127 and 65535 gives 255. The product stays
  // within 32 bits.
  const auto to8 = [max](unsigned v) { return max == 255 ? v : v * 255 / max; };
  const std::size_t depth = std::size_t(im.depth);
  const bool colour = depth >= 3, alpha = depth == 2 || depth == 4;
  const unsigned* s = im.samples.data();
  for (std::size_t p = 0; p < n; ++p, s += depth) {
    const unsigned r = to8(s[0]), g = colour ? to8(s[1]) : r, b = colour ? to8(s[2]) : r;
    const unsigned a = alpha ? to8(s[depth - 1]) : 255;
    out[p] = r << 24 | g << 16 | b << 8 | a;
  }
  return out;
}

}  // namespace

long differentpixels(const image& a, const image& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  const std::vector<std::uint32_t> x = rgba8(a), y = rgba8(b);
  long wrong = 0;
  // A pixel counts once however many channels differ, and colour counts even where both pixels are
  // transparent.
  for (std::size_t p = 0; p < x.size(); ++p) wrong += x[p] != y[p];
  return wrong;
}

int wrongpixels(const std::string& path, const hcfix::bitimage& bitmap,
                const hcfix::bitimage& mask) {
  image img;
  std::string error;
  if (!decode(path, img, error)) {
    // Records a test failure without ending the test; -1 keeps this apart from a count of 0.
    ADD_FAILURE() << path << ": " << error;
    return -1;
  }
  if (img.width != bitmap.gwidth() || img.height != bitmap.gheight()) {
    ADD_FAILURE() << path << ": " << img.width << "x" << img.height << ", want "
                  << bitmap.gwidth() << "x" << bitmap.gheight();
    return -1;
  }
  int wrong = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      // A set bitmap bit means black. Under a clear mask bit only alpha is checked, so the hidden
      // colour is free.
      bool good = mask.get(x, y) ? img.opaque(x, y) && img.black(x, y) == bitmap.get(x, y)
                                 : img.alpha(x, y) == 0;
      if (!good) ++wrong;
    }
  }
  return wrong;
}

}  // namespace pngcheck
