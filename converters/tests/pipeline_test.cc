// The whole suite end to end: blocksplit takes a stack apart, then both
// converters turn every bitmap block file it wrote into images.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "converters/tests/outputs.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"

namespace pipelinetest {

const std::string blocksplit = BLOCKSPLIT_PATH;
const std::string rbitprog = WOBA2RBIT_PATH;
const std::string pbmprog = WOBA2PBM_PATH;

// Runs a Netpbm program (found on PATH) on one file.
hctest::runresult netpbm(const std::string& tool, const std::string& file, const std::string& cwd) {
  return hctest::run("/bin/sh", {"-c", tool + " \"$0\"", file}, cwd);
}

// A plain PBM (P1) image as pnmtopnm -plain writes it.
bool parseplain(const std::string& text, hcfix::bitimage& img) {
  std::size_t at = 0;
  auto skip = [&] {
    while (at < text.size() &&
           (std::isspace(static_cast<unsigned char>(text[at])) || text[at] == '#')) {
      if (text[at] == '#') {
        while (at < text.size() && text[at] != '\n') at++;
      } else {
        at++;
      }
    }
  };
  auto number = [&](int& v) {
    skip();
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    v = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
      v = v * 10 + (text[at++] - '0');
    }
    return true;
  };
  if (text.compare(0, 2, "P1") != 0) return false;
  at = 2;
  int w = 0, h = 0;
  if (!number(w) || !number(h)) return false;
  img = hcfix::bitimage(w, h);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      skip();
      if (at >= text.size() || (text[at] != '0' && text[at] != '1')) return false;
      img.set(x, y, text[at++] == '1');
    }
  }
  return true;
}

// Netpbm must take the image as a PBM of that size holding these pixels.
void checkwithnetpbm(const std::string& file, const std::string& cwd, const hcfix::bitimage& want) {
  SCOPED_TRACE(file);
  hctest::runresult info = netpbm("pamfile", file, cwd);
  EXPECT_EQ(info.status, 0) << info.err;
  std::string size = std::to_string(want.gwidth()) + " by " + std::to_string(want.gheight());
  EXPECT_NE(info.out.find("PBM raw, " + size), std::string::npos) << info.out;
  hctest::runresult plain = netpbm("pnmtopnm -plain", file, cwd);
  EXPECT_EQ(plain.status, 0) << plain.err;
  hcfix::bitimage got;
  ASSERT_TRUE(parseplain(plain.out, got)) << plain.out.substr(0, 200);
  EXPECT_TRUE(got == want);
}

TEST(pipeline, generatedstack) {
  // Three bitmaps, one for each kind of mask; one card without a picture.
  std::vector<hcfix::bmapinput> inputs(3);
  for (int i = 0; i < 3; i++) {
    hcfix::bmapinput& in = inputs[i];
    in = convtest::sampleinput(static_cast<std::uint32_t>(11 + i), 200, 120);
    in.opts.mode =
        hcfix::allwobamodes()[static_cast<std::size_t>(i) % hcfix::allwobamodes().size()];
  }
  inputs[0].id = 1000;
  inputs[0].mask = hcfix::maskkind::none;
  inputs[0].maskrect = {};
  inputs[1].id = 2000;
  inputs[1].mask = hcfix::maskkind::rectangle;
  inputs[1].maskrect = {10, 12, 100, 150};
  inputs[1].card = {30, 40, 150, 240};  // only its width and height count
  inputs[2].id = 2001;
  inputs[2].imagerect = {5, 33, 110, 170};

  hcfix::stackplan plan;
  plan.cardwidth = 200;
  plan.cardheight = 120;
  plan.backgrounds = {{10, 1000}, {11, 0}};
  plan.cards = {{100, 10, 2000}, {101, 11, 2001}, {102, 10, 0}};
  for (const auto& in : inputs) plan.bitmaps.push_back(hcfix::buildbmap(in));

  hctest::tempdir dir;
  hctest::writeall(dir.file("test.stak"), hcfix::buildstack(plan));
  hctest::runresult split = hctest::run(blocksplit, {"test.stak", "bmap"}, dir.path());
  ASSERT_EQ(split.status, 0) << split.err;
  for (const auto& in : inputs) {
    SCOPED_TRACE(in.id);
    std::string name = "BMAP #" + std::to_string(in.id);
    for (const std::string& prog : {rbitprog, pbmprog}) {
      hctest::runresult r = hctest::run(prog, {name}, dir.path());
      EXPECT_EQ(r.status, 0) << prog << ": " << r.err;
      EXPECT_EQ(r.out + r.err, "");
    }
    hcfix::bitimage bitmap = hcfix::expectedbitmap(in), mask = hcfix::expectedmask(in);
    convtest::planes got;
    ASSERT_TRUE(convtest::readrbit(dir.file(name + ".rbit"), got));
    EXPECT_EQ(got.width, 200);
    EXPECT_EQ(got.height, 120);
    EXPECT_TRUE(got.bitmap == bitmap);
    EXPECT_TRUE(got.mask == mask);
    if (hctest::haveprogram("pamfile") && hctest::haveprogram("pnmtopnm")) {
      checkwithnetpbm(name + ".pbm", dir.path(), bitmap);
      checkwithnetpbm(name + "_mask.pbm", dir.path(), mask);
    } else {
      ADD_FAILURE() << "netpbm is missing (tools/install-deps installs it)";
    }
  }
  std::vector<std::string> want = {
      "BMAP #1000", "BMAP #1000.pbm", "BMAP #1000.rbit", "BMAP #1000_mask.pbm",
      "BMAP #2000", "BMAP #2000.pbm", "BMAP #2000.rbit", "BMAP #2000_mask.pbm",
      "BMAP #2001", "BMAP #2001.pbm", "BMAP #2001.rbit", "BMAP #2001_mask.pbm",
      "test.stak"};
  EXPECT_EQ(hctest::listdir(dir.path()), want);
}

// Real stacks: every bitmap block converts cleanly to a picture of its
// card's size.
class realstack : public testing::TestWithParam<std::string> {};

TEST_P(realstack, everybitmapconverts) {
  const std::string stack = GetParam();
  std::string bytes = hctest::readall(stack);
  // The bitmap blocks by name (a later block of the same name replaces an
  // earlier one, as blocksplit writes them).
  std::map<std::string, std::string> bitmaps;
  for (const auto& b : hcfix::blocksof(bytes)) {
    if (b.type == "BMAP") bitmaps["BMAP #" + std::to_string(b.id)] = bytes.substr(b.offset, b.size);
  }

  hctest::tempdir dir;
  hctest::runresult split = hctest::run(blocksplit, {stack, "bmap"}, dir.path());
  // A stack without a single bitmap: blocksplit says no block matched.
  EXPECT_EQ(split.status, bitmaps.empty() ? 1 : 0) << split.err;
  std::vector<std::string> names;
  for (const auto& [name, block] : bitmaps) names.push_back(name);
  ASSERT_EQ(hctest::listdir(dir.path()), names);

  for (const auto& [name, block] : bitmaps) {
    SCOPED_TRACE(name);
    int width = 0, height = 0;
    convtest::cardsize(block, width, height);
    for (const std::string& prog : {rbitprog, pbmprog}) {
      hctest::runresult r = hctest::run(prog, {name}, dir.path());
      EXPECT_EQ(r.status, 0) << prog << ": " << r.err;
      EXPECT_EQ(r.out + r.err, "");
    }
    convtest::planes got;
    if (convtest::readrbit(dir.file(name + ".rbit"), got)) {
      EXPECT_EQ(got.width, width);
      EXPECT_EQ(got.height, height);
    }
    for (const std::string& image : {name + ".pbm", name + "_mask.pbm"}) {
      auto pbms = convtest::readpbms(hctest::readall(dir.file(image)));
      ASSERT_EQ(pbms.size(), 1u) << image;
      EXPECT_EQ(pbms[0].width, width) << image;
      EXPECT_EQ(pbms[0].height, height) << image;
    }
  }
}

std::string stackname(const testing::TestParamInfo<std::string>& info) {
  std::string base = info.param.substr(info.param.rfind('/') + 1);
  base = base.substr(0, base.size() - 5);  // ".stak"
  for (char& c : base) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return base;
}

INSTANTIATE_TEST_SUITE_P(stacks, realstack, testing::ValuesIn(hctest::realstacks()), stackname);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(realstack);

// The stack tests above are made from the folder's list, so a named folder
// without stacks would make none of them, and pass; this one fails instead.
TEST(pipeline, realstackspresent) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "no real-stack folder named (HC_STACKS)";
  EXPECT_FALSE(hctest::realstacks().empty());
}

}  // namespace pipelinetest
