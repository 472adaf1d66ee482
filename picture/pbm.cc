// PBM (P4) export of one plane. The plane goes out byte for byte under the
// header: for a 1-bit plane its rows are exactly P4 raster rows.
#include <cstdio>

#include "picture/appendfile.h"
#include "picture/picture.h"

namespace {

bool writepbm(const char* path, int width, int height, const char* plane, int length) {
  if (length < 0) return false;
  char header[256];
  int n = std::snprintf(header, sizeof header, "P4\n%d %d\n", width, height);
  if (n < 0 || static_cast<size_t>(n) >= sizeof header) return false;
  // Header and raster in one write, the raster straight from the plane.
  picturefile::part parts[2] = {{header, static_cast<size_t>(n)},
                                {plane, static_cast<size_t>(length)}};
  return picturefile::append(path, parts, 2);
}

}  // namespace

bool picture::writebitmaptopbm(const char* path) const {
  return writepbm(path, width, height, bitmap.get(), bitmaplen);
}

bool picture::writemasktopbm(const char* path) const {
  return writepbm(path, width, height, mask.get(), masklen);
}
