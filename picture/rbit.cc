// Raw bitmap file: one record per picture, records back to back when a file
// has been appended to.
//
//   offset  bytes  field (32-bit two's complement, big-endian)
//        0      4  magic 0x12AAB175 (bytes 12 AA B1 75)
//        4      4  reserved, written 0, ignored on reading
//        8      4  width
//       12      4  height
//       16      4  depth of the bitmap plane: 1, 2, 4, 8, 16, 24 or 32
//                  (0 only in the empty picture, width and height 0)
//       20      4  mask depth: 8 for an 8-bit mask; any other value, 1-bit
//       24      4  bitmap length L1
//       28      4  mask length L2
//       32     L1  bitmap plane, rows unpadded
//  32 + L1     L2  mask plane, rows unpadded
//
// No alignment, checksum or trailer: a record ends with its last mask byte.
// The lengths are taken as stored and may exceed what the geometry needs.
//
// A record is read only when it can be held whole: a header with negative
// fields, an unsupported depth, a plane length shorter than its rows need, or
// more plane bytes than the input holds leaves the picture as it was, and is
// said as a problem at the offset in the record of the field at fault or of
// where the input ends. Nothing
// is allocated that the input does not hold: a file's length is checked
// first, and from a pipe the planes grow as their bytes arrive.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cerrno>
#include <fstream>
#include <limits>
#include <new>

#include "base/bytes.h"
#include "base/files.h"
#include "base/problem.h"
#include "picture/picture.h"

namespace {

constexpr uint32_t rbitmagic = 0x12AAB175;
constexpr int headerbytes = 32;
// Planes of unknown inputs grow from this size as their bytes arrive.
constexpr size_t firstchunk = 64 * 1024;

void put32(char* p, int value) {
  uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<char>(v >> 24);
  p[1] = static_cast<char>(v >> 16);
  p[2] = static_cast<char>(v >> 8);
  p[3] = static_cast<char>(v);
}

int32_t get32(const char* p) { return static_cast<int32_t>(base::load32(p)); }

struct header {
  int width = 0;
  int height = 0;
  int depth = 0;
  bool mask8bit = false;
  int bitmaplen = 0;
  int masklen = 0;
};

// Bytes per row of width pixels of depth bits, or -1 when that is not a
// 32-bit value (the row arithmetic of the class would wrap).
int64_t rowbytes64(int width, int depth) {
  int64_t bits = int64_t{width} * depth;
  if (bits > std::numeric_limits<int32_t>::max()) return -1;
  return (bits + 7) / 8;
}

base::problem badheader(std::uint64_t at, std::string sentence) {
  return base::problemat(base::problemkind::malformed, at, std::move(sentence));
}

// Is the header one a picture can hold? Depth 0 is kept for the empty picture
// that a default-constructed one writes. The offset of a problem is that of
// the field at fault.
base::problem parseheader(const char* h, header& out) {
  if (static_cast<uint32_t>(get32(h)) != rbitmagic) {
    return base::problemat(base::problemkind::unsupported, 0, "not a raw bitmap record");
  }
  out.width = get32(h + 8);
  out.height = get32(h + 12);
  out.depth = get32(h + 16);
  out.mask8bit = get32(h + 20) == 8;
  out.bitmaplen = get32(h + 24);
  out.masklen = get32(h + 28);
  const struct {
    int value;
    int at;
    const char* what;
  } counts[] = {{out.width, 8, "width"}, {out.height, 12, "height"},
                {out.bitmaplen, 24, "bitmap length"}, {out.masklen, 28, "mask length"}};
  for (const auto& c : counts) {
    if (c.value < 0) return badheader(c.at, std::string(c.what) + " " + std::to_string(c.value) + " is negative");
  }
  switch (out.depth) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
      break;
    case 0:
      if (out.width != 0 || out.height != 0) return badheader(16, "depth 0 in a picture of pixels");
      break;
    default:
      return badheader(16, "depth " + std::to_string(out.depth) + " is not one a picture has");
  }
  int64_t rows = rowbytes64(out.width, out.depth);
  int64_t maskrows = rowbytes64(out.width, out.mask8bit ? 8 : 1);
  if (rows < 0 || maskrows < 0) {
    return base::problemat(base::problemkind::toolarge, 8,
                           "width " + std::to_string(out.width) + " is too wide for a row");
  }
  if (out.bitmaplen < rows * out.height) {
    return badheader(24, "bitmap length " + std::to_string(out.bitmaplen) +
                             " is shorter than its rows (" + std::to_string(rows * out.height) + ")");
  }
  if (out.masklen < maskrows * out.height) {
    return badheader(28, "mask length " + std::to_string(out.masklen) +
                             " is shorter than its rows (" + std::to_string(maskrows * out.height) + ")");
  }
  return {};
}

// Reads exactly length bytes of a plane from the stream. When the stream is
// known to hold them (sizeknown) the plane is allocated at once; otherwise it
// grows as bytes arrive, so a header that lies costs no more memory than
// twice what the input really holds. The plane starts at offset `at` of the
// record; `what` names it for a problem: cut short where the input runs out,
// too large when it cannot be allocated.
base::problem readplane(std::istream& stream, int length, bool sizeknown,
                        std::unique_ptr<char[]>& out, std::uint64_t at, const char* what) {
  out.reset();
  if (length == 0) return {};
  size_t want = static_cast<size_t>(length);
  size_t capacity = sizeknown ? want : std::min(want, firstchunk);
  std::unique_ptr<char[]> plane(new (std::nothrow) char[capacity]);
  size_t have = 0;
  while (plane) {
    stream.read(plane.get() + have, static_cast<std::streamsize>(capacity - have));
    have += static_cast<size_t>(stream.gcount());
    if (have < capacity) {
      return base::problemat(base::problemkind::cutshort, at + have,
                             std::string("the ") + what + " ends after " + std::to_string(have) +
                                 " of its " + std::to_string(want) + " bytes");
    }
    if (have == want) {
      out = std::move(plane);
      return {};
    }
    capacity = std::min(want, capacity * 2);
    std::unique_ptr<char[]> grown(new (std::nothrow) char[capacity]);
    if (grown) std::memcpy(grown.get(), plane.get(), have);
    plane = std::move(grown);
  }
  return base::problemat(base::problemkind::toolarge, at,
                         std::string("no memory for the ") + what + " of " + std::to_string(want) +
                             " bytes");
}

// Bytes between the stream's read position and its end, or -1 when the
// stream cannot seek (a pipe); the position is left where it was.
int64_t bytesleft(std::istream& stream) {
  std::streampos at = stream.tellg();
  if (at == std::streampos(-1)) return -1;
  stream.seekg(0, std::ios::end);
  std::streampos end = stream.tellg();
  stream.clear();
  stream.seekg(at);
  if (end == std::streampos(-1) || !stream) {
    stream.clear();
    return -1;
  }
  return static_cast<int64_t>(end - at);
}

// Header and planes of a picture as one record; nullptr when the picture's
// lengths cannot be written (negative, from a reinit with arguments out of
// range) or the record is too large to stage in memory.
std::unique_ptr<char[]> makerecord(const picture& p, size_t& size) {
  if (p.bitmapsize() < 0 || p.masksize() < 0) return nullptr;
  size_t bitmaplen = static_cast<size_t>(p.bitmapsize());
  size_t masklen = static_cast<size_t>(p.masksize());
  size = headerbytes + bitmaplen + masklen;
  std::unique_ptr<char[]> record(new (std::nothrow) char[size]);
  if (!record) return nullptr;
  char* h = record.get();
  put32(h, static_cast<int>(rbitmagic));
  put32(h + 4, 0);
  put32(h + 8, p.gwidth());
  put32(h + 12, p.gheight());
  put32(h + 16, p.gdepth());
  put32(h + 20, p.gmaskdepth());
  put32(h + 24, p.bitmapsize());
  put32(h + 28, p.masksize());
  if (bitmaplen != 0) std::memcpy(h + headerbytes, p.gbitmap(), bitmaplen);
  if (masklen != 0) std::memcpy(h + headerbytes + bitmaplen, p.gmask(), masklen);
  return record;
}

}  // namespace

int picture::appendrecord(const char* path, const base::appendrule& rule) const {
  size_t size = 0;
  std::unique_ptr<char[]> record = makerecord(*this, size);
  if (!record) return ENOMEM;
  base::part whole{record.get(), size};
  return base::append(path, &whole, 1, rule);
}

bool picture::writefile(const char* path) const { return appendrecord(path) == 0; }

// A stream cannot be cut back: after a failed write the stream's state tells
// the failure, and what part of the record reached it is up to the stream.
bool picture::bwrite(std::ostream& stream) const {
  size_t size = 0;
  std::unique_ptr<char[]> record = makerecord(*this, size);
  if (!record) return false;
  stream.write(record.get(), static_cast<std::streamsize>(size));
  return static_cast<bool>(stream);
}

base::problem picture::readfile(const char* path) {
  if (path == nullptr) return base::problemin(base::problemkind::readerror, "", "no file named");
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in) return base::problemin(base::problemkind::readerror, "", base::errortext(errno));
  return bread(in);
}

base::problem picture::bread(std::istream& stream) {
  char h[headerbytes];
  stream.read(h, headerbytes);
  if (stream.gcount() != headerbytes) {
    return base::problemat(base::problemkind::cutshort, std::uint64_t(stream.gcount()),
                           "the record ends inside its header, after " +
                               std::to_string(stream.gcount()) + " of " +
                               std::to_string(headerbytes) + " bytes");
  }
  header head;
  if (base::problem p = parseheader(h, head); !p.ok()) return p;

  // On a stream that can tell its length (a file), a record longer than what
  // is left is refused before anything is allocated.
  int64_t left = bytesleft(stream);
  int64_t need = int64_t{head.bitmaplen} + head.masklen;
  if (left >= 0 && left < need) {
    return base::problemat(base::problemkind::cutshort, std::uint64_t(headerbytes + left),
                           "the record's planes take " + std::to_string(need) +
                               " bytes; the input holds " + std::to_string(left));
  }
  std::unique_ptr<char[]> newbitmap, newmask;
  const std::uint64_t maskat = std::uint64_t(headerbytes) + std::uint64_t(head.bitmaplen);
  if (base::problem p = readplane(stream, head.bitmaplen, left >= 0, newbitmap, headerbytes,
                                  "bitmap plane");
      !p.ok()) {
    return p;
  }
  if (base::problem p = readplane(stream, head.masklen, left >= 0, newmask, maskat, "mask plane");
      !p.ok()) {
    return p;
  }

  width = head.width;
  height = head.height;
  depth = head.depth;
  mask8bit = head.mask8bit;
  rowbytes = __bitmap_row_width(width, height, depth);
  maskrowbytes = __bitmap_row_width(width, height, mask8bit ? 8 : 1);
  bitmaplen = head.bitmaplen;
  masklen = head.masklen;
  bitmap = std::move(newbitmap);
  mask = std::move(newmask);
  return {};
}
