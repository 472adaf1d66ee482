// Pictures written by HyperCard 1.x: every converter gives for a 1.x block,
// and stack2png for a 1.x stack, the very files it gives for the 2.x block or
// stack of the same planes; and data left over after a plane's last row is
// warned about.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "converters/tests/outputs.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"
#include "woba/woba.h"

namespace layouttest {

const std::string rbitprog = WOBA2RBIT_PATH;
const std::string pbmprog = WOBA2PBM_PATH;
const std::string pngprog = WOBA2PNG_PATH;
const std::string stackprog = STACK2PNG_PATH;

// Every file in dir (one level down too, for stack2png's folder) by name.
std::map<std::string, std::string> files(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const std::string& n : hctest::listdir(dir)) {
    const std::string path = dir + "/" + n;
    std::vector<std::string> sub = hctest::listdir(path);
    if (!sub.empty()) {
      for (const std::string& m : sub) out[n + "/" + m] = hctest::readall(path + "/" + m);
    } else {
      out[n] = hctest::readall(path);
    }
  }
  return out;
}

hcfix::bmapinput inlayout(hcfix::bmapinput in, hcfix::layout l) {
  in.layout = l;
  return in;
}

// Each program in its own folder on the block "in"; what it wrote.
std::map<std::string, std::string> convertall(const std::string& block) {
  std::map<std::string, std::string> out;
  for (const std::string& prog : {rbitprog, pbmprog, pngprog}) {
    hctest::tempdir dir;
    hctest::writeall(dir.file("in"), block);
    hctest::runresult r = hctest::run(prog, {"in"}, dir.path());
    EXPECT_EQ(r.status, 0) << prog << ": " << r.err;
    EXPECT_EQ(r.err, "") << prog;
    for (const auto& [name, bytes] : files(dir.path()))
      if (name != "in") out[name] = bytes;
  }
  return out;
}

TEST(layouts, blockconvertersreadoneXblocks) {
  hcfix::bmapinput rect = convtest::sampleinput(11, 120, 50);
  rect.mask = hcfix::maskkind::rectangle;
  hcfix::bmapinput plain = convtest::sampleinput(12, 512, 342);
  plain.mask = hcfix::maskkind::none;
  for (const hcfix::bmapinput& in : {convtest::sampleinput(), rect, plain}) {
    SCOPED_TRACE(testing::Message() << in.card.width() << "x" << in.card.height());
    const std::string v1 = hcfix::buildbmap(inlayout(in, hcfix::layout::v1));
    const auto want = convertall(hcfix::buildbmap(in));
    ASSERT_EQ(want.size(), 4u);  // .rbit, .pbm, _mask.pbm, .png
    const auto got = convertall(v1);
    EXPECT_TRUE(got == want);
    // The 1.x bytes read in the 2.x layout are no such picture.
    hcfix::bitimage bitmap = hcfix::expectedbitmap(in);
    picture wrong;
    woba_decode(wrong, v1.data(), v1.size(), wobalayout::v2);
    EXPECT_FALSE(wrong.gwidth() == in.card.width() && wrong.gheight() == in.card.height() &&
                 hcfix::bitimage::fromrows(wrong.gbitmap(), wrong.growbytes(), wrong.gwidth(),
                                           wrong.gheight()) == bitmap);
  }
}

// Four 512x342 cards on two backgrounds, stored out of stack order on two
// pages, so that the 1.x LIST, PAGE, CARD and BKGD fields all count.
hcfix::stackplan cardstack(hcfix::layout l) {
  hcfix::stackplan plan;
  plan.layout = l;
  auto layer = [&](std::int32_t id, hcfix::maskkind mask, std::uint32_t seed) {
    hcfix::bmapinput in = convtest::sampleinput(seed, 512, 342);
    in.id = id;
    in.mask = mask;
    in.layout = l;
    plan.bitmaps.push_back(hcfix::buildbmap(in));
  };
  layer(1, hcfix::maskkind::none, 1);
  layer(11, hcfix::maskkind::data, 11);
  layer(12, hcfix::maskkind::rectangle, 12);
  plan.backgrounds = {{1000, 1}, {1001, 0}};
  plan.cards = {{3000, 1000, 11}, {3001, 1001, 0}, {3002, 1000, 0}, {3003, 1001, 12}};
  plan.fileorder = {3, 1, 0, 2};
  plan.cardsperpage = 2;
  plan.entrysize = 12;
  return plan;
}

TEST(layouts, stack2pngdrawsoneXstacks) {
  std::map<std::string, std::string> outputs[2];
  int i = 0;
  for (hcfix::layout l : {hcfix::layout::v2, hcfix::layout::v1}) {
    SCOPED_TRACE(l == hcfix::layout::v1 ? "1.x" : "2.x");
    hctest::tempdir dir;
    hctest::writeall(dir.file("s.stak"), hcfix::buildstack(cardstack(l)));
    hctest::runresult r = hctest::run(stackprog, {"s.stak"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "4 cards and 3 bitmaps written to s.stak.pictures\n");
    outputs[i++] = files(dir.path() + "/s.stak.pictures");
  }
  EXPECT_EQ(outputs[0].size(), 8u);  // 4 cards, 3 bitmaps, the index page
  for (const auto& [name, bytes] : outputs[0]) {
    SCOPED_TRACE(name);
    auto it = outputs[1].find(name);
    ASSERT_NE(it, outputs[1].end());
    EXPECT_TRUE(it->second == bytes);
  }
  EXPECT_EQ(outputs[0].size(), outputs[1].size());
}

// Data past a plane's last row: the picture as before, one warning, status 1.
TEST(layouts, trailingdataiswarnedabout) {
  hcfix::bmapinput in = convtest::sampleinput();
  in.imagerect = {0, 0, 40, 100};
  for (hcfix::layout l : {hcfix::layout::v2, hcfix::layout::v1}) {
    SCOPED_TRACE(l == hcfix::layout::v1 ? "1.x" : "2.x");
    std::string block = hcfix::buildbmap(inlayout(in, l));
    // The image rectangle ends 10 rows early: those rows' data is left over.
    hcfix::put16(block, hcfix::fieldat(l, 44), 30);
    for (const std::string& prog : {rbitprog, pbmprog, pngprog}) {
      hctest::tempdir dir;
      hctest::writeall(dir.file("in"), block);
      hctest::runresult r = hctest::run(prog, {"in"}, dir.path());
      EXPECT_EQ(r.status, 1) << prog;
      const std::string name = prog.substr(prog.rfind('/') + 1);
      EXPECT_EQ(r.err.rfind(name + ": in: warning: " +
                                wobaproblemtext(wobaproblem::trailingdata) + " at offset ",
                            0),
                0u)
          << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
      EXPECT_EQ(files(dir.path()).size(), prog == pbmprog ? 3u : 2u) << prog;
    }
  }
}

}  // namespace layouttest
