/*
 * Builds stacks in memory from a plan and reads their raw fields back at fixed offsets, so the
 * block layout is checked without a stack reader in between. fivecards supplies one plan that the
 * layout and damage tests share and vary; it stores its cards in another order than it shows them,
 * so a mix-up of the two orders fails. The sample tests run the generator as a separate program in
 * a scratch directory, compare its output with the committed files and decode its pictures.
 */
#include "testing/stackbuilder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"
#include "woba/woba.h"

namespace {

using hcfix::get16;
using hcfix::get32;

// A padded block is a 12-byte header and its body, rounded up to a multiple of 32. A body of 20
// gives exactly 32, a body of 21 gives 33 and so 64, and the filler body of 100 gives 112 and so
// 128.
TEST(StackBuilder, BlocksArePaddedTo32WithTheirHeader) {
  struct blockcase {
    const char* name;
    std::string block;
    std::size_t size;
    std::string type;
    std::int32_t id;
  };
  const blockcase cases[] = {
      {"empty body", hcfix::makeblock("TAIL", -1, ""), 32, "TAIL", -1},
      {"body of 20", hcfix::makeblock("FTBL", 7, std::string(20, 'x')), 32, "FTBL", 7},
      {"body of 21", hcfix::makeblock("FTBL", 7, std::string(21, 'x')), 64, "FTBL", 7},
      {"unpadded", hcfix::makeblock("ABCD", 5, "xyz", false), 15, "ABCD", 5},
      {"short type", hcfix::makeblock("AB", 1, ""), 32, "AB  ", 1},
      {"filler", hcfix::fillerblock("STBL", 9, 100, 3), 128, "STBL", 9},
      {"most negative id", hcfix::makeblock("BMAP", INT32_MIN, ""), 32, "BMAP", INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.block.size(), c.size);
    // The size field counts the header and the padding as well; with padding off it is the bare 12
    // + 3 = 15.
    EXPECT_EQ(get32(c.block, 0), c.size);
    EXPECT_EQ(c.block.substr(4, 4), c.type);
    EXPECT_EQ(std::int32_t(get32(c.block, 8)), c.id);
  }
  EXPECT_EQ(hcfix::makeblock("FTBL", 7, "abc").substr(12, 3), "abc");
}

// Five cards on three pages, stored in another order than the stack's.
hcfix::stackplan fivecards() {
  hcfix::stackplan plan;
  plan.cardwidth = 200;
  plan.cardheight = 100;
  plan.backgrounds = {{11, 21}, {12, 0}};
  plan.cards = {{35, 11, 45}, {31, 11, 0}, {33, 12, 43}, {32, 12, 0}, {34, 11, 44}};
  // These are indexes into cards, not ids: 1, 3, 2, 4, 0 puts the cards in the file as 31, 32, 33,
  // 34, 35.
  plan.fileorder = {1, 3, 2, 4, 0};
  // Five cards at two a page need three pages, the last holding a single card.
  plan.cardsperpage = 2;
  // No card or background names bitmap 99, which lets the layout test see that an unreferenced
  // bitmap is still written.
  for (std::int32_t id : {21, 45, 43, 44, 99}) {
    hcfix::bmapinput in;
    in.id = id;
    in.card = {0, 0, 100, 200};
    // The id doubles as the seed, so the bitmaps differ from each other but are the same on each
    // run.
    in.image = hcfix::structuredimage(200, 100, std::uint32_t(id));
    in.imagerect = {0, 0, 100, 200};
    plan.bitmaps.push_back(hcfix::buildbmap(in));
  }
  return plan;
}

TEST(StackBuilder, WholeStackLayout) {
  hcfix::stackplan plan = fivecards();
  std::string stack = hcfix::buildstack(plan);
  std::vector<hcfix::blockplace> blocks = hcfix::blocksof(stack);
  ASSERT_FALSE(blocks.empty());
  std::size_t end = blocks.back().offset + blocks.back().size;
  EXPECT_EQ(end, stack.size()) << "the blocks cover the whole file";
  std::string types;
  std::map<std::string, std::vector<std::int32_t>> ids;
  for (const auto& b : blocks) {
    EXPECT_EQ(b.size % 32, 0u) << b.type << " " << b.id;
    ids[b.type].push_back(b.id);
    if (types.empty() || types.substr(types.size() - 4) != b.type) types += b.type;
  }
  EXPECT_EQ(blocks.front().type, "STAK");
  EXPECT_EQ(blocks.back().type, "TAIL");
  // Ids were collected while walking the file, so this is the stored order that fileorder asks
  // for, not the order of plan.cards.
  EXPECT_EQ(ids["CARD"], (std::vector<std::int32_t>{31, 32, 33, 34, 35}));
  EXPECT_EQ(ids["BKGD"], (std::vector<std::int32_t>{11, 12}));
  EXPECT_EQ(ids["BMAP"].size(), 5u) << "the unreferenced bitmap 99 too";
  // The lookups with [] above insert a missing key, so count proves presence only for types not
  // looked up that way, as these six are not.
  for (const char* t : {"MAST", "LIST", "PAGE", "FTBL", "STBL", "FREE"}) EXPECT_TRUE(ids.count(t)) << t;

  std::string stak = hcfix::getblock(stack, "STAK", -1);
  // The card's height comes before its width, as in the rectangles, which run top, left, bottom,
  // right.
  EXPECT_EQ(get16(stak, 0x1B8), 100);
  EXPECT_EQ(get16(stak, 0x1BA), 200);
  EXPECT_EQ(get32(stak, 0x34), std::uint32_t(plan.listid));

  // The stack's order read back through LIST and PAGE, as a reader would.
  std::string list = hcfix::getblock(stack, "LIST", plan.listid);
  ASSERT_FALSE(list.empty());
  std::uint32_t pages = get32(list, 0x10);
  EXPECT_EQ(pages, 3u);
  EXPECT_EQ(get32(list, 0x18), 5u);
  std::uint16_t entry = get16(list, 0x1C);
  EXPECT_EQ(entry, 8);
  std::vector<std::int32_t> order;
  for (std::uint32_t p = 0; p < pages; p++) {
    // The page table starts at 0x30 with 6 bytes a page: a 4-byte page id, then a 2-byte card
    // count. Page 1 therefore has its id at 0x36 and its count at 0x3A.
    std::string page = hcfix::getblock(stack, "PAGE", std::int32_t(get32(list, 0x30 + 6 * p)));
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(get32(page, 0x10), std::uint32_t(plan.listid));
    // Card entries start at 0x18 in the page and begin with the card's id; with entries of 8 bytes
    // the second id is at 0x20.
    for (std::uint16_t c = 0; c < get16(list, 0x34 + 6 * p); c++) order.push_back(std::int32_t(get32(page, 0x18 + entry * c)));
  }
  EXPECT_EQ(order, (std::vector<std::int32_t>{35, 31, 33, 32, 34}));

  // Every layer's fields, and every bitmap they name decodes.
  for (const auto& c : plan.cards) {
    std::string card = hcfix::getblock(stack, "CARD", c.id);
    EXPECT_EQ(std::int32_t(get32(card, 0x10)), c.bitmap);
    EXPECT_EQ(std::int32_t(get32(card, 0x24)), c.bkgd);
  }
  EXPECT_EQ(get32(hcfix::getblock(stack, "BKGD", 11), 0x10), 21u);
  EXPECT_EQ(get32(hcfix::getblock(stack, "BKGD", 12), 0x10), 0u);
  for (std::int32_t id : ids["BMAP"]) {
    std::string b = hcfix::getblock(stack, "BMAP", id);
    picture pict;
    EXPECT_TRUE(woba_decode(pict, b.data(), b.size()).ok()) << id;
    EXPECT_EQ(pict.gwidth(), 200);
  }
}

TEST(StackBuilder, WithoutListAndOldCardSize) {
  hcfix::stackplan plan = fivecards();
  plan.withlist = false;
  plan.cardwidth = plan.cardheight = 0;
  std::string stack = hcfix::buildstack(plan);
  EXPECT_EQ(hcfix::findblock(stack, "LIST", plan.listid), std::string::npos);
  for (const auto& b : hcfix::blocksof(stack)) EXPECT_NE(b.type, "PAGE");
  std::string stak = hcfix::getblock(stack, "STAK", -1);
  // One 32-bit read covers both 16-bit fields, height and width.
  EXPECT_EQ(get32(stak, 0x1B8), 0u);
}

// The 1.x layout: the fields 4 bytes earlier, format 8, no card size, no
// FTBL or STBL, the 1.x TAIL, and a STAK whose first 384 words sum to 0.
TEST(StackBuilder, OneXLayout) {
  hcfix::stackplan plan = fivecards();
  plan.layout = hcfix::layout::v1;
  // A size other than the 8 bytes seen in the other layout shows that the entry size is taken from
  // the plan.
  plan.entrysize = 12;
  std::string stack = hcfix::buildstack(plan);
  std::vector<hcfix::blockplace> blocks = hcfix::blocksof(stack);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.back().offset + blocks.back().size, stack.size());
  for (const auto& b : blocks) {
    EXPECT_EQ(b.size % 32, 0u) << b.type << " " << b.id;
    EXPECT_NE(b.type, "FTBL");
    EXPECT_NE(b.type, "STBL");
  }

  std::string stak = hcfix::getblock(stack, "STAK", -1);
  EXPECT_EQ(get32(stak, 0x10), 8u);
  EXPECT_EQ(get32(stak, 0x14), stack.size());
  EXPECT_EQ(get32(stak, 0x34), std::uint32_t(plan.listid));
  // The plan still asks for 200 by 100; this layout must leave the field zero all the same.
  EXPECT_EQ(get32(stak, 0x1B8), 0u);
  std::uint32_t sum = 0;
  // 0x600 bytes are 384 words. The unsigned sum wraps modulo 2^32, so one suitably chosen word can
  // bring the total to 0.
  for (std::size_t at = 0; at < 0x600; at += 4) sum += get32(stak, at);
  EXPECT_EQ(sum, 0u);
  EXPECT_NE(get32(stak, 0x0C), 0u);

  std::string list = hcfix::getblock(stack, "LIST", plan.listid);
  EXPECT_EQ(get32(list, 0x0C), 3u);
  EXPECT_EQ(get32(list, 0x10), 2048u);
  EXPECT_EQ(get32(list, 0x14), 5u);
  EXPECT_EQ(get16(list, 0x18), 12);
  EXPECT_EQ(get16(list, 0x1A), 1);
  EXPECT_EQ(get16(list, 0x1C), 2);
  EXPECT_EQ(get32(list, 0x28), 0u);
  std::vector<std::int32_t> order;
  for (std::uint32_t p = 0; p < 3; p++) {
    // The page table stays at 0x30 and the card entries at 0x18; only the header fields before
    // them sit 4 bytes earlier.
    std::string page = hcfix::getblock(stack, "PAGE", std::int32_t(get32(list, 0x30 + 6 * p)));
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(get32(page, 0x0C), std::uint32_t(plan.listid));
    // The other layout keeps the list's id here, so a zero shows that the field moved and was not
    // written twice.
    EXPECT_EQ(get32(page, 0x10), 0u);
    for (std::uint16_t c = 0; c < get16(list, 0x34 + 6 * p); c++)
      order.push_back(std::int32_t(get32(page, 0x18 + 12 * c)));
  }
  EXPECT_EQ(order, (std::vector<std::int32_t>{35, 31, 33, 32, 34}));

  for (const auto& c : plan.cards) {
    std::string card = hcfix::getblock(stack, "CARD", c.id);
    EXPECT_EQ(std::int32_t(get32(card, 0x0C)), c.bitmap);
    EXPECT_EQ(std::int32_t(get32(card, 0x20)), c.bkgd);
    EXPECT_EQ(get32(card, 0x24), 0u);
  }
  std::string bkgd = hcfix::getblock(stack, "BKGD", 11);
  EXPECT_EQ(get32(bkgd, 0x0C), 21u);
  // Three cards of the plan lie on background 11: 35, 31 and 34.
  EXPECT_EQ(get32(bkgd, 0x14), 3u);
  std::string tail = hcfix::getblock(stack, "TAIL", -1);
  // The text is a length byte, 0x13 = 19, and 19 characters, directly after the 12-byte header.
  EXPECT_EQ(tail.substr(12, 20), "\x13That's all folks...");
}

TEST(StackBuilder, DamageHelpers) {
  std::string stack = hcfix::buildstack(fivecards());
  std::size_t n = hcfix::blocksof(stack).size();
  std::size_t card = hcfix::findblock(stack, "CARD", 33);
  ASSERT_NE(card, std::string::npos);

  struct damage {
    const char* name;
    std::string stack;
  };
  // Each kind of damage hits the header or the extent of card 33, so a walk over the blocks has to
  // stop there and return just the ones in front. A size below 12 could not even step over the
  // header, and the huge sizes must not wrap round to a place inside the file.
  const damage cases[] = {
      {"cut inside a block", hcfix::cutshort(stack, card + 40)},
      {"cut at a block's start", hcfix::cutshort(stack, card)},
      {"size below 12", hcfix::withblocksize(stack, card, 11)},
      {"size past the end", hcfix::withblocksize(stack, card, 0x7FFFFFF0)},
      {"size of -1", hcfix::withblocksize(stack, card, 0xFFFFFFFF)},
      {"size zeroed", hcfix::overwrite(stack, card, 4, 0x00)},
  };
  std::size_t before = 0;
  for (const auto& b : hcfix::blocksof(stack))
    if (b.offset < card) before++;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hcfix::blocksof(c.stack).size(), before);
  }
  // A length past the end leaves the stack whole.
  EXPECT_EQ(hcfix::cutshort(stack, 1u << 30), stack);
  std::string less = hcfix::withoutblock(stack, "CARD", 33);
  EXPECT_EQ(hcfix::blocksof(less).size(), n - 1);
  EXPECT_EQ(hcfix::findblock(less, "CARD", 33), std::string::npos);
  // Ten bytes are asked for with two left; the write has to stop at the end and not lengthen the
  // stack.
  EXPECT_EQ(hcfix::overwrite(stack, stack.size() - 2, 10, 0xEE).size(), stack.size());
}

TEST(SampleStack, RegeneratesByteForByte) {
  const std::string committed = SAMPLE_STACK;
  // Keeps the trailing slash. Without any slash rfind gives npos, npos + 1 is 0, and the folder
  // becomes an empty prefix.
  const std::string folder = committed.substr(0, committed.rfind('/') + 1);
  hctest::tempdir dir;
  hctest::runresult r = hctest::run(MAKESAMPLE_PATH, {dir.file("sample.stak")}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The stack and its resource fork beside it.
  for (const char* name : {"sample.stak", "sample.rsrc"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(hctest::exists(folder + name)) << "samples/" << name << " is missing: run makesample";
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files.
    EXPECT_TRUE(hctest::readall(dir.file(name)) == hctest::readall(folder + name))
        << "samples/" << name << " is not what makesample writes now";
  }
}

// The sample is what the documentation promises: several block types, five
// cards, every picture decoding cleanly.
TEST(SampleStack, ContentsDecode) {
  hctest::tempdir dir;
  // The relative name lands in the scratch directory because the program runs with that as its
  // working directory.
  ASSERT_EQ(hctest::run(MAKESAMPLE_PATH, {"s.stak"}, dir.path()).status, 0);
  std::string stack = hctest::readall(dir.file("s.stak"));
  std::vector<hcfix::blockplace> blocks = hcfix::blocksof(stack);
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.back().offset + blocks.back().size, stack.size());
  int cards = 0, bitmaps = 0;
  for (const auto& b : blocks) {
    if (b.type == "CARD") cards++;
    if (b.type != "BMAP") continue;
    bitmaps++;
    picture pict;
    wobaresult res = woba_decode(pict, stack.data() + b.offset, b.size);
    EXPECT_TRUE(res.ok()) << b.id << ": " << wobaproblemtext(res.problem);
    EXPECT_EQ(pict.gwidth(), 512);
    EXPECT_EQ(pict.gheight(), 342);
  }
  EXPECT_EQ(cards, 5);
  EXPECT_EQ(bitmaps, 6);
  EXPECT_LT(stack.size(), 100000u);
}

TEST(SampleStack, CommandLine) {
  hctest::tempdir dir;
  hctest::runresult r = hctest::run(MAKESAMPLE_PATH, {"a", "b"}, dir.path());
  EXPECT_EQ(r.status, 2);
  // The parent folder does not exist, so the output cannot be created; that gives status 1, while
  // wrong arguments give 2.
  r = hctest::run(MAKESAMPLE_PATH, {dir.file("missing/x.stak")}, dir.path());
  EXPECT_EQ(r.status, 1);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r.err.rfind("makesample: ", 0), 0u) << r.err;
}

}  // namespace
