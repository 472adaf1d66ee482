// PBM export: exact bytes, appends, failed writes, and images that Netpbm
// itself reads back.
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "picture/picture.h"
#include "picture/tests/filefaults.h"
#include "testing/testhelp.h"

namespace {

TEST(Pbm, ExactBytes) {
  hctest::tempdir dir;
  picture p(13, 2, 1, false);
  // Rows of 13 pixels take 2 bytes, so bytes 1 and 2 are the end of row 0 and the start of row 1.
  // The three low bits of byte 1 lie past the width and must still reach the file unchanged.
  p.memfill('\xA5', 1, 2);
  ASSERT_TRUE(p.writebitmaptopbm(dir.file("b.pbm").c_str()));
  ASSERT_TRUE(p.writemasktopbm(dir.file("m.pbm").c_str()));
  // The length is given because the pixel data holds zero bytes, at which a plain literal would
  // end: 8 bytes of header and 4 of pixels make 12.
  EXPECT_EQ(hctest::readall(dir.file("b.pbm")), std::string("P4\n13 2\n\x00\xA5\xA5\x00", 12));
  EXPECT_EQ(hctest::readall(dir.file("m.pbm")), "P4\n13 2\n\xFF\xFF\xFF\xFF");

  // A picture without planes still succeeds and writes its header alone.
  picture empty;
  ASSERT_TRUE(empty.writebitmaptopbm(dir.file("e.pbm").c_str()));
  ASSERT_TRUE(empty.writemasktopbm(dir.file("em.pbm").c_str()));
  EXPECT_EQ(hctest::readall(dir.file("e.pbm")), "P4\n0 0\n");
  EXPECT_EQ(hctest::readall(dir.file("em.pbm")), "P4\n0 0\n");

  picture card(576, 720, 1, false);
  ASSERT_TRUE(card.writebitmaptopbm(dir.file("card.pbm").c_str()));
  std::string bytes = hctest::readall(dir.file("card.pbm"));
  EXPECT_EQ(bytes.substr(0, 11), "P4\n576 720\n");
  // The header is 11 bytes, and 576 / 8 = 72 bytes a row leaves no padding between rows.
  EXPECT_EQ(bytes.size(), 11u + 72 * 720);

  // Planes of more than a bit go out as they lie, under the same header.
  picture deep(5, 3, 8, true);
  ASSERT_TRUE(deep.writemasktopbm(dir.file("deep.pbm").c_str()));
  EXPECT_EQ(hctest::readall(dir.file("deep.pbm")), "P4\n5 3\n" + std::string(15, '\xFF'));
}

TEST(Pbm, TwoImagesBackToBack) {
  hctest::tempdir dir;
  std::string path = dir.file("two.pbm");
  picture a(13, 2, 1, false), b(8, 1, 1, false);
  b.memfill('\x81', 0, 1);
  ASSERT_TRUE(a.writebitmaptopbm(path.c_str()));
  ASSERT_TRUE(b.writebitmaptopbm(path.c_str()));
  // The second write must append, not replace: 8 + 4 bytes for the first image, then 7 + 1 for the
  // second, make 20.
  EXPECT_EQ(hctest::readall(path), std::string("P4\n13 2\n\0\0\0\0P4\n8 1\n\x81", 20));
}

TEST(Pbm, FailedWriteLeavesTheFileAsItWas) {
  hctest::tempdir dir;
  picture small(13, 2, 1, false), big(200, 100, 1, false);
  std::string path = dir.file("p.pbm");
  ASSERT_TRUE(small.writebitmaptopbm(path.c_str()));
  const std::string before = hctest::readall(path);
  // The big image needs 11 + 25 * 100 = 2511 bytes, so it passes the limit of 500 while the 12
  // bytes already there do not. The result must be exactly 0, the write returning false; a child
  // that could not run the job gives another value.
  EXPECT_EQ(picturetest::withfilesizelimit(500, [&] { return big.writebitmaptopbm(path.c_str()); }),
            0);
  EXPECT_EQ(picturetest::withfilesizelimit(500, [&] { return big.writemasktopbm(path.c_str()); }),
            0);
  EXPECT_EQ(hctest::readall(path), before);
  std::string fresh = dir.file("fresh.pbm");
  // With no earlier file to restore, the failed write must also remove the file it created.
  EXPECT_EQ(picturetest::withfilesizelimit(500, [&] { return big.writemasktopbm(fresh.c_str()); }),
            0);
  EXPECT_FALSE(hctest::exists(fresh));

  // A full device, through a link of the test's own (a fault then harms the
  // link, not the machine's /dev/full).
  if (hctest::exists("/dev/full")) {
    const std::string full = dir.file("full");
    ASSERT_EQ(::symlink("/dev/full", full.c_str()), 0);
    EXPECT_FALSE(big.writebitmaptopbm(full.c_str()));
    EXPECT_FALSE(small.writemasktopbm(full.c_str()));
  }
  EXPECT_FALSE(big.writebitmaptopbm(dir.file("no/such/dir").c_str()));
  EXPECT_FALSE(big.writemasktopbm(nullptr));

  // The user nobody must be able to pass through the temporary directory, so that the refusal
  // comes from the locked one inside it.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  std::string locked = dir.file("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  // The mode given to mkdir is cut by the umask; chmod sets it exactly.
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  // Root may write despite the mode bits, hence the change of user.
  EXPECT_EQ(picturetest::unprivileged(
                [&] { return small.writebitmaptopbm((locked + "/p.pbm").c_str()); }),
            0);
  EXPECT_TRUE(hctest::listdir(locked).empty());
}

// Netpbm's own tools read the images: size from pamfile, pixels from the
// plain (P1) form that pamtopnm writes.
TEST(Pbm, NetpbmReadsTheImages) {
  if (!hctest::haveprogram("pamfile") || !hctest::haveprogram("pamtopnm")) {
    GTEST_SKIP() << "Netpbm is not installed";
  }
  hctest::tempdir dir;
  // Widths off and on byte boundaries; bits past the width are set on purpose.
  struct {
    int width, height;
  } sizes[] = {{13, 2}, {16, 3}, {1, 1}, {77, 5}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height));
    picture p(s.width, s.height, 1, false);
    for (int y = 0; y < s.height; ++y) {
      // Fills the last byte of row y. The setpixel loop then rewrites each pixel inside the width,
      // so only the padding keeps its ones: three bits at width 13, none at 16.
      p.memfill('\xFF', p.growbytes() * (y + 1) - 1, 1);
      for (int x = 0; x < s.width; ++x) p.setpixel(x, y, (x * 7 + y * 3) % 5 < 2);
    }
    for (int y = 0; y < s.height; ++y) {
      // A different pattern from the bitmap's, so that exporting the wrong plane shows.
      for (int x = 0; x < s.width; ++x) p.masksetpixel(x, y, (x + y) % 3 == 0);
    }
    // Appended, not "i" + std::to_string(): g++ 12 at -O3 warns (-Wrestrict)
    // about a literal + std::string temporary.
    std::string name = "i";
    name += std::to_string(s.width);
    ASSERT_TRUE(p.writebitmaptopbm(dir.file(name + ".pbm").c_str()));
    ASSERT_TRUE(p.writemasktopbm(dir.file(name + "_mask.pbm").c_str()));

    for (bool ofmask : {false, true}) {
      SCOPED_TRACE(ofmask ? "mask" : "bitmap");
      std::string file = name + (ofmask ? "_mask.pbm" : ".pbm");
      // The command runs inside the temporary directory, so the bare file name is enough.
      hctest::runresult info = hctest::run("/bin/sh", {"-c", "pamfile " + file}, dir.path());
      ASSERT_EQ(info.status, 0) << info.err;
      EXPECT_NE(info.out.find("PBM raw, " + std::to_string(s.width) + " by " +
                              std::to_string(s.height)),
                std::string::npos)
          << info.out;

      hctest::runresult plain =
          hctest::run("/bin/sh", {"-c", "pamtopnm -plain " + file}, dir.path());
      ASSERT_EQ(plain.status, 0) << plain.err;
      std::istringstream in(plain.out);
      std::string magic;
      int width = 0, height = 0;
      in >> magic >> width >> height;
      ASSERT_EQ(magic, "P1");
      ASSERT_EQ(width, s.width);
      ASSERT_EQ(height, s.height);
      for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
          // Read as a char, not a number: plain PBM digits may stand without spaces between them,
          // and >> skips whatever whitespace there is.
          char c = 0;
          ASSERT_TRUE(in >> c);
          unsigned want = ofmask ? p.maskgetpixel(x, y) : p.getpixel(x, y);
          ASSERT_EQ(c, want ? '1' : '0') << "x " << x << " y " << y;
        }
      }
      EXPECT_FALSE(in >> magic) << "pixels beyond the image";
    }
  }
}

}  // namespace
