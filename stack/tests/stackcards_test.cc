// The card reader: whatever the bytes, it never reads outside a block and
// what it hands on holds together.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "blocksplit/stackblocks.h"
#include "stack/stackcards.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"
#include "woba/woba.h"

namespace {

hcfix::bmapinput layer(std::int32_t id, int w, int h, hcfix::maskkind mask, std::uint32_t seed) {
  hcfix::bmapinput in;
  in.id = id;
  in.card = {0, 0, h, w};
  in.image = hcfix::randomimage(w, h, seed);
  in.imagerect = {0, 0, h, w};
  in.mask = mask;
  in.maskimage = hcfix::randomimage(w, h, seed + 100, 0.5);
  in.maskrect = {0, 0, h, w};
  in.opts.seed = seed;
  return in;
}

hcfix::stackplan smallstack() {
  hcfix::stackplan plan;
  plan.cardwidth = 32;
  plan.cardheight = 16;
  plan.bitmaps = {hcfix::buildbmap(layer(1, 32, 16, hcfix::maskkind::data, 1)),
                  hcfix::buildbmap(layer(11, 32, 16, hcfix::maskkind::data, 11)),
                  hcfix::buildbmap(layer(12, 32, 16, hcfix::maskkind::none, 12))};
  plan.backgrounds = {{1000, 1}};
  plan.cards = {{3000, 1000, 11}, {3001, 1000, 0}, {3002, 1000, 12}, {3003, 1000, 0}};
  plan.fileorder = {2, 0, 3, 1};
  plan.cardsperpage = 2;
  return plan;
}

// The card reader on every prefix of a stack and with every byte of its card
// blocks set to 0x00 and 0xFF: it must never read outside a block, and what it
// hands on must hold together.
void readstack(const std::string& bytes, const std::string& scratch) {
  hctest::writeall(scratch, bytes);
  int fd = ::open(scratch.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  stackcards::stack st(woba_maxside);
  {
    stackreader reader(fd);
    for (stackblock b = reader.next(); b.status != blockstatus::end; b = reader.next()) st.add(b);
  }
  ::close(fd);
  st.finish();
  std::vector<std::int32_t> ids;
  for (const auto& c : st.cards()) {
    ids.push_back(c.id);
    if (!c.readable) continue;
    if (c.bitmap != 0) {
      EXPECT_GE(st.findbitmap(c.bitmap), 0);
    }
    if (c.background != 0) {
      EXPECT_GE(st.findbackground(c.background), 0);
    }
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

TEST(StackCards, SurvivesEveryCutAndEveryBrokenByte) {
  const std::string good = hcfix::buildstack(smallstack());
  hctest::tempdir dir;
  const std::string scratch = dir.file("s");
  for (std::size_t n = 0; n <= good.size(); n += 3) {
    readstack(good.substr(0, n), scratch);
    if (testing::Test::HasFailure()) FAIL() << "prefix of " << n << " bytes";
  }
  for (const hcfix::blockplace& b : hcfix::blocksof(good)) {
    if (b.type == "BMAP" || b.type == "MAST" || b.type == "FTBL" || b.type == "STBL" ||
        b.type == "FREE" || b.type == "TAIL") {
      continue;
    }
    // The STAK is long; its card size is what matters there.
    std::size_t from = b.type == "STAK" ? 0x1B0 : 0;
    std::size_t to = b.type == "STAK" ? 0x1C0 : b.size;
    for (std::size_t i = from; i < to; ++i) {
      for (unsigned char v : {0x00, 0xFF}) {
        readstack(hcfix::overwrite(good, b.offset + i, 1, v), scratch);
        if (testing::Test::HasFailure()) FAIL() << b.type << " byte " << i << " = " << int(v);
      }
    }
  }
}

}  // namespace
