// The two bitmap block layouts: 1.x blocks (12-byte block header, picture
// header 4 bytes earlier) decode to the pictures of the 2.x blocks of the
// same planes; a lone block's layout follows from the sizes it declares; and
// data that a plane leaves unread past its rectangle's bottom is reported.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "testing/woba_encoder.h"
#include "woba/plane.h"
#include "woba/tests/wobatest.h"
#include "woba/woba.h"

namespace {

using wobatest::bytes;
using wobatest::hex;

// Decodes from a heap copy of exactly the block's length, so that the
// sanitizers see a read past it.
wobadetail decode(picture& p, const std::string& block, wobalayout layout) {
  auto copy = std::make_unique<char[]>(block.size());
  std::memcpy(copy.get(), block.data(), block.size());
  return woba_decodedetail(p, copy.get(), block.size(), wobahdelta::fast, layout);
}

wobalayout layoutof(const std::string& block) {
  auto copy = std::make_unique<char[]>(block.size());
  std::memcpy(copy.get(), block.data(), block.size());
  return woba_blocklayout(copy.get(), block.size());
}

std::string planeof(const picture& p, bool mask) {
  return mask ? std::string(p.gmask(), std::size_t(p.masksize()))
              : std::string(p.gbitmap(), std::size_t(p.bitmapsize()));
}

std::string planebytes(const hcfix::bitimage& img) {
  return std::string(img.bytes().begin(), img.bytes().end());
}

// A hand-made 2.x block as a 1.x block: the zero word at 12 taken out.
std::string as1x(const std::string& v2) {
  std::string s = v2;
  s.erase(12, 4);
  wobatest::put32(s, 0, std::uint32_t(s.size()));
  return s;
}

const char* name(wobalayout l) { return l == wobalayout::v1 ? "1.x" : "2.x"; }

TEST(LayoutTest, OneXBlocksGiveTheSamePictures) {
  struct shape {
    const char* name;
    hcfix::rect card, imagerect, maskrect;
    hcfix::maskkind mask;
    hcfix::wobamode mode;
  };
  const shape shapes[] = {
      {"card, no mask", {0, 0, 342, 512}, {0, 0, 342, 512}, {}, hcfix::maskkind::none,
       hcfix::wobamode::mixed},
      {"rectangle mask", {0, 0, 40, 100}, {3, 5, 37, 90}, {2, 8, 30, 72},
       hcfix::maskkind::rectangle, hcfix::wobamode::delta8d},
      {"mask data", {0, 0, 50, 77}, {1, 0, 49, 77}, {0, 9, 50, 70}, hcfix::maskkind::data,
       hcfix::wobamode::repeats},
      {"no image", {0, 0, 20, 64}, {}, {0, 0, 20, 64}, hcfix::maskkind::data,
       hcfix::wobamode::literal},
  };
  std::uint32_t seed = 1;
  for (const shape& c : shapes) {
    SCOPED_TRACE(c.name);
    hcfix::bmapinput in;
    in.card = c.card;
    in.image = hcfix::structuredimage(c.card.width(), c.card.height(), seed++);
    in.imagerect = c.imagerect;
    in.mask = c.mask;
    in.maskimage = hcfix::randomimage(c.card.width(), c.card.height(), seed++, 0.4);
    in.maskrect = c.maskrect;
    in.opts.mode = c.mode;
    const std::string v2 = hcfix::buildbmap(in);
    in.layout = hcfix::layout::v1;
    const std::string v1 = hcfix::buildbmap(in);
    ASSERT_EQ(v1.size() % 32, 0u);
    ASSERT_EQ(hcfix::get32(v1, 0), v1.size());
    ASSERT_EQ(hcfix::get32(v1, 16), 0x00010000u);

    EXPECT_EQ(layoutof(v2), wobalayout::v2);
    EXPECT_EQ(layoutof(v1), wobalayout::v1);
    picture a, b;
    ASSERT_TRUE(decode(a, v2, wobalayout::v2).result.ok());
    wobadetail d = decode(b, v1, wobalayout::v1);
    ASSERT_TRUE(d.result.ok()) << wobaproblemtext(d.result.problem) << " at " << d.result.offset;
    EXPECT_EQ(b.gwidth(), c.card.width());
    EXPECT_EQ(b.gheight(), c.card.height());
    EXPECT_EQ(planeof(b, false), planebytes(hcfix::expectedbitmap(in)));
    EXPECT_EQ(planeof(b, true), planebytes(hcfix::expectedmask(in)));
    EXPECT_EQ(planeof(a, false), planeof(b, false));
    EXPECT_EQ(planeof(a, true), planeof(b, true));

    // Read in the wrong layout, the same bytes give no such picture.
    picture wrong;
    wobaresult r = decode(wrong, v1, wobalayout::v2).result;
    EXPECT_FALSE(r.ok() && wrong.gwidth() == b.gwidth() && wrong.gheight() == b.gheight() &&
                 planeof(wrong, false) == planeof(b, false));
  }
}

// The rule for a block read on its own. Words: the block size at 0, the
// marker at 0x10 (1.x) or 0x14 (2.x), and the three words 0x34, 0x38, 0x3C:
// 1.x reads its mask and image data sizes at 0x34 and 0x38, 2.x at 0x38 and
// 0x3C.
TEST(LayoutTest, LoneBlockRule) {
  constexpr std::uint32_t marker = 0x00010000;
  constexpr std::uint32_t junk = 0x12345678;  // 1.x stream bytes where 2.x has a size
  const struct {
    const char* name;
    std::size_t length;
    std::uint32_t size, at10, at14, at34, at38, at3c;
    wobalayout want;
  } cases[] = {
      {"2.x fits, 1.x does not", 96, 96, 0, 0, 0, 10, 20, wobalayout::v2},
      {"both fit: 2.x wins", 96, 96, marker, 0, 4, 16, 0, wobalayout::v2},
      {"1.x fits", 96, 96, marker, 0, 10, 20, junk, wobalayout::v1},
      {"1.x fits exactly", 96, 96, marker, 0, 16, 20, junk, wobalayout::v1},
      {"1.x with 31 bytes over", 96, 96, marker, 0, 5, 0, junk, wobalayout::v1},
      {"1.x with 32 bytes over", 96, 96, marker, 0, 4, 0, junk, wobalayout::v2},
      {"1.x one byte short", 96, 96, marker, 0, 17, 20, junk, wobalayout::v2},
      {"1.x sizes but no marker", 96, 96, 0, 0, 10, 20, junk, wobalayout::v2},
      {"1.x sizes, marker where 2.x has it", 96, 96, 0, marker, 10, 20, junk, wobalayout::v2},
      {"neither fits", 96, 96, marker, 0, 1000, 1000, 1000, wobalayout::v2},
      {"file longer than its block", 200, 96, marker, 0, 10, 20, junk, wobalayout::v1},
      {"under 64 bytes", 63, 96, marker, 0, 10, 20, junk, wobalayout::v2},
      {"negative block size", 96, 0x80000000u, marker, 0, 0, 0, 0, wobalayout::v2},
      // Data sizes are signed: -4 + 40 fits 1.x, and -8 + 40 fits 2.x first.
      {"negative 1.x size", 96, 96, marker, 0, 0xFFFFFFFCu, 40, junk, wobalayout::v1},
      {"negative 2.x size", 96, 96, marker, 0, 44, 0xFFFFFFF8u, 40, wobalayout::v2},
      // In 32 bits 60 + 2 * 0x7FFFFFFF wraps to 58 and would fit 1.x.
      {"1.x sums past 32 bits", 64, 64, marker, 0, 0x7FFFFFFF, 0x7FFFFFFF, 0, wobalayout::v2},
      // In 32 bits 64 + 2 * 0x7FFFFFFF wraps to 62 and would fit 2.x first.
      {"2.x sums past 32 bits", 64, 64, marker, 0, 0x80000005u, 0x7FFFFFFF, 0x7FFFFFFF,
       wobalayout::v1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string s(std::max<std::size_t>(c.length, 64), '\0');
    wobatest::put32(s, 0, c.size);
    s.replace(4, 4, "BMAP");
    wobatest::put32(s, 0x10, c.at10);
    wobatest::put32(s, 0x14, c.at14);
    wobatest::put32(s, 0x34, c.at34);
    wobatest::put32(s, 0x38, c.at38);
    wobatest::put32(s, 0x3C, c.at3c);
    s.resize(c.length);
    EXPECT_EQ(name(layoutof(s)), name(c.want));
  }
}

// Refusals report the offsets of the 1.x fields, and a 1.x header ends at 60.
TEST(LayoutTest, OneXRefusalsNameTheirFields) {
  auto base = [] {
    wobatest::block b;
    b.card = {0, 0, 4, 32};
    b.imagerect = {0, 0, 4, 32};
    b.imagedata = bytes({0xA4, 0x82});
    return b;
  };
  const struct {
    const char* name;
    std::string block;
    wobaproblem problem;
    int offset;
  } cases[] = {
      {"card inside out", as1x([&] { auto b = base(); b.card = {5, 0, 4, 32}; return b; }().build()),
       wobaproblem::badcard, 20},
      {"card too wide",
       as1x([&] { auto b = base(); b.card = {0, 0, 4, woba_maxside + 1}; return b; }().build()),
       wobaproblem::toolarge, 20},
      {"mask rectangle inside out",
       as1x([&] { auto b = base(); b.maskrect = {0, 40, 4, 39}; return b; }().build()),
       wobaproblem::badrect, 28},
      {"image rectangle inside out",
       as1x([&] { auto b = base(); b.imagerect = {0, 40, 4, 39}; return b; }().build()),
       wobaproblem::badrect, 36},
      {"cut inside the header", as1x(base().build()).substr(0, 59), wobaproblem::short_header, 59},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    picture p;
    wobaresult r = decode(p, c.block, wobalayout::v1).result;
    EXPECT_EQ(r.problem, c.problem);
    EXPECT_EQ(r.offset, c.offset);
  }
  // A 60-byte 1.x block holds a whole header (and no picture data); as 2.x
  // the same bytes end inside the header.
  wobatest::block empty;
  std::string s = as1x(empty.build());
  ASSERT_EQ(s.size(), 60u);
  picture p;
  EXPECT_TRUE(decode(p, s, wobalayout::v1).result.ok());
  EXPECT_EQ(decode(p, s, wobalayout::v2).result.problem, wobaproblem::short_header);
}

// More than 3 bytes of a plane's data size unread when its rows reach the
// rectangle's bottom: the picture is decoded as before, and trailingdata
// names the first unread byte.
TEST(LayoutTest, TrailingData) {
  const std::string row1 = bytes({0x40, 1, 2, 3, 4}), row2 = bytes({0x40, 5, 6, 7, 8});
  const std::string tworows = bytes({1, 2, 3, 4, 5, 6, 7, 8});
  const struct {
    const char* name;
    wobatest::block block;
    wobaproblem problem;
    int offset;          // in the 2.x block; 4 less in the 1.x one
    std::string bitmap;  // the whole bitmap plane
  } cases[] = {
      {"four rows for a two-row rectangle",
       {{0, 0, 2, 32}, {}, {0, 0, 2, 32}, "", row1 + row2 + row1 + row2, false, 0, false, 0},
       wobaproblem::trailingdata, 74, tworows},
      {"four bytes over",
       {{0, 0, 2, 32}, {}, {0, 0, 2, 32}, "", row1 + row2 + std::string(4, '\0'), false, 0, false,
        0},
       wobaproblem::trailingdata, 74, tworows},
      {"three bytes of padding",
       {{0, 0, 2, 32}, {}, {0, 0, 2, 32}, "", row1 + row2 + std::string(3, '\0'), false, 0, false,
        0},
       wobaproblem::none, 0, tworows},
      {"empty rectangle with data",
       {{0, 0, 2, 32}, {}, {1, 0, 1, 32}, "", bytes({0x82, 0x82, 0x82, 0x82}), false, 0, false, 0},
       wobaproblem::trailingdata, 64, std::string(8, '\0')},
      {"empty mask rectangle with data, the image still whole",
       {{0, 0, 2, 32}, {1, 0, 1, 32}, {0, 0, 2, 32}, std::string(8, char(0x82)), row1 + row2, false,
        0, false, 0},
       wobaproblem::trailingdata, 64, tworows},
      // A size that runs past the block is a wrong size, not data left over.
      {"data size past the block",
       {{0, 0, 2, 32}, {}, {0, 0, 2, 32}, "", row1 + row2, false, 0, true, 1000},
       wobaproblem::none, 0, tworows},
  };
  for (const auto& c : cases) {
    for (wobalayout l : {wobalayout::v2, wobalayout::v1}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << name(l));
      const std::string s = l == wobalayout::v1 ? as1x(c.block.build()) : c.block.build();
      picture p;
      wobaresult r = decode(p, s, l).result;
      EXPECT_EQ(r.problem, c.problem);
      EXPECT_EQ(r.offset, c.offset == 0 || l == wobalayout::v2 ? c.offset : c.offset - 4);
      EXPECT_EQ(hex(planeof(p, false)), hex(c.bitmap));
    }
  }
}

}  // namespace
