#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "testing/stackbuilder.h"
#include "testing/woba_encoder.h"
#include "woba/plane.h"
#include "woba/tests/wobatest.h"
#include "woba/woba.h"

namespace {

using wobatest::bytes;
using wobatest::hex;

// The block in a heap buffer of exactly its length, so that the sanitizers
// see any read past it.
struct exactbuffer {
  explicit exactbuffer(const std::string& s)
      : bytes(std::make_unique<char[]>(s.size())), length(s.size()) {
    std::memcpy(bytes.get(), s.data(), s.size());
  }
  std::unique_ptr<char[]> bytes;
  std::size_t length;
};

wobaresult decode(picture& p, const std::string& block) {
  exactbuffer b(block);
  return woba_decode(p, b.bytes.get(), b.length);
}

std::string plane(const picture& p, bool mask) {
  return mask ? std::string(p.gmask(), std::size_t(p.masksize()))
              : std::string(p.gbitmap(), std::size_t(p.bitmapsize()));
}

TEST(BlockTest, OnlyBMAPIsDecoded) {
  wobatest::block b;
  b.imagerect = {0, 0, 4, 32};
  b.imagedata = bytes({0x82});
  std::string s = b.build();
  for (const char* type : {"bmap", "BMAp", "CARD"}) {
    SCOPED_TRACE(type);
    std::string t = s;
    t.replace(4, 4, type);
    picture fresh;
    EXPECT_EQ(decode(fresh, t).problem, wobaproblem::notbitmap);
    EXPECT_EQ(decode(fresh, t).offset, 4);
    woba_decode(fresh, t.data());
    EXPECT_EQ(fresh.gwidth(), 0);
    EXPECT_EQ(fresh.bitmapsize(), 0);
    EXPECT_EQ(fresh.gmask(), nullptr);
  }
  picture fresh;
  EXPECT_EQ(decode(fresh, s.substr(0, 7)).problem, wobaproblem::notbitmap);
  EXPECT_EQ(decode(fresh, s.substr(0, 3)).offset, 3);
}

TEST(BlockTest, CardRectangleSizesThePicture) {
  wobatest::block b;
  b.card = {10, 20, 30, 60};
  b.imagerect = {1, 0, 2, 32};
  b.imagedata = bytes({0x40, 1, 2, 3, 4});
  picture p;
  EXPECT_TRUE(decode(p, b.build()).ok());
  EXPECT_EQ(p.gwidth(), 40);
  EXPECT_EQ(p.gheight(), 20);
  EXPECT_EQ(p.gdepth(), 1);
  EXPECT_EQ(p.gmaskdepth(), 1);
  // Plane rectangles count from the picture's own row 0 and column 0.
  EXPECT_EQ(hex(wobatest::bitmaprow(p, 1)), "01 02 03 04 00");
  EXPECT_EQ(hex(wobatest::bitmaprow(p, 0)), "00 00 00 00 00");
}

TEST(BlockTest, NoMaskDataAndNoRectangleCopiesTheBitmap) {
  wobatest::block b;
  b.card = {0, 0, 4, 64};
  b.imagerect = {0, 0, 4, 64};
  for (int y = 0; y < 4; ++y) {
    b.imagedata.push_back(char(0x80));
    for (int i = 0; i < 8; ++i) b.imagedata.push_back(char(y * 16 + i + 1));
  }
  picture p;
  EXPECT_TRUE(decode(p, b.build()).ok());
  std::string want;
  for (int y = 0; y < 4; ++y) want += b.imagedata.substr(std::size_t(y * 9 + 1), 8);
  EXPECT_EQ(plane(p, false), want);
  EXPECT_EQ(plane(p, true), want);
}

// A picture decodes one block after another in place, its planes kept
// when the card size stays: nothing of the block before shows through.
TEST(BlockTest, DecodedAgainInThePictureAsIntoAFreshOne) {
  wobatest::block black;
  black.card = {0, 0, 4, 64};
  black.maskrect = {0, 0, 4, 64};
  black.imagerect = {0, 0, 4, 64};
  black.imagedata = bytes({0xA4, 0x82});
  wobatest::block small;  // a small picture of its own, no mask: the mask is the bitmap
  small.card = {0, 0, 4, 64};
  small.imagerect = {1, 0, 3, 64};  // rows 1 and 2, each as 8 literal bytes
  for (int y = 0; y < 2; ++y) {
    small.imagedata.push_back(char(0x80));
    for (int i = 0; i < 8; ++i) small.imagedata.push_back(char(0x11 * (y + 1) + i));
  }
  wobatest::block masked = small;
  masked.maskrect = {1, 16, 2, 48};
  for (const wobatest::block* then : {&small, &masked}) {
    SCOPED_TRACE(then == &small ? "no mask" : "a rectangle mask");
    picture fresh, again;
    EXPECT_EQ(decode(fresh, then->build()).ok(), true);
    ASSERT_TRUE(decode(again, black.build()).ok());
    ASSERT_NE(plane(again, true), plane(fresh, true));
    EXPECT_EQ(decode(again, then->build()).ok(), true);
    EXPECT_EQ(hex(plane(again, false)), hex(plane(fresh, false)));
    EXPECT_EQ(hex(plane(again, true)), hex(plane(fresh, true)));
  }
}

TEST(BlockTest, RectangleMasks) {
  const struct {
    const char* name;
    int width;
    wobarect rect;
    int top, bottom, first, count;  // the mask bytes set to FF
  } cases[] = {
      {"aligned", 64, {1, 16, 3, 48}, 1, 3, 2, 4},
      {"from column 0", 64, {1, 0, 3, 24}, 1, 3, 0, 3},
      {"unaligned edges", 128, {0, 10, 1, 100}, 0, 1, 1, 11},
      {"empty but not all zero", 64, {5, 8, 5, 8}, 0, 0, 0, 0},
      {"clipped to the row", 60, {0, 40, 2, 200}, 0, 2, 5, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wobatest::block b;
    b.card = {0, 0, 4, c.width};
    b.maskrect = c.rect;
    b.imagerect = {0, 0, 4, c.width};
    b.imagedata = bytes({0xA4, 0x82});  // the bitmap is black: no copy of it in the mask
    picture p;
    EXPECT_TRUE(decode(p, b.build()).ok());
    for (int y = 0; y < 4; ++y) {
      std::string want(std::size_t(p.gmaskrowbytes()), '\0');
      if (y >= c.top && y < c.bottom) want.replace(std::size_t(c.first), std::size_t(c.count), std::size_t(c.count), char(0xFF));
      EXPECT_EQ(hex(wobatest::maskrow(p, y)), hex(want)) << "row " << y;
    }
  }
}

TEST(BlockTest, EmptyBlockGivesBlankPlanes) {
  wobatest::block b;
  b.card = {0, 0, 3, 40};
  picture p;
  EXPECT_TRUE(decode(p, b.build()).ok());
  EXPECT_EQ(plane(p, false), std::string(15, '\0'));
  EXPECT_EQ(plane(p, true), std::string(15, '\0'));
}

// A mask data size with its top bit set counts as mask data that holds no
// opcode: the image data starts at 64 and the mask stays blank.
TEST(BlockTest, NegativeMaskSize) {
  wobatest::block b;
  b.imagerect = {0, 0, 4, 32};
  b.imagedata = bytes({0xA4, 0x82});
  b.setmasksize = true;
  b.masksize = INT32_MIN;
  std::string s = b.build();
  picture p;
  wobadetail d = woba_decodedetail(p, s.data(), s.size());
  EXPECT_TRUE(d.result.ok());
  EXPECT_EQ(d.image.position, 66u);
  EXPECT_EQ(plane(p, false), std::string(16, char(0xFF)));
  EXPECT_EQ(plane(p, true), std::string(16, '\0'));
}

// Mended: the image data starts right after the mask data's data size. The
// mask stream ends with its only row and 3 padding bytes, the first of them
// 0x40: read as an opcode it would take 00 00 and two bytes of the image data
// as a mask row, and the image would be read from inside its first row.
TEST(BlockTest, ImageStartsAfterTheMaskPadding) {
  wobatest::block b;
  b.card = {0, 0, 2, 32};
  b.maskrect = {0, 0, 1, 32};
  b.maskdata = bytes({0x82, 0x40, 0x00, 0x00});
  b.imagerect = {0, 0, 2, 32};
  b.imagedata = bytes({0x40, 1, 2, 3, 4, 0x40, 5, 6, 7, 8, 0x00, 0x00});
  std::string s = b.build();
  picture p;
  wobadetail d = woba_decodedetail(p, s.data(), s.size());
  EXPECT_TRUE(d.result.ok());
  EXPECT_EQ(hex(wobatest::maskrow(p, 0)), "FF FF FF FF");
  EXPECT_EQ(hex(wobatest::maskrow(p, 1)), "00 00 00 00");
  EXPECT_EQ(hex(wobatest::bitmaprow(p, 0)), "01 02 03 04");
  EXPECT_EQ(hex(wobatest::bitmaprow(p, 1)), "05 06 07 08");
  EXPECT_EQ(d.mask.row, 1);
  EXPECT_EQ(d.mask.left, 3);
  EXPECT_EQ(d.mask.position, 65u);
  EXPECT_EQ(d.image.row, 2);
  EXPECT_EQ(d.image.left, 2);
}

// Refusals leave the picture exactly as it was and report where.
TEST(BlockTest, RefusedBlocks) {
  auto base = [] {
    wobatest::block b;
    b.card = {0, 0, 4, 32};
    b.maskrect = {0, 0, 4, 32};
    b.maskdata = bytes({0xA4, 0x82});
    b.imagerect = {0, 0, 4, 32};
    b.imagedata = bytes({0xA4, 0x82});
    return b;
  };
  struct refusal {
    const char* name;
    std::string block;
    wobaproblem problem;
    int offset;
  };
  std::vector<refusal> cases;
  std::string good = base().build();
  cases.push_back({"length inside the header", good.substr(0, 63), wobaproblem::short_header, 63});
  {
    std::string s = good;
    wobatest::put32(s, 0, 40);
    cases.push_back({"block size inside the header", s, wobaproblem::short_header, 40});
    wobatest::put32(s, 0, 0x80000000u);
    cases.push_back({"negative block size", s, wobaproblem::short_header, 0});
  }
  {
    auto b = base();
    b.card = {0, 10, 4, 9};
    cases.push_back({"card right left of left", b.build(), wobaproblem::badcard, 24});
    b.card = {5, 0, 4, 32};
    cases.push_back({"card bottom above top", b.build(), wobaproblem::badcard, 24});
    b.card = {0, 0, 4, woba_maxside + 1};
    cases.push_back({"card too wide", b.build(), wobaproblem::toolarge, 24});
    b.card = {100, 0, 100 + woba_maxside + 1, 32};
    cases.push_back({"card too tall", b.build(), wobaproblem::toolarge, 24});
  }
  {
    auto b = base();
    b.maskrect = {0, 40, 4, 39};
    cases.push_back({"mask data on a bad rectangle", b.build(), wobaproblem::badrect, 32});
    b.maskdata.clear();
    cases.push_back({"rectangle mask inside out", b.build(), wobaproblem::badrect, 32});
    b = base();
    b.imagerect = {0, 40, 4, 39};
    cases.push_back({"image data on a bad rectangle", b.build(), wobaproblem::badrect, 40});
    b.setimagesize = true;
    b.imagesize = -4;
    cases.push_back({"negative image size still counts", b.build(), wobaproblem::badrect, 40});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture p(3, 2, 1, false);
    p.memfill(char(0x5A), 0, 2);
    wobaresult r = decode(p, c.block);
    EXPECT_EQ(r.problem, c.problem);
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_TRUE(r.refused());
    EXPECT_EQ(p.gwidth(), 3);
    EXPECT_EQ(p.gheight(), 2);
    EXPECT_EQ(plane(p, false), "\x5A\x5A");
    EXPECT_EQ(plane(p, true), "\xFF\xFF");
  }
  // An unused rectangle may be anything: no image data.
  auto b = base();
  b.imagerect = {0, 40, 4, 39};
  b.imagedata.clear();
  picture p;
  EXPECT_TRUE(decode(p, b.build()).ok());
  // The largest card is taken.
  b = base();
  b.card = {0, 0, 4, woba_maxside};
  EXPECT_TRUE(decode(p, b.build()).ok());
  EXPECT_EQ(p.gwidth(), woba_maxside);
}

// Damage that is decoded as far as it goes: the first problem and its offset,
// and what the picture keeps.
TEST(BlockTest, DamagedBlocks) {
  const struct {
    const char* name;
    wobatest::block block;
    std::size_t cut;  // bytes of the built block given (0: all)
    wobaproblem problem;
    int offset;
    std::string bitmap;  // the whole bitmap plane after decoding
  } cases[] = {
      {"rows past the height",
       {{0, 0, 2, 32}, {}, {0, 0, 4, 32}, "", bytes({0xA3, 0x82, 0x40, 1, 2, 3, 4}), false, 0, false, 0},
       0, wobaproblem::rowoutside, 65, std::string(8, char(0xFF))},
      {"rectangle below the picture",
       {{0, 0, 2, 32}, {}, {5, 0, 6, 32}, "", bytes({0x82}), false, 0, false, 0},
       0, wobaproblem::rowoutside, 64, std::string(8, '\0')},
      {"rectangle mask past the height",
       {{0, 0, 2, 32}, {1, 0, 5, 32}, {}, "", "", false, 0, false, 0},
       0, wobaproblem::rowoutside, 32, std::string(8, '\0')},
      {"bytes past the row",
       {{0, 0, 2, 32}, {}, {0, 0, 2, 32}, "", bytes({0x10, 9, 0x40, 1, 2, 3, 4, 0x82}), false, 0, false, 0},
       0, wobaproblem::rowoverflow, 66, bytes({9, 1, 2, 3, 0xFF, 0xFF, 0xFF, 0xFF})},
      {"image data past the block",
       {{0, 0, 2, 32}, {}, {0, 0, 2, 32}, "", bytes({0x82, 0x40, 1, 2, 3, 4}), false, 0, false, 0},
       68, wobaproblem::cutshort, 65, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"image size past the block",
       {{0, 0, 2, 32}, {}, {0, 0, 2, 32}, "", bytes({0x82}), false, 0, true, 100},
       0, wobaproblem::cutshort, 65, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
      {"mask size past the block",
       {{0, 0, 2, 32}, {0, 0, 2, 32}, {0, 0, 2, 32}, bytes({0x82}), "", true, 1000, true, 4},
       0, wobaproblem::cutshort, 65, std::string(8, '\0')},
      {"image starts past the block",
       {{0, 0, 2, 32}, {0, 0, 1, 32}, {0, 0, 2, 32}, bytes({0x82}), "", true, 1000, true, 4},
       0, wobaproblem::cutshort, 65, std::string(8, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string s = c.block.build();
    if (c.cut) s.resize(c.cut);
    picture p;
    wobaresult r = decode(p, s);
    EXPECT_EQ(r.problem, c.problem);
    EXPECT_EQ(r.offset, c.offset);
    EXPECT_FALSE(r.refused());
    // As the one problem type: a cut is told apart from bad values.
    const base::problem q = r.asproblem();
    EXPECT_EQ(q.kind, c.problem == wobaproblem::cutshort ? base::problemkind::cutshort
                                                         : base::problemkind::malformed);
    EXPECT_EQ(q.offset, static_cast<std::uint64_t>(c.offset));
    EXPECT_EQ(base::problemtext(q), std::string(wobaproblemtext(c.problem)) + " at offset " +
                                        std::to_string(c.offset));
    EXPECT_EQ(hex(plane(p, false)), hex(c.bitmap));
  }
}

// A card of no width or no height still takes the image's opcodes: nothing
// lands anywhere, and only rows past a height of 0 are worth a report.
TEST(BlockTest, EmptyCards) {
  wobatest::block b;
  b.imagerect = {0, 0, 3, 64};
  b.imagedata = bytes({0x82, 0x85, 0x8D, 0x40, 1, 2, 3, 4, 0x40, 5, 6, 7, 8});
  b.card = {0, 0, 3, 0};
  picture p;
  EXPECT_TRUE(decode(p, b.build()).ok());
  EXPECT_EQ(p.gwidth(), 0);
  EXPECT_EQ(p.gheight(), 3);
  b.card = {0, 0, 0, 64};
  wobaresult r = decode(p, b.build());
  EXPECT_EQ(r.problem, wobaproblem::rowoutside);
  EXPECT_EQ(r.offset, 64);
  EXPECT_EQ(p.bitmapsize(), 0);
}

TEST(BlockTest, EveryProblemHasItsOwnText) {
  const wobaproblem all[] = {wobaproblem::none,      wobaproblem::notbitmap,  wobaproblem::short_header,
                             wobaproblem::badcard,   wobaproblem::toolarge,   wobaproblem::badrect,
                             wobaproblem::rowoutside, wobaproblem::rowoverflow, wobaproblem::cutshort,
                             wobaproblem::trailingdata};
  std::set<std::string> texts;
  for (wobaproblem p : all) {
    std::string t = wobaproblemtext(p);
    EXPECT_FALSE(t.empty());
    EXPECT_EQ(t.find('\n'), std::string::npos);
    texts.insert(t);
  }
  EXPECT_EQ(texts.size(), std::size(all));
}

// The length form reads no further than the block size field either, and the
// two-argument form trusts that field alone.
TEST(BlockTest, BlockSizeFieldBoundsTheReading) {
  wobatest::block b;
  b.imagerect = {0, 0, 4, 32};
  b.imagedata = bytes({0x82, 0x82, 0x82, 0x82});
  std::string s = b.build();
  wobatest::put32(s, 0, 66);
  picture p;
  wobaresult r = woba_decode(p, s.data(), s.size());
  EXPECT_EQ(r.problem, wobaproblem::cutshort);
  EXPECT_EQ(r.offset, 66);
  EXPECT_EQ(hex(wobatest::bitmaprow(p, 1)), "FF FF FF FF");
  EXPECT_EQ(hex(wobatest::bitmaprow(p, 2)), "00 00 00 00");

  exactbuffer exact(s.substr(0, 66));
  picture q;
  woba_decode(q, exact.bytes.get());
  EXPECT_EQ(plane(q, false), plane(p, false));
  EXPECT_EQ(plane(q, true), plane(p, true));
}

// A good block cut at every length, and with every byte set to 00 and to FF:
// each gives a clean result (under the sanitizers: no read or write outside).
TEST(BlockTest, BrokenOnPurpose) {
  hcfix::bmapinput in;
  in.card = {0, 0, 60, 100};
  in.image = hcfix::structuredimage(100, 60, 9);
  in.imagerect = {3, 5, 58, 97};
  in.mask = hcfix::maskkind::data;
  in.maskimage = hcfix::randomimage(100, 60, 10, 0.3);
  in.maskrect = {0, 40, 50, 100};
  const std::string good = hcfix::buildbmap(in);
  ASSERT_GT(good.size(), 200u);
  picture p;
  wobadetail full = woba_decodedetail(p, good.data(), good.size());
  ASSERT_TRUE(full.result.ok());
  // Where the image's last row ends: its padding and the block's are not needed.
  const std::size_t streamsend =
      64 + hcfix::get32(good, 56) + hcfix::get32(good, 60) - std::size_t(full.image.left);
  for (std::size_t n = 0; n < good.size(); ++n) {
    SCOPED_TRACE(testing::Message() << "cut at " << n);
    picture q;
    wobaresult r = decode(q, good.substr(0, n));
    if (n < 8) {
      ASSERT_EQ(r.problem, wobaproblem::notbitmap);
    } else if (n < 64) {
      ASSERT_EQ(r.problem, wobaproblem::short_header);
    } else if (n < streamsend) {
      ASSERT_EQ(r.problem, wobaproblem::cutshort);
    } else {
      ASSERT_TRUE(r.ok());
    }
  }
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (char value : {char(0x00), char(0xFF)}) {
      std::string s = good;
      s[at] = value;
      picture q;
      decode(q, s);
      // The two-argument form trusts the block size field: keep it whole.
      if (at >= 4) woba_decode(q, s.data());
    }
  }
}

}  // namespace
