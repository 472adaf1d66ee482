#include "woba/woba.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "woba/plane.h"

namespace {

// The block's first `limit` bytes; its fields are read once the limit is
// known to cover the 64-byte header.
struct blockview {
  const unsigned char* bytes;
  std::size_t limit;

  unsigned u16(std::size_t at) const { return unsigned(bytes[at]) << 8 | bytes[at + 1]; }
  std::int32_t s32(std::size_t at) const {
    return std::int32_t(std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                        std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]));
  }
  wobarect rect(std::size_t at) const {
    return wobarect{int(u16(at)), int(u16(at + 2)), int(u16(at + 4)), int(u16(at + 6))};
  }
};

constexpr std::size_t headersize = 64;

bool allzero(const wobarect& r) {
  return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
}

// No mask data: the rectangle's own bytes (left / 8 on, (right - left) / 8 of
// them) set in its rows, clipped to the picture.
void rectanglemask(picture& pict, const wobarect& r, wobaresult& result) {
  int first = r.left / 8;
  int count = std::min((r.right - r.left) / 8, pict.gmaskrowbytes() - first);
  if (r.bottom > pict.gheight() && r.top < r.bottom && result.ok())
    result = wobaresult{wobaproblem::rowoutside, 32};
  if (count <= 0) return;
  int bottom = std::min(r.bottom, pict.gheight());
  if (r.top >= bottom) return;
  int rowbytes = pict.gmaskrowbytes();
  if (count == rowbytes) {
    // Whole rows (a card-wide rectangle, as most are) lie end to end.
    pict.maskmemfill(char(0xFF), r.top * rowbytes, (bottom - r.top) * rowbytes);
    return;
  }
  // The column of the first byte, so that the row's width need not reach left.
  for (int y = r.top; y < bottom; ++y) pict.maskmemfill(char(0xFF), first * 8, y, count);
}

}  // namespace

const char* wobaproblemtext(wobaproblem problem) {
  static_assert(woba_maxside == 8192, "the toolarge text names the cap");
  switch (problem) {
    case wobaproblem::none: return "no problem";
    case wobaproblem::notbitmap: return "not a bitmap block";
    case wobaproblem::short_header: return "block ends inside its 64-byte header";
    case wobaproblem::badcard: return "card rectangle turned inside out";
    case wobaproblem::toolarge: return "card larger than 8192 pixels a side";
    case wobaproblem::badrect: return "picture rectangle with right left of left";
    case wobaproblem::rowoutside: return "row past the picture's height";
    case wobaproblem::rowoverflow: return "opcode runs past the end of its row";
    case wobaproblem::cutshort: return "picture data cut short by the end of the block";
  }
  return "unknown problem";
}

wobadetail woba_decodedetail(picture& pict, const char* block, std::size_t length,
                             wobahdelta hdelta) {
  wobadetail d;
  if (length < 8 || std::memcmp(block + 4, "BMAP", 4) != 0) {
    d.result = wobaresult{wobaproblem::notbitmap, int(std::min<std::size_t>(length, 4))};
    return d;
  }
  blockview v{reinterpret_cast<const unsigned char*>(block), 0};
  std::int32_t blocksize = v.s32(0);
  v.limit = blocksize < 0 ? 0 : std::min(length, std::size_t(blocksize));
  if (v.limit < headersize) {
    d.result = wobaresult{wobaproblem::short_header, int(v.limit)};
    return d;
  }

  wobarect card = v.rect(24);
  wobarect maskrect = v.rect(32);
  wobarect imagerect = v.rect(40);
  std::int32_t masksize = v.s32(56);
  std::int32_t imagesize = v.s32(60);
  if (card.right < card.left || card.bottom < card.top) {
    d.result = wobaresult{wobaproblem::badcard, 24};
    return d;
  }
  int width = card.right - card.left;
  int height = card.bottom - card.top;
  if (width > woba_maxside || height > woba_maxside) {
    d.result = wobaresult{wobaproblem::toolarge, 24};
    return d;
  }
  bool maskzero = allzero(maskrect);
  bool maskused = masksize != 0 || !maskzero;
  if (maskused && maskrect.right < maskrect.left) {
    d.result = wobaresult{wobaproblem::badrect, 32};
    return d;
  }
  if (imagesize != 0 && imagerect.right < imagerect.left) {
    d.result = wobaresult{wobaproblem::badrect, 40};
    return d;
  }

  // The mask starts as a copy of the blank bitmap: all zero, made so as it is
  // allocated, without reading the bitmap.
  pict.reinit(width, height, 1, false, 0);

  if (masksize != 0) {
    d.maskplane = true;
    d.mask = woba_decodeplane(pict, block, v.limit,
                              wobaplanein{maskrect, masksize, headersize, true, hdelta});
    d.result = d.mask.result;
  } else if (!maskzero) {
    rectanglemask(pict, maskrect, d.result);
  }
  if (imagesize != 0) {
    // The image stream starts after the whole mask stream, its padding
    // included, wherever the mask's last row ended.
    std::size_t start = headersize + std::size_t(std::max(masksize, 0));
    d.imageplane = true;
    d.image = woba_decodeplane(pict, block, v.limit,
                               wobaplanein{imagerect, imagesize, start, false, hdelta});
    if (d.result.ok()) d.result = d.image.result;
  }
  if (masksize == 0 && maskzero) pict.__directcopybmptomask();
  return d;
}

wobaresult woba_decode(picture& pict, const char* block, std::size_t length) {
  return woba_decodedetail(pict, block, length).result;
}

void woba_decode(picture& pict, const char* block) {
  woba_decode(pict, block, SIZE_MAX);
}
