// The benchmark's own parts: inputs as requested, a floor that really does
// blocksplit's work, reports read right, and memory figures that belong to
// the program measured.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/genstack.h"
#include "bench/minijson.h"
#include "bench/runner.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"

namespace {

// The block list is rebuilt from the bytes on disk, so both the request and the facts that
// writestack returns are held against the file itself.
TEST(Genstack, StacksHaveTheSizeBlockCountAndLargestBlockAskedFor) {
  struct {
    const char* name;
    // The values are total bytes, block count, largest block and seed. A largest of 0 makes no
    // demand, and the check for it below is then skipped.
    benchgen::stackrequest req;
  } cases[] = {
      {"a few blocks", {4096, 6, 0, 1}},
      {"1 MiB", {1 << 20, 100, 0, 11}},
      {"with a large block", {4 << 20, 300, 1 << 20, 7}},
      {"uneven size", {1000003, 97, 0, 2}},
  };
  hctest::tempdir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    benchgen::stackfacts facts;
    std::string error;
    ASSERT_TRUE(benchgen::writestack(dir.file("s"), c.req, facts, error)) << error;
    const std::string stack = hctest::readall(dir.file("s"));
    const auto blocks = hcfix::blocksof(stack);
    // This has to stop the test on a mismatch, because front() and back() below need a list that
    // is not empty.
    ASSERT_EQ(blocks.size(), c.req.blocks);
    EXPECT_EQ(facts.blocks, c.req.blocks);
    EXPECT_EQ(facts.bytes, stack.size());
    // Met to within the last block's 32-byte padding.
    EXPECT_GE(stack.size(), c.req.bytes);
    // For the uneven request of 1000003 bytes, sizes from 1000003 to 1000034 pass.
    EXPECT_LT(stack.size(), c.req.bytes + 32);
    std::uint64_t sum = 0;
    std::uint32_t largest = 0;
    std::size_t bitmaps = 0;
    for (const auto& b : blocks) {
      sum += b.size;
      largest = std::max(largest, b.size);
      bitmaps += b.type == "BMAP";
    }
    EXPECT_EQ(sum, stack.size());  // the walk ends exactly at the end
    // The reported largest block must be right even when the request left it open.
    EXPECT_EQ(largest, facts.largest);
    if (c.req.largest > 0) {
      EXPECT_EQ(largest, c.req.largest);
    }
    EXPECT_EQ(bitmaps, facts.bitmaps);
    EXPECT_EQ(blocks.front().type, "STAK");
    EXPECT_EQ(blocks.back().type, "TAIL");
  }
}

TEST(Genstack, SameSeedSameBytesOtherSeedOtherBytes) {
  hctest::tempdir dir;
  benchgen::stackfacts facts;
  std::string error;
  // The two requests differ in the seed alone, so a difference in the files can come only from it.
  // Writing a twice shows that nothing else, such as the file name or an earlier call, gets into
  // the bytes.
  const benchgen::stackrequest a{1 << 20, 120, 0, 5}, b{1 << 20, 120, 0, 6};
  ASSERT_TRUE(benchgen::writestack(dir.file("a1"), a, facts, error));
  ASSERT_TRUE(benchgen::writestack(dir.file("a2"), a, facts, error));
  ASSERT_TRUE(benchgen::writestack(dir.file("b"), b, facts, error));
  EXPECT_EQ(hctest::readall(dir.file("a1")), hctest::readall(dir.file("a2")));
  EXPECT_NE(hctest::readall(dir.file("a1")), hctest::readall(dir.file("b")));
  // The generators that return their bytes directly must repeat themselves too, since benchmark
  // figures compare only over equal input.
  EXPECT_EQ(benchgen::bitmapblock(640, 480, 1, 3), benchgen::bitmapblock(640, 480, 1, 3));
  EXPECT_EQ(benchgen::cardstack(20, 5), benchgen::cardstack(20, 5));
}

TEST(Genstack, RefusesWhatCannotBeMet) {
  hctest::tempdir dir;
  benchgen::stackfacts facts;
  std::string error;
  // A stack opens with STAK and closes with TAIL, so a count of three leaves a single block
  // between them for everything else.
  EXPECT_FALSE(benchgen::writestack(dir.file("s"), {2111, 3, 0, 1}, facts, error));
  // One block cannot be the font and style tables and the LIST.
  EXPECT_FALSE(benchgen::writestack(dir.file("s"), {2112, 3, 0, 1}, facts, error));
  EXPECT_FALSE(benchgen::writestack(dir.file("s"), {1 << 20, 2, 0, 1}, facts, error));
  // The largest block asked for, 2 MiB, exceeds the whole stack of 1 MiB.
  EXPECT_FALSE(benchgen::writestack(dir.file("s"), {1 << 20, 10, 2 << 20, 1}, facts, error));
  // Here the request itself can be met, and it is opening the output that fails.
  EXPECT_FALSE(benchgen::writestack(dir.file("no/such/dir/s"), {1 << 20, 10, 0, 1}, facts, error));
  EXPECT_FALSE(error.empty());
}

TEST(Genstack, BitmapBlockAndCardStackAreWellFormed) {
  const std::string bmap = benchgen::bitmapblock(640, 480, 1, 3);
  // A block starts with its size in four bytes, followed by its four-character type.
  EXPECT_EQ(bmap.compare(4, 4, "BMAP"), 0);
  EXPECT_EQ(hcfix::get32(bmap, 0), bmap.size());
  // The card rectangle starts at offset 24 as 16-bit top, left, bottom and right, so bottom is 4
  // bytes in and right 6.
  EXPECT_EQ(hcfix::get16(bmap, 24 + 4), 480);  // card rect bottom
  EXPECT_EQ(hcfix::get16(bmap, 24 + 6), 640);  // card rect right
  EXPECT_GT(hcfix::get32(bmap, 56), 0u);       // mask data
  const std::string stack = benchgen::cardstack(40, 5);
  std::size_t cards = 0, bitmaps = 0;
  for (const auto& b : hcfix::blocksof(stack)) {
    cards += b.type == "CARD";
    bitmaps += b.type == "BMAP";
  }
  EXPECT_EQ(cards, 40u);
  // With the first card among those without a bitmap, they are cards 0, 7, 14, 21, 28 and 35, six
  // in all, which leaves 2 + 40 - 6 = 36.
  EXPECT_EQ(bitmaps, 2u + 40u - 6u);  // two backgrounds; every 7th card has none
}

// Stacks shaped like real ones: well formed, every block its own id, kinds
// and sizes those drawn from, at least as large as asked; the fixed table
// gives the real figures back.
TEST(Genstack, ShapedStacks) {
  // A sample this large keeps the percentiles below steady; the fixed seed makes them repeatable.
  const std::vector<benchgen::blockshape> table = benchgen::tableshapes(20000, 3);
  std::vector<std::uint32_t> sizes;
  std::map<std::string, int> kinds;
  for (const auto& s : table) {
    sizes.push_back(s.size);
    // The length is given because the type is four characters and is not relied on to end in a
    // null.
    kinds[std::string(s.type, 4)] += 1;
    EXPECT_EQ(s.size % 32, 0u);
  }
  std::sort(sizes.begin(), sizes.end());
  // With 20000 shapes the three percentiles sit at indices 2000, 10000 and 18000 of the sorted
  // sizes. The smallest is expected exactly; the median may lie from 416 to 544 and the last from
  // 3360 to 3872.
  EXPECT_EQ(sizes[sizes.size() / 10], 64u);
  EXPECT_NEAR(sizes[sizes.size() / 2], 480, 64);
  EXPECT_NEAR(sizes[sizes.size() * 9 / 10], 3616, 256);
  EXPECT_LE(sizes.back(), 187072u);
  // Indexing the map yields 0 for a kind that was never drawn, so a table without cards or bitmaps
  // fails here.
  EXPECT_GT(kinds["CARD"], kinds["FREE"]);
  EXPECT_GT(kinds["BMAP"], kinds["FREE"]);

  hctest::tempdir dir;
  // Each type has just one size here, so a block's type is enough to tell which size it must have
  // in the written stack.
  const std::vector<benchgen::blockshape> few = {{{'C', 'A', 'R', 'D'}, 64}, {{'B', 'M', 'A', 'P'}, 4000}};
  benchgen::stackfacts facts;
  std::string error;
  ASSERT_TRUE(benchgen::writeshapedstack(dir.file("s"), 1 << 20, few, 4, facts, error)) << error;
  const std::string stack = hctest::readall(dir.file("s"));
  EXPECT_GE(stack.size(), std::size_t(1) << 20);
  EXPECT_EQ(facts.bytes, stack.size());
  const auto blocks = hcfix::blocksof(stack);
  ASSERT_EQ(blocks.size(), facts.blocks);
  EXPECT_EQ(blocks.front().type, "STAK");
  EXPECT_EQ(blocks.back().type, "TAIL");
  std::set<std::int32_t> ids;
  std::size_t bitmaps = 0;
  // The range leaves out the first and last blocks, STAK and TAIL, which are not drawn from the
  // shapes.
  for (std::size_t i = 1; i + 1 < blocks.size(); ++i) {
    ids.insert(blocks[i].id);
    bitmaps += blocks[i].type == "BMAP";
    EXPECT_EQ(blocks[i].size, blocks[i].type == "BMAP" ? 4000u : 64u);
  }
  // The set drops duplicates, so the counts agree only if every block between STAK and TAIL has an
  // id of its own.
  EXPECT_EQ(ids.size(), blocks.size() - 2);
  EXPECT_EQ(bitmaps, facts.bitmaps);
  EXPECT_GT(bitmaps, 0u);
  // With no shapes to draw from there is nothing to fill the stack with, and the call has to
  // refuse.
  EXPECT_FALSE(benchgen::writeshapedstack(dir.file("t"), 1 << 20, {}, 4, facts, error));
}

TEST(Genstack, RealShapes) {
  const auto stacks = hctest::realstacks();
  if (stacks.empty()) GTEST_SKIP() << "no real stacks here";
  // realshapes takes a folder, so it is cut from the first path; the count below relies on the
  // listed stacks being the ones in that folder.
  const std::string folder = stacks.front().substr(0, stacks.front().rfind('/'));
  std::size_t blocks = 0;
  for (const auto& path : stacks) blocks += hcfix::blocksof(hctest::readall(path)).size() - 2;
  const auto shapes = benchgen::realshapes(folder);
  EXPECT_EQ(shapes.size(), blocks);  // all but STAK and TAIL of each
  for (const auto& s : shapes) {
    EXPECT_NE(std::string(s.type, 4), "STAK");
    // Twelve bytes is the smallest size a block can state, since its header alone takes that much.
    EXPECT_GE(s.size, 12u);
  }
  EXPECT_TRUE(benchgen::realshapes(folder + "/no such folder").empty());
}

// minsplit is only a fair floor if it does blocksplit's job: the same block
// files with the same bytes, the same listing.
TEST(Minsplit, WritesAndListsWhatBlocksplitDoes) {
  hctest::tempdir dir;
  benchgen::stackfacts facts;
  std::string error;
  ASSERT_TRUE(benchgen::writestack(dir.file("s.stak"), {300000, 40, 20000, 9}, facts, error));
  const std::string a = dir.file("a"), b = dir.file("b");
  // Both programs write files of the same names into their working directory, so each gets its
  // own.
  ASSERT_TRUE(benchrun::makedir(a) && benchrun::makedir(b));
  auto mine = hctest::run(MINSPLIT_PATH, {dir.file("s.stak")}, a);
  auto theirs = hctest::run(BLOCKSPLIT_PATH, {dir.file("s.stak")}, b);
  ASSERT_EQ(mine.status, 0) << mine.err;
  ASSERT_EQ(theirs.status, 0) << theirs.err;
  const auto names = hctest::listdir(a);
  // One file per requested block. The count is asserted because names[1] is used further down.
  ASSERT_EQ(names.size(), 40u);
  EXPECT_EQ(names, hctest::listdir(b));
  for (const auto& n : names) EXPECT_EQ(hctest::readall(a + "/" + n), hctest::readall(b + "/" + n)) << n;

  // Replacing through a new file and a rename gives the same files, and
  // replaces what was there.
  const std::string c = dir.file("c");
  ASSERT_TRUE(benchrun::makedir(c));
  // The planted file is longer than any block of this stack, whose largest is 20000 bytes. Writing
  // over it without dropping the old contents would leave a tail of x and fail the comparison.
  hctest::writeall(c + "/" + names[1], std::string(100000, 'x'));
  auto replaced = hctest::run(MINSPLIT_PATH, {dir.file("s.stak"), "replace"}, c);
  ASSERT_EQ(replaced.status, 0);
  // An equal listing also shows that no temporary file stays behind after the renames.
  EXPECT_EQ(hctest::listdir(c), names);
  for (const auto& n : names) EXPECT_EQ(hctest::readall(c + "/" + n), hctest::readall(b + "/" + n)) << n;

  auto tocmine = hctest::run(MINSPLIT_PATH, {dir.file("s.stak"), "toc"}, a);
  auto toctheirs = hctest::run(BLOCKSPLIT_PATH, {dir.file("s.stak"), "toc"}, b);
  EXPECT_EQ(tocmine.status, 0);
  EXPECT_EQ(tocmine.out, toctheirs.out);
  // The listing has one line for each of the 40 blocks.
  EXPECT_EQ(std::count(tocmine.out.begin(), tocmine.out.end(), '\n'), 40);
}

// Each case breaks the size chain that a walk over the blocks follows. The sizes are signed 32-bit
// values: 0x7FFFFFF0 is positive but far past the end, while 0x80000000 turns negative. A walk
// that took either, or a size of 4, at face value would leave the data or lose its place.
TEST(Minsplit, StopsCleanlyOnDamagedStacks) {
  hctest::tempdir dir;
  std::string stack = benchgen::cardstack(4, 1);
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut inside a block", hcfix::cutshort(stack, stack.size() - 100)},
      {"size below 12", hcfix::withblocksize(stack, 0, 4)},
      {"size past the end", hcfix::withblocksize(stack, 0, 0x7FFFFFF0u)},
      {"negative size", hcfix::withblocksize(stack, 0, 0x80000000u)},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory per case keeps the files of one run away from the next.
    hctest::tempdir run;
    hctest::writeall(run.file("s"), c.bytes);
    auto r = hctest::run(MINSPLIT_PATH, {"s"}, run.path());
    // Damage is treated as the end of the stack, so the exit status stays 0.
    EXPECT_EQ(r.status, 0);
  }
}

TEST(Minijson, ReadsABenchmarkReport) {
  const std::string report = R"({
    "context": {"num_cpus": 15, "caches": [{"type": "Data", "size": 49152}], "library_build_type": "release"},
    "benchmarks": [
      {"name": "BM_decode/delta8a", "run_type": "iteration", "bytes_per_second": 1.25e+09, "real_time": 3.5},
      {"name": "BM_memcpy/\"q\"\u00e9", "bytes_per_second": -2, "ok": true, "none": null, "no": false}
    ]
  })";
  minijson::value doc;
  std::string error;
  ASSERT_TRUE(minijson::parse(report, doc, error)) << error;
  const minijson::value* list = doc.get("benchmarks");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->items.size(), 2u);
  EXPECT_EQ(list->items[0].get("name")->text, "BM_decode/delta8a");
  EXPECT_DOUBLE_EQ(list->items[0].get("bytes_per_second")->number, 1.25e9);
  // The escaped quotes come back as quotes, while the escape outside ASCII comes back as a single
  // question mark.
  EXPECT_EQ(list->items[1].get("name")->text, "BM_memcpy/\"q\"?");
  EXPECT_DOUBLE_EQ(list->items[1].get("bytes_per_second")->number, -2);
  EXPECT_TRUE(list->items[1].get("ok")->flag);
  // A key holding null yields a value of kind null; an absent key, checked last, yields a null
  // pointer.
  EXPECT_EQ(list->items[1].get("none")->type, minijson::value::kind::null);
  EXPECT_EQ(doc.get("context")->get("caches")->items[0].get("size")->number, 49152);
  EXPECT_EQ(doc.get("missing"), nullptr);
}

TEST(Minijson, RejectsWhatIsNotJson) {
  const char* cases[] = {"",     "{",          "{\"a\" 1}", "[1,]",        "[1 2]", "\"open",
                         "tru",  "{\"a\":1}x", "{1:2}",     "[\"\\u12\"]", "-",     "{\"a\":}"};
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    // The value and the message are new in each round, so text from an earlier case cannot satisfy
    // the check.
    minijson::value v;
    std::string error;
    EXPECT_FALSE(minijson::parse(c, v, error));
    EXPECT_FALSE(error.empty());
  }
  std::string deep(100000, '[');
  minijson::value v;
  std::string error;
  EXPECT_FALSE(minijson::parse(deep, v, error));  // bounded depth, no stack overflow
}

TEST(Runner, ReportsStatusStandardOutputAndFirstErrorLine) {
  hctest::tempdir dir;
  const std::string err = dir.file("err");
  // The shell writes x to standard error but exits with 0, and run reads errfile only for a
  // nonzero status, so error stays empty.
  auto ok = benchrun::run({{"sh", "-c", "pwd; echo x >&2"}, "out"}, dir.path(), err);
  EXPECT_EQ(ok.status, 0);
  EXPECT_TRUE(ok.error.empty());
  EXPECT_EQ(hctest::readall(dir.file("out")), dir.path() + "\n");  // relative output: in cwd
  EXPECT_GT(ok.seconds, 0);

  // The same errfile serves again: run truncates it at the start, so the x of the first program
  // cannot show up as the first line.
  auto bad = benchrun::run({{"sh", "-c", "echo first >&2; echo second >&2; exit 3"}}, dir.path(), err);
  EXPECT_EQ(bad.status, 3);
  EXPECT_EQ(bad.error, "first");

  // $$ is the shell's own process id, so the process that run waits for is the one that dies by
  // the signal.
  auto killed = benchrun::run({{"sh", "-c", "kill -9 $$"}}, dir.path(), err);
  EXPECT_EQ(killed.status, 128 + 9);

  // The path has a slash, so there is no PATH search. exec fails, its errno comes back over the
  // pipe and the child exits with 127.
  auto missing = benchrun::run({{dir.file("no-such-program")}}, dir.path(), err);
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.error.find("No such file"), std::string::npos) << missing.error;
}

// A child started while it shares the parent's memory (vfork, posix_spawn)
// takes the parent's peak along as its own ru_maxrss: a driver that once
// held a large input would make every program look as large.
TEST(Runner, PeakMemoryIsTheChildsOwn) {
  constexpr std::size_t big = 128u << 20;
  void* p = ::mmap(nullptr, big, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  // Writing to the pages makes them resident and lifts this process's peak by 128 MiB. They are
  // unmapped before the run, because a forked child would count pages still held.
  std::memset(p, 1, big);
  ::munmap(p, big);
  hctest::tempdir dir;
  auto r = benchrun::run({{"true"}}, dir.path(), dir.file("err"));
  ASSERT_EQ(r.status, 0);
  EXPECT_GT(r.maxrsskb, 0);
  // The figure is in kilobytes, so the limit is 32 MiB, well under the 128 MiB this process has
  // touched.
  EXPECT_LT(r.maxrsskb, 32 * 1024);
}

TEST(Runner, MedianAndFiles) {
  EXPECT_EQ(benchrun::median({}), 0);
  EXPECT_EQ(benchrun::median({5, 1, 3}), 3);
  EXPECT_EQ(benchrun::median({4, 1, 3, 2}), 2.5);
  hctest::tempdir dir;
  hctest::writeall(dir.file("a"), "abc");
  ASSERT_TRUE(benchrun::makedir(dir.file("d")));
  ASSERT_TRUE(benchrun::makedir(dir.file("d")));  // already there
  ASSERT_TRUE(benchrun::placefile(dir.file("a"), dir.file("d/b")));
  // The contents must match whether placefile made a link or fell back to a copy.
  EXPECT_EQ(hctest::readall(dir.file("d/b")), "abc");
  EXPECT_EQ(benchrun::filesize(dir.file("d/b")), 3);
  EXPECT_EQ(benchrun::listdir(dir.file("d")), std::vector<std::string>{"b"});
  benchrun::removetree(dir.file("d"));
  EXPECT_FALSE(hctest::exists(dir.file("d")));
  // With the tree gone stat fails, which filesize reports as -1, distinct from the 0 of an empty
  // file.
  EXPECT_EQ(benchrun::filesize(dir.file("d/b")), -1);
}

}  // namespace
