// PBM (P4) export of one plane. The plane goes out byte for byte under the
// header: for a 1-bit plane its rows are exactly P4 raster rows.
#include <cerrno>
#include <cstdio>

#include "base/files.h"
#include "picture/picture.h"

namespace {

int writepbm(const char* path, int width, int height, const char* plane, int length,
             const base::appendrule& rule) {
  if (length < 0) return EINVAL;
  char header[256];
  int n = std::snprintf(header, sizeof header, "P4\n%d %d\n", width, height);
  if (n < 0 || static_cast<size_t>(n) >= sizeof header) return EINVAL;
  // Header and raster in one write, the raster straight from the plane.
  base::part parts[2] = {{header, static_cast<size_t>(n)}, {plane, static_cast<size_t>(length)}};
  return base::append(path, parts, 2, rule);
}

}  // namespace

int picture::appendbitmappbm(const char* path, const base::appendrule& rule) const {
  return writepbm(path, width, height, bitmap.get(), bitmaplen, rule);
}

int picture::appendmaskpbm(const char* path, const base::appendrule& rule) const {
  return writepbm(path, width, height, mask.get(), masklen, rule);
}

bool picture::writebitmaptopbm(const char* path) const { return appendbitmappbm(path) == 0; }

bool picture::writemasktopbm(const char* path) const { return appendmaskpbm(path) == 0; }
