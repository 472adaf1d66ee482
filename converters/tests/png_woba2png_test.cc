// woba2png as a user runs it: the same command line, diagnostics and exit
// statuses as woba2pbm, one PNG replaced rather than appended to.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "picture/tests/png_readback.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"

namespace {

// Blocks built in memory are written to a temporary directory, the program is run there, and its
// exit status, output streams and resulting files are checked. sampleblock describes the block and
// expectlike reads the PNG back against the bitmap and mask computed from that same description,
// so both must be given the same one. Directory listings are compared whole, so a stray file fails
// a test just as a missing one does.
const std::string woba2png = WOBA2PNG_PATH;

// Rectangles run top, left, bottom, right: {0, 0, 30, 70} is 30 rows high and 70 wide, as the
// images are. The image rectangle starts at row 2 and ends at column 66, the mask's starts at row
// 1 and ends at column 60, so neither contains the other.
hcfix::bmapinput sampleblock(hcfix::maskkind mask) {
  hcfix::bmapinput in;
  in.id = 7;
  in.card = {0, 0, 30, 70};
  in.image = hcfix::randomimage(70, 30, 11);
  in.imagerect = {2, 3, 28, 66};
  in.mask = mask;
  in.maskimage = hcfix::randomimage(70, 30, 12, 0.6);
  in.maskrect = {1, 5, 29, 60};
  return in;
}

void expectlike(const std::string& path, const hcfix::bmapinput& in) {
  EXPECT_EQ(pngcheck::wrongpixels(path, hcfix::expectedbitmap(in), hcfix::expectedmask(in)), 0);
}

TEST(Woba2png, WritesTheBlockAsOnePng) {
  for (hcfix::maskkind kind :
       {hcfix::maskkind::none, hcfix::maskkind::rectangle, hcfix::maskkind::data}) {
    SCOPED_TRACE(int(kind));
    // A directory for each mask kind: in a shared one the PNG of an earlier round would hide a
    // write that never happened.
    hctest::tempdir dir;
    hcfix::bmapinput in = sampleblock(kind);
    hctest::writeall(dir.file("BMAP #7"), hcfix::buildbmap(in));
    // With no second argument the image takes the input's name with .png added; the space and the
    // # must survive in it.
    hctest::runresult r = hctest::run(woba2png, {"BMAP #7"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(hctest::listdir(dir.path()), (std::vector<std::string>{"BMAP #7", "BMAP #7.png"}));
    expectlike(dir.file("BMAP #7.png"), in);
  }
}

TEST(Woba2png, SecondArgumentNamesTheImageWhichIsReplaced) {
  hctest::tempdir dir;
  hcfix::bmapinput in = sampleblock(hcfix::maskkind::data);
  hctest::writeall(dir.file("card.woba"), hcfix::buildbmap(in));
  // The old content is longer than the PNG, so a tail left by writing in place would keep the size
  // at 50000 and fail the size check below.
  hctest::writeall(dir.file("out.png"), std::string(50000, 'j'));
  // The second round finds a real PNG in the way instead of filler.
  for (int run = 0; run < 2; ++run) {
    hctest::runresult r = hctest::run(woba2png, {"card.woba", "out.png", "ignored"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(hctest::listdir(dir.path()), (std::vector<std::string>{"card.woba", "out.png"}));
  pngcheck::header h = pngcheck::readheader(dir.file("out.png"));
  EXPECT_TRUE(h.ok);
  EXPECT_EQ(h.width, 70);
  EXPECT_LT(hctest::readall(dir.file("out.png")).size(), 50000u);
  expectlike(dir.file("out.png"), in);
}

TEST(Woba2png, ImageToStandardOutput) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("in"), hcfix::buildbmap(sampleblock(hcfix::maskkind::data)));
  hctest::runresult r = hctest::run(woba2png, {"in", "/dev/stdout"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
  EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"in"});
}

TEST(Woba2png, FailuresAndTheirStatuses) {
  const std::string good = hcfix::buildbmap(sampleblock(hcfix::maskkind::data));
  // Image data size far past the block's end: decoded as far as it goes.
  std::string cut = good.substr(0, 64 + (good.size() - 64) / 2);
  hcfix::bmapinput flat = sampleblock(hcfix::maskkind::none);
  // Top and bottom are both 0, so the card is 70 wide but has no rows.
  flat.card = {0, 0, 30, 0};
  flat.imagerect = {};
  struct testcase {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // written as "in" when not empty
    int status;
    std::string out;
    std::string err;                   // start of standard error
    std::vector<std::string> files;    // the directory afterwards
  };
  const testcase cases[] = {
      {"no argument", {}, "", 2, "Not enough parameters.\n", "woba2png: usage: ", {}},
      {"missing input", {"nothere"}, "", 1, "", "woba2png: nothere: ", {}},
      {"a directory", {"."}, "", 1, "", "woba2png: .: ", {}},
      {"not a bitmap", {"in"}, hcfix::cardblock(5, 0, 1), 1, "", "woba2png: in: ", {"in"}},
      {"too short", {"in"}, good.substr(0, 40), 1, "", "woba2png: in: ", {"in"}},
      {"cut short", {"in"}, cut, 1, "", "woba2png: in: warning: ", {"in", "in.png"}},
      {"no pixels", {"in"}, hcfix::buildbmap(flat), 1, "", "woba2png: in: ", {"in"}},
      {"output not writable", {"in", "no/such/dir.png"}, good, 1, "",
       "woba2png: no/such/dir.png: cannot write: ", {"in"}},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    if (!c.input.empty()) hctest::writeall(dir.file("in"), c.input);
    hctest::runresult r = hctest::run(woba2png, c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err.compare(0, c.err.size(), c.err), 0) << r.err;
    // Exactly one newline means one diagnostic per failure, the usage message included.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(hctest::listdir(dir.path()), c.files);
  }
}

}  // namespace
