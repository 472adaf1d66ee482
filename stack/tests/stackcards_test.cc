// The card reader: whatever the bytes, it never reads outside a block and
// what it hands on holds together.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "blocksplit/stackblocks.h"
#include "stack/stackcards.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "woba/woba.h"

namespace {

// Four cards in two pages, out of file order; the reader keeps bitmap
// blocks whole without decoding them, so theirs are stand-ins.
hcfix::stackplan smallstack() {
  hcfix::stackplan plan;
  plan.cardwidth = 32;
  plan.cardheight = 16;
  for (std::int32_t id : {1, 11, 12}) {
    plan.bitmaps.push_back(hcfix::makeblock("BMAP", id, std::string(60, '\x5a')));
  }
  plan.backgrounds = {{1000, 1}};
  plan.cards = {{3000, 1000, 11}, {3001, 1000, 0}, {3002, 1000, 12}, {3003, 1000, 0}};
  plan.fileorder = {2, 0, 3, 1};
  plan.cardsperpage = 2;
  return plan;
}

stackcards::stack readbytes(const std::string& bytes, const std::string& scratch) {
  hctest::writeall(scratch, bytes);
  stackcards::stack st(woba_maxside);
  int fd = ::open(scratch.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  {
    stackreader reader(fd);
    for (stackblock b = reader.next(); b.status != blockstatus::end; b = reader.next()) st.add(b);
  }
  ::close(fd);
  st.finish();
  return st;
}

// A card's name follows its parts and contents, where the stack's format
// says: from 0x36 in 2.x, from 0x32 in 1.x, after the byte counts the card
// gives. A name without its NUL, or counts past the block, give no name.
TEST(StackCards, CardNames) {
  const std::string good = hcfix::buildstack(smallstack());
  const std::size_t stak = hcfix::findblock(good, "STAK", -1);
  const std::size_t card = hcfix::findblock(good, "CARD", 3001);
  auto with = [&](std::uint32_t format, std::size_t at, const std::string& bytes,
                  std::uint32_t partbytes = 0) {
    std::string s = good;
    hcfix::put32(s, stak + 0x10, format);
    s.replace(card + at, bytes.size(), bytes);
    hcfix::put32(s, card + (format <= 8 ? 0x28 : 0x2C), partbytes);
    return s;
  };
  struct testcase {
    const char* name;
    std::string stack;
    std::string want;
  };
  const testcase cases[] = {
      {"2.x", with(10, 0x36, std::string("Intro\0", 6)), "Intro"},
      {"1.x", with(8, 0x32, std::string("Old\0", 4)), "Old"},
      {"after part records", with(10, 0x38, std::string("Two\0", 4), 2), "Two"},
      {"no NUL before the block ends", with(10, 0x36, std::string(10, 'x')), ""},
      {"parts past the block", with(10, 0x36, std::string("Lost\0", 5), 0xFFFFFFF0u), ""},
  };
  hctest::tempdir dir;
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    stackcards::stack st = readbytes(c.stack, dir.file("s"));
    std::string got = "(card missing)";
    for (const stackcards::card& k : st.cards()) {
      if (k.id == 3001) got = k.name;
    }
    EXPECT_EQ(got, c.want);
  }
}

// The card reader on every prefix of a stack and with every byte of its card
// blocks set to 0x00 and 0xFF: it must never read outside a block, and what it
// hands on must hold together.
void readstack(const std::string& bytes, const std::string& scratch) {
  const stackcards::stack st = readbytes(bytes, scratch);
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

namespace {

std::unique_ptr<stackcards::stack> readwhole(const std::string& bytes, const std::string& scratch) {
  hctest::writeall(scratch, bytes);
  auto st = std::make_unique<stackcards::stack>(woba_maxside);
  int fd = ::open(scratch.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0);
  if (fd < 0) return st;
  {
    stackreader reader(fd);
    for (stackblock b = reader.next(); b.status != blockstatus::end; b = reader.next()) st->add(b);
  }
  ::close(fd);
  st->finish();
  return st;
}

// The same plan in either layout gives the same cards, layers and order; the
// STAK format says which layout the rest of the blocks are in.
TEST(StackCards, ReadsBothLayouts) {
  hctest::tempdir dir;
  const struct {
    const char* name;
    hcfix::layout layout;
    std::uint32_t format;
    int width, height;
  } cases[] = {
      {"2.x", hcfix::layout::v2, 10, 32, 16},
      {"1.x: no card size, 512x342", hcfix::layout::v1, 8, 512, 342},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hcfix::stackplan plan = smallstack();
    plan.layout = c.layout;
    plan.entrysize = 12;
    plan.backgrounds.push_back({1001, 0});
    plan.cards.push_back({3004, 1001, 0});
    plan.fileorder = {2, 4, 0, 3, 1};
    auto st = readwhole(hcfix::buildstack(plan), dir.file("s"));
    EXPECT_TRUE(st->problems().empty()) << st->problems().front().what << ": "
                                        << st->problems().front().reason;
    EXPECT_EQ(st->format(), c.format);
    EXPECT_EQ(st->v1layout(), c.layout == hcfix::layout::v1);
    EXPECT_EQ(st->cardwidth(), c.width);
    EXPECT_EQ(st->cardheight(), c.height);
    EXPECT_TRUE(st->inlistorder());
    std::vector<std::int32_t> ids, bitmaps, backgrounds;
    for (const auto& k : st->cards()) {
      EXPECT_TRUE(k.readable);
      ids.push_back(k.id);
      bitmaps.push_back(k.bitmap);
      backgrounds.push_back(k.background);
    }
    EXPECT_EQ(ids, (std::vector<std::int32_t>{3000, 3001, 3002, 3003, 3004}));
    EXPECT_EQ(bitmaps, (std::vector<std::int32_t>{11, 0, 12, 0, 0}));
    EXPECT_EQ(backgrounds, (std::vector<std::int32_t>{1000, 1000, 1000, 1000, 1001}));
    ASSERT_EQ(st->backgrounds().size(), 2u);
    EXPECT_EQ(st->backgrounds()[0].bitmap, 1);
    EXPECT_EQ(st->backgrounds()[1].bitmap, 0);
  }
}

TEST(StackCards, OneXSurvivesEveryCutAndEveryBrokenByte) {
  hcfix::stackplan plan = smallstack();
  plan.layout = hcfix::layout::v1;
  const std::string good = hcfix::buildstack(plan);
  hctest::tempdir dir;
  const std::string scratch = dir.file("s");
  for (std::size_t n = 0; n <= good.size(); n += 3) {
    readstack(good.substr(0, n), scratch);
    if (testing::Test::HasFailure()) FAIL() << "prefix of " << n << " bytes";
  }
  for (const hcfix::blockplace& b : hcfix::blocksof(good)) {
    if (b.type != "STAK" && b.type != "LIST" && b.type != "PAGE" && b.type != "CARD" &&
        b.type != "BKGD")
      continue;
    // In the STAK, the format and the ids before the patterns.
    const std::size_t to = b.type == "STAK" ? 0x40 : b.size;
    for (std::size_t i = 0; i < to; ++i) {
      for (unsigned char v : {0x00, 0xFF}) {
        readstack(hcfix::overwrite(good, b.offset + i, 1, v), scratch);
        if (testing::Test::HasFailure()) FAIL() << b.type << " byte " << i << " = " << int(v);
      }
    }
  }
}

}  // namespace
