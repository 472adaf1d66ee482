// picture: an in-memory raster of two planes of the same width and height.
//
//   bitmap plane: `depth` bits per pixel (1, 2, 4, 8, 16, 24 or 32)
//   mask plane:   1 bit per pixel, or 8 when mask8bit is set
//
// Both planes are plain byte arrays stored row after row, rows not padded:
// row y starts at byte y * rowbytes (y * maskrowbytes in the mask). Pixel x of
// a row occupies bits x*depth .. x*depth+depth-1 counted from the most
// significant bit of the row's first byte; pixels of 16, 24 and 32 bits are
// stored most significant byte first.
//
// The block and row operations are one memcpy/memset each and do not clip:
// callers keep within the limits written beside them. Builds without NDEBUG
// (the test builds) assert those limits, so a caller that breaks them fails
// its tests.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

#include "base/files.h"
#include "base/problem.h"

// (width * depth) bits taken up to whole bytes; height is not used.
int __bitmap_row_width(int width, int height, int depth);
// __bitmap_row_width(width, height, depth) * height.
int __bitmap_size(int width, int height, int depth);
// 2 to the power n as n doublings of 1: 1 for n <= 0, 0 from n = 32 on.
int __pow2(int n);
// 2 to the power n, minus 1: 0 for n <= 0, all 32 bits set from n = 32 on.
int __pow21(int n);

class picture {
 public:
  picture();
  picture(int width, int height, int depth, bool mask8bit);
  ~picture();
  picture(const picture&) = delete;
  picture& operator=(const picture&) = delete;

  // Replaces both planes: bitmap all 0x00, mask all `maskfill` (0xFF unless
  // a caller that wants another start asks, sparing a second fill). Arguments
  // are not validated; callers size pictures from checked values. Planes of
  // the sizes held already are kept and filled again, not allocated anew.
  void reinit(int width, int height, int depth, bool mask8bit, char maskfill = char(0xFF));
  // The same, but the mask's bytes are left unset: for a caller that writes
  // all of them before anything reads them (a mask copied from the bitmap).
  void reinitunsetmask(int width, int height, int depth, bool mask8bit);

  int gwidth() const { return width; }
  int gheight() const { return height; }
  int gdepth() const { return depth; }
  int gmaskdepth() const { return mask8bit ? 8 : 1; }
  int bitmapsize() const { return bitmaplen; }
  int masksize() const { return masklen; }
  int growbytes() const { return rowbytes; }
  int gmaskrowbytes() const { return maskrowbytes; }
  // Read-only views of the planes (nullptr when a plane is not held).
  const char* gbitmap() const { return bitmap.get(); }
  const char* gmask() const { return mask.get(); }
  // The same, writable, for a decoder that writes whole rows itself; it
  // keeps to the plane's length (bitmapsize(), masksize()).
  char* wbitmap() { return bitmap.get(); }
  char* wmask() { return mask.get(); }

  // Byte offset of the first bit of pixel (x, y), and the bits of pixel x
  // within that byte.
  int coordbyteoffset(int x, int y) const;
  int coordbitmask(int x, int y) const;
  int maskcoordbyteoffset(int x, int y) const;
  int maskcoordbitmask(int x, int y) const;

  // Block operations. Limits: 0 <= offset, offset + count <= plane length;
  // for the x, y forms 0 <= x < width, 0 <= y < height as well. Counts are in
  // bytes; a column inside a byte addresses that whole byte.
  void memcopyin(const char* source, int offset, int count);
  void memcopyin(const char* source, int x, int y, int count);
  void memcopyout(char* destination, int offset, int count) const;
  void memcopyout(char* destination, int x, int y, int count) const;
  void memfill(char value, int offset, int count);
  void memfill(char value, int x, int y, int count);
  void maskmemcopyin(const char* source, int offset, int count);
  void maskmemcopyin(const char* source, int x, int y, int count);
  void maskmemcopyout(char* destination, int offset, int count) const;
  void maskmemcopyout(char* destination, int x, int y, int count) const;
  void maskmemfill(char value, int offset, int count);
  void maskmemfill(char value, int x, int y, int count);
  // Copies the whole row fromrow onto row torow; both in 0 .. height-1.
  void copyrow(int torow, int fromrow);
  void maskcopyrow(int torow, int fromrow);

  // Pixels. Limits: 0 <= x < width, 0 <= y < height, a supported depth.
  unsigned fixcolor(unsigned value) const;
  unsigned dupcolor(unsigned value) const;
  unsigned getpixel(int x, int y) const;
  void setpixel(int x, int y, int value);
  unsigned maskgetpixel(int x, int y) const;
  void masksetpixel(int x, int y, int value);

  // Copies masklen bytes from the start of the bitmap plane into the mask.
  // Limit: masklen <= bitmaplen.
  void __directcopybmptomask();

  // Raw bitmap file (see rbit.cc for the layout). The writers append one
  // record and return whether all of it was written; on failure the file is
  // cut back to its old length. The readers replace the picture with the
  // record read, or leave it exactly as it was and say why: readerror (the
  // file could not be opened), unsupported (not a raw bitmap record),
  // malformed (a header field that cannot be right), cutshort (the input
  // ends inside the record), toolarge (a plane that cannot be held), each at
  // its offset in the record.
  bool writefile(const char* path) const;
  // The same, giving 0 or the error, by the rule given (see base::append).
  int appendrecord(const char* path, const base::appendrule& rule = {}) const;
  base::problem readfile(const char* path);
  bool bwrite(std::ostream& stream) const;
  base::problem bread(std::istream& stream);

  // PBM (P4) images of one plane each, appended to the file at path; true
  // when the whole image was written, else the file is cut back.
  bool writebitmaptopbm(const char* path) const;
  bool writemasktopbm(const char* path) const;
  // The same, giving 0 or the error, as appendrecord.
  int appendbitmappbm(const char* path, const base::appendrule& rule = {}) const;
  int appendmaskpbm(const char* path, const base::appendrule& rule = {}) const;

 private:
  void replanes(int width, int height, int depth, bool mask8bit, bool fillmask, char maskfill);

  int width = 0;
  int height = 0;
  int depth = 0;
  bool mask8bit = false;
  int rowbytes = 0;
  int maskrowbytes = 0;
  int bitmaplen = 0;
  std::unique_ptr<char[]> bitmap;
  int masklen = 0;
  std::unique_ptr<char[]> mask;
};
