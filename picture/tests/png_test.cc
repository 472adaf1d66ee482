// The PNG writer: exact pixels and transparency as an independent reader sees
// them, the smallest encoding for each kind of mask, and files that appear
// whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/files.h"
#include "picture/png.h"
#include "picture/tests/png_readback.h"
#include "picture/picture.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"

namespace {

enum class maskfill { allset, random, allclear };

// A one-bit picture from two images; `padding` sets the bits past the width
// in each row's last byte, which no pixel may pick up.
void makepicture(picture& p, const hcfix::bitimage& bits, const hcfix::bitimage& mask,
                 bool padding) {
  p.reinit(bits.gwidth(), bits.gheight(), 1, false);
  for (int y = 0; y < bits.gheight(); ++y) {
    std::string b(reinterpret_cast<const char*>(bits.row(y)), bits.growbytes());
    std::string m(reinterpret_cast<const char*>(mask.row(y)), mask.growbytes());
    if (padding && bits.gwidth() % 8 != 0) {
      char pad = static_cast<char>(0xFF >> (bits.gwidth() % 8));
      b.back() = static_cast<char>(b.back() | pad);
      m.back() = static_cast<char>(m.back() | pad);
    }
    p.memcopyin(b.data(), 0, y, bits.growbytes());
    p.maskmemcopyin(m.data(), 0, y, mask.growbytes());
  }
}

void expectpixels(const std::string& path, const hcfix::bitimage& bits,
                  const hcfix::bitimage& mask, bool opaque) {
  pngcheck::image img;
  std::string error;
  ASSERT_TRUE(pngcheck::decode(path, img, error)) << error;
  ASSERT_EQ(img.width, bits.gwidth());
  ASSERT_EQ(img.height, bits.gheight());
  int wrong = 0;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      bool shown = opaque || mask.get(x, y);
      bool good = shown ? img.opaque(x, y) && img.black(x, y) == bits.get(x, y) &&
                              (img.black(x, y) || img.white(x, y))
                        : img.alpha(x, y) == 0 && img.white(x, y);
      if (!good && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(PngWrite, PixelsAndTransparencyReadBack) {
  struct size { int w, h; };
  const size sizes[] = {{1, 1}, {7, 3}, {8, 2}, {9, 5}, {31, 4}, {33, 6}, {64, 1}, {101, 37}};
  const maskfill fills[] = {maskfill::allset, maskfill::random, maskfill::allclear};
  hctest::tempdir dir;
  std::uint32_t seed = 1;
  for (const size& s : sizes) {
    for (maskfill fill : fills) {
      for (bool opaque : {false, true}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " mask " +
                     std::to_string(int(fill)) + (opaque ? " opaque" : ""));
        hcfix::bitimage bits = hcfix::randomimage(s.w, s.h, ++seed);
        hcfix::bitimage mask(s.w, s.h);
        if (fill == maskfill::allset) mask.fill({0, 0, s.h, s.w});
        if (fill == maskfill::random) mask = hcfix::randomimage(s.w, s.h, ++seed, 0.7);
        picture p;
        makepicture(p, bits, mask, true);
        std::string path = dir.file("p.png");
        const base::problem written = convert::writepng(p, path, opaque);
        ASSERT_TRUE(written.ok()) << written.sentence;
        pngcheck::header h = pngcheck::readheader(path);
        ASSERT_TRUE(h.ok);
        EXPECT_EQ(h.width, s.w);
        EXPECT_EQ(h.height, s.h);
        const bool allset = mask.count() == long(s.w) * s.h;
        if (opaque || allset) {
          EXPECT_EQ(h.colourtype, 0);
          EXPECT_EQ(h.bitdepth, 1);
          EXPECT_FALSE(h.hastrns);
        } else {
          EXPECT_EQ(h.colourtype, 3);
          EXPECT_EQ(h.bitdepth, 2);
          EXPECT_TRUE(h.hastrns);
        }
        expectpixels(path, bits, mask, opaque);
      }
    }
  }
}

TEST(PngWrite, MaskAllSetIgnoresPaddingBits) {
  picture p(9, 2, 1, false);  // mask all 0xFF, padding included
  EXPECT_TRUE(convert::maskallset(p));
  char row[2] = {static_cast<char>(0xFF), static_cast<char>(0x80)};  // padding clear
  p.maskmemcopyin(row, 0, 1, 2);
  EXPECT_TRUE(convert::maskallset(p));
  row[1] = 0x7F;  // pixel 8 clear
  p.maskmemcopyin(row, 0, 1, 2);
  EXPECT_FALSE(convert::maskallset(p));
}

// One writer serves a whole run and hands out the bytes of an image it has
// already encoded when the same rows come again: that must never mix up
// images that differ in a pixel, in their kind or in their shape alone.
TEST(PngWriter, ImagesMetAgainAreReusedAndNothingElse) {
  hctest::tempdir dir;
  const hcfix::bitimage bits = hcfix::randomimage(37, 11, 5);
  const hcfix::bitimage mask = hcfix::randomimage(37, 11, 6, 0.7);
  hcfix::bitimage onepixel = bits;
  onepixel.set(36, 10, !bits.get(36, 10));
  hcfix::bitimage allset(37, 11);
  allset.fill({0, 0, 11, 37});
  // 16x4 and 32x2 pictures of the very same plane bytes.
  const hcfix::bitimage tall = hcfix::randomimage(16, 4, 7);
  const hcfix::bitimage wide = hcfix::bitimage::fromrows(
      reinterpret_cast<const char*>(tall.bytes().data()), 4, 32, 2);
  hcfix::bitimage tallset(16, 4), wideset(32, 2);
  tallset.fill({0, 0, 4, 16});
  wideset.fill({0, 0, 2, 32});

  struct step {
    const char* name;
    const hcfix::bitimage& bits;
    const hcfix::bitimage& mask;
    bool opaque;
  };
  const step steps[] = {
      {"a", bits, mask, false},      {"b", onepixel, mask, false}, {"a2", bits, mask, false},
      {"opaque", bits, mask, true},  {"allset", bits, allset, false},
      {"tall", tall, tallset, false}, {"wide", wide, wideset, false}, {"a3", bits, mask, false},
  };
  convert::pngwriter writer;
  for (const step& s : steps) {
    SCOPED_TRACE(s.name);
    picture p;
    makepicture(p, s.bits, s.mask, true);
    const base::problem written = writer.write(p, dir.file(std::string(s.name) + ".png"), s.opaque);
    ASSERT_TRUE(written.ok()) << written.sentence;
    expectpixels(dir.file(std::string(s.name) + ".png"), s.bits, s.mask, s.opaque);
  }
  // Raw rows wider than the picture, with junk past its width.
  std::vector<unsigned char> rows(11 * 8, 0xFF);
  for (int y = 0; y < 11; ++y) std::memcpy(rows.data() + y * 8, bits.row(y), bits.growbytes());
  const base::problem raw = writer.writebits(rows.data(), 37, 11, 8, dir.file("raw.png"));
  ASSERT_TRUE(raw.ok()) << raw.sentence;
  expectpixels(dir.file("raw.png"), bits, allset, true);
  EXPECT_EQ(hctest::readall(dir.file("raw.png")), hctest::readall(dir.file("opaque.png")));
  EXPECT_EQ(hctest::readall(dir.file("a3.png")), hctest::readall(dir.file("a.png")));
  EXPECT_EQ(writer.writebits(rows.data(), 0, 11, 8, dir.file("none.png")).kind,
            base::problemkind::unsupported);
  EXPECT_EQ(hctest::listdir(dir.path()).size(), std::size(steps) + 1);
}

TEST(PngWrite, ReplacesAnExistingFileAndLeavesNoTemporary) {
  hctest::tempdir dir;
  std::string path = dir.file("out.png");
  hctest::writeall(path, std::string(100000, 'x'));
  picture p(16, 16, 1, false);
  ASSERT_TRUE(convert::writepng(p, path, false).ok());
  std::string bytes = hctest::readall(path);
  EXPECT_LT(bytes.size(), 1000u);
  EXPECT_EQ(bytes.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"out.png"});

  ASSERT_EQ(base::replacewith(path, base::outputkind::named, "hello"), 0);
  EXPECT_EQ(hctest::readall(path), "hello");
  EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"out.png"});
}

TEST(PngWrite, LinksKeepPointingAndDevicesAreWrittenInto) {
  hctest::tempdir dir;
  ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
  hctest::writeall(dir.file("real/target.png"), "old");
  ASSERT_EQ(::symlink("real/target.png", dir.file("link.png").c_str()), 0);
  picture p(8, 8, 1, false);
  ASSERT_TRUE(convert::writepng(p, dir.file("link.png"), false).ok());
  struct stat info;
  ASSERT_EQ(::lstat(dir.file("link.png").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_TRUE(pngcheck::readheader(dir.file("real/target.png")).ok);
  EXPECT_EQ(hctest::listdir(dir.file("real")), std::vector<std::string>{"target.png"});
  // A device is written into, never renamed over. (Reached through a link
  // of the test's own, so that a fault here replaces the link, not the
  // machine's /dev/null.)
  ASSERT_EQ(::symlink("/dev/null", dir.file("null").c_str()), 0);
  EXPECT_TRUE(convert::writepng(p, dir.file("null"), false).ok());
  ASSERT_EQ(::lstat(dir.file("null").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
}

TEST(PngWrite, FailuresLeaveNothingBehind) {
  hctest::tempdir dir;
  picture p(8, 8, 1, false);
  const base::problem missing = convert::writepng(p, dir.file("missing/out.png"), false);
  EXPECT_EQ(missing.kind, base::problemkind::writeerror);
  EXPECT_EQ(missing.sentence, std::strerror(ENOENT));

  // A directory where the file should go: rename refuses, the directory stays.
  ASSERT_EQ(::mkdir(dir.file("taken").c_str(), 0755), 0);
  hctest::writeall(dir.file("taken/keep"), "k");
  const base::problem taken = convert::writepng(p, dir.file("taken"), false);
  EXPECT_EQ(taken.kind, base::problemkind::writeerror);
  EXPECT_EQ(taken.sentence, std::strerror(EISDIR));
  EXPECT_EQ(base::replacewith(dir.file("taken"), base::outputkind::named, "x"), EISDIR);
  EXPECT_EQ(hctest::readall(dir.file("taken/keep")), "k");
  EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"taken"});

  // Pictures a PNG cannot hold are refused before any file is made.
  picture empty, zerowide(0, 5, 1, false), deep(4, 4, 8, false);
  for (const picture* unheld : {&empty, &zerowide, &deep}) {
    const base::problem refused = convert::writepng(*unheld, dir.file("e.png"), false);
    EXPECT_EQ(refused.kind, base::problemkind::unsupported);
    EXPECT_FALSE(refused.sentence.empty());
  }
  EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"taken"});
}

}  // namespace
