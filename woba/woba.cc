#include "woba/woba.h"

#include <algorithm>
#include <cstdint>

#include "base/bytes.h"
#include "woba/plane.h"

namespace {

// Where the picture header's fields sit in each layout.
struct headerplace {
  std::size_t card, mask, image, masksize, imagesize, streams;
};
constexpr headerplace v2place{24, 32, 40, 56, 60, 64};
constexpr headerplace v1place{20, 28, 36, 52, 56, 60};

const headerplace& placeof(wobalayout layout) {
  return layout == wobalayout::v1 ? v1place : v2place;
}

wobarect rectat(const base::bytes& b, std::size_t at) {
  return wobarect{int(b.u16(at)), int(b.u16(at + 2)), int(b.u16(at + 4)), int(b.u16(at + 6))};
}

// The 1.x marker word before the card rectangle.
constexpr std::uint32_t v1marker = 0x00010000;

// A plane that reached its rectangle's bottom with more of its data size
// unread than HyperCard's 0 to 3 padding bytes holds data no row used. Only
// a stream that ends inside the block counts: a size that runs past the
// block's end is a wrong size, not data left over (after such a mask size the
// image stream starts past the block and is reported cut short).
void checktrailing(wobaplaneend& end, const wobarect& r, std::size_t limit) {
  if (!end.result.ok() || end.row < r.bottom || end.left <= 3) return;
  if (std::uint64_t(end.position) + std::uint64_t(end.left) > limit) return;
  end.result = wobaresult{wobaproblem::trailingdata, int(end.position)};
}

bool allzero(const wobarect& r) {
  return r.top == 0 && r.left == 0 && r.bottom == 0 && r.right == 0;
}

// No mask data: the rectangle's own bytes (left / 8 on, (right - left) / 8 of
// them) set in its rows, clipped to the picture.
void rectanglemask(picture& pict, const wobarect& r, int at, wobaresult& result) {
  int first = r.left / 8;
  int count = std::min((r.right - r.left) / 8, pict.gmaskrowbytes() - first);
  if (r.bottom > pict.gheight() && r.top < r.bottom && result.ok())
    result = wobaresult{wobaproblem::rowoutside, at};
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

bool wobaresult::refused() const {
  return problem == wobaproblem::notbitmap || problem == wobaproblem::short_header ||
         problem == wobaproblem::badcard || problem == wobaproblem::toolarge ||
         problem == wobaproblem::badrect;
}

base::problem wobaresult::asproblem() const {
  using base::problemkind;
  problemkind kind = problemkind::malformed;
  switch (problem) {
    case wobaproblem::none: return {};
    case wobaproblem::notbitmap: kind = problemkind::unsupported; break;
    case wobaproblem::short_header:
    case wobaproblem::cutshort: kind = problemkind::cutshort; break;
    case wobaproblem::toolarge: kind = problemkind::toolarge; break;
    case wobaproblem::trailingdata: kind = problemkind::trailing; break;
    case wobaproblem::badcard:
    case wobaproblem::badrect:
    case wobaproblem::rowoutside:
    case wobaproblem::rowoverflow: break;
  }
  return base::problemat(kind, static_cast<std::uint64_t>(offset),
                         std::string(wobaproblemtext(problem)) + " at offset " +
                             std::to_string(offset));
}

const char* wobaproblemtext(wobaproblem problem) {
  static_assert(woba_maxside == 8192, "the toolarge text names the cap");
  switch (problem) {
    case wobaproblem::none: return "no problem";
    case wobaproblem::notbitmap: return "not a bitmap block";
    case wobaproblem::short_header: return "block ends inside its header";
    case wobaproblem::badcard: return "card rectangle turned inside out";
    case wobaproblem::toolarge: return "card larger than 8192 pixels a side";
    case wobaproblem::badrect: return "picture rectangle with right left of left";
    case wobaproblem::rowoutside: return "row past the picture's height";
    case wobaproblem::rowoverflow: return "opcode runs past the end of its row";
    case wobaproblem::cutshort: return "picture data cut short by the end of the block";
    case wobaproblem::trailingdata: return "data left over after the rectangle's last row";
  }
  return "unknown problem";
}

wobalayout woba_blocklayout(const char* block, std::size_t length) {
  base::bytes b(block, length);
  if (!b.has(0, v2place.streams)) return wobalayout::v2;
  const std::int64_t size = b.s32(0);
  auto fits = [&](const headerplace& at) {
    const std::int64_t slack = size - (std::int64_t(at.streams) + std::int64_t(b.s32(at.masksize)) +
                                       std::int64_t(b.s32(at.imagesize)));
    return slack >= 0 && slack < 32;
  };
  if (fits(v2place)) return wobalayout::v2;
  if (fits(v1place) && b.u32(v1place.card - 4) == v1marker) return wobalayout::v1;
  return wobalayout::v2;
}

wobadetail woba_decodedetail(picture& pict, const char* block, std::size_t length,
                             wobahdelta hdelta, wobalayout layout) {
  const headerplace& at = placeof(layout);
  wobadetail d;
  base::bytes whole(block, length);
  if (!whole.has(4, 4) || whole.view().substr(4, 4) != "BMAP") {
    d.result = wobaresult{wobaproblem::notbitmap, int(std::min<std::size_t>(length, 4))};
    return d;
  }
  const std::int32_t blocksize = whole.s32(0);
  const base::bytes v = whole.first(blocksize < 0 ? 0 : std::size_t(blocksize));
  if (!v.has(0, at.streams)) {
    d.result = wobaresult{wobaproblem::short_header, int(v.size())};
    return d;
  }

  wobarect card = rectat(v, at.card);
  wobarect maskrect = rectat(v, at.mask);
  wobarect imagerect = rectat(v, at.image);
  std::int32_t masksize = v.s32(at.masksize);
  std::int32_t imagesize = v.s32(at.imagesize);
  if (card.right < card.left || card.bottom < card.top) {
    d.result = wobaresult{wobaproblem::badcard, int(at.card)};
    return d;
  }
  int width = card.right - card.left;
  int height = card.bottom - card.top;
  if (width > woba_maxside || height > woba_maxside) {
    d.result = wobaresult{wobaproblem::toolarge, int(at.card)};
    return d;
  }
  bool maskzero = allzero(maskrect);
  bool maskused = masksize != 0 || !maskzero;
  if (maskused && maskrect.right < maskrect.left) {
    d.result = wobaresult{wobaproblem::badrect, int(at.mask)};
    return d;
  }
  if (imagesize != 0 && imagerect.right < imagerect.left) {
    d.result = wobaresult{wobaproblem::badrect, int(at.image)};
    return d;
  }

  // The mask starts all zero, as the blank bitmap; without a mask of its own
  // it is the bitmap, copied whole at the end, and is not filled first.
  if (masksize == 0 && maskzero)
    pict.reinitunsetmask(width, height, 1, false);
  else
    pict.reinit(width, height, 1, false, 0);

  if (masksize != 0) {
    d.maskplane = true;
    d.mask = woba_decodeplane(pict, block, v.size(),
                              wobaplanein{maskrect, masksize, at.streams, true, hdelta});
    checktrailing(d.mask, maskrect, v.size());
    d.result = d.mask.result;
  } else if (!maskzero) {
    rectanglemask(pict, maskrect, int(at.mask), d.result);
  }
  if (imagesize != 0) {
    // The image stream starts after the whole mask stream, its padding
    // included, wherever the mask's last row ended.
    std::size_t start = at.streams + std::size_t(std::max(masksize, 0));
    d.imageplane = true;
    d.image = woba_decodeplane(pict, block, v.size(),
                               wobaplanein{imagerect, imagesize, start, false, hdelta});
    checktrailing(d.image, imagerect, v.size());
    if (d.result.ok()) d.result = d.image.result;
  }
  if (masksize == 0 && maskzero) pict.__directcopybmptomask();
  return d;
}

wobaresult woba_decode(picture& pict, const char* block, std::size_t length) {
  return woba_decodedetail(pict, block, length).result;
}

wobaresult woba_decode(picture& pict, const char* block, std::size_t length, wobalayout layout) {
  return woba_decodedetail(pict, block, length, wobahdelta::fast, layout).result;
}

void woba_decode(picture& pict, const char* block) {
  woba_decode(pict, block, SIZE_MAX);
}
