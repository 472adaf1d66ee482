#include "picture/tests/png_readback.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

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
    if (!dir.empty() && ::access(full.c_str(), X_OK) == 0) return full;
  }
  return "";
}

namespace {

std::uint32_t be32(const std::string& s, std::size_t at) { return base::load32(s.data() + at); }

}  // namespace

header readheader(const std::string& path) {
  header h;
  std::string bytes = hctest::readall(path);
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

bool decode(const std::string& path, image& out, std::string& error) {
  std::string reader = findprogram("pngtopam");
  if (reader.empty()) {
    error = "pngtopam is not installed";
    return false;
  }
  hctest::runresult r = hctest::run(reader, {"-alphapam", path}, "/");
  if (r.status != 0) {
    error = "pngtopam failed: " + r.err;
    return false;
  }
  // PAM: "P7\n" then "KEY value" lines up to "ENDHDR\n", then raw samples.
  std::size_t end = r.out.find("ENDHDR\n");
  if (r.out.compare(0, 3, "P7\n") != 0 || end == std::string::npos) {
    error = "pngtopam gave no PAM header";
    return false;
  }
  std::istringstream head(r.out.substr(3, end - 3));
  std::string key;
  out = image();
  while (head >> key) {
    if (key == "WIDTH") head >> out.width;
    else if (key == "HEIGHT") head >> out.height;
    else if (key == "DEPTH") head >> out.depth;
    else if (key == "MAXVAL") head >> out.maxval;
    else head.ignore(1 << 20, '\n');
  }
  const std::size_t bytesper = out.maxval > 255 ? 2 : 1;
  const std::size_t count = std::size_t(out.width) * out.height * out.depth;
  const std::size_t at = end + 7;
  if (out.width <= 0 || out.height <= 0 || out.depth <= 0 || out.maxval <= 0 ||
      r.out.size() - at != count * bytesper) {
    error = "pngtopam gave a PAM of the wrong size";
    return false;
  }
  out.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto* p = reinterpret_cast<const unsigned char*>(r.out.data() + at + i * bytesper);
    out.samples[i] = bytesper == 2 ? (unsigned(p[0]) << 8) | p[1] : p[0];
  }
  return true;
}

int wrongpixels(const std::string& path, const hcfix::bitimage& bitmap,
                const hcfix::bitimage& mask) {
  image img;
  std::string error;
  if (!decode(path, img, error)) {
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
      bool good = mask.get(x, y) ? img.opaque(x, y) && img.black(x, y) == bitmap.get(x, y)
                                 : img.alpha(x, y) == 0;
      if (!good) ++wrong;
    }
  }
  return wrong;
}

}  // namespace pngcheck
