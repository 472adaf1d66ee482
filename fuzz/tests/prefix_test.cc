// Prefixes of a bitmap block and of a stack through the converters and
// blocksplit: no crash, and the exit status, diagnostics and files of the
// cut-short rules. One process per length is slow, so the programs get the
// lengths where something changes (see cutlengths); the decoder and the
// stack reader take every length in-process, in their own tests.
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/tests/hardening.h"
#include "testing/contentbuilder.h"

namespace prefixtest {

using hardening::expectclean;
using hctest::childresult;
using hctest::childspec;
using hctest::linecount;

constexpr std::size_t bitmapheader = 64;

// The lengths a program is run on, rising: each one up to 128 (every header
// and the first opcodes), each boundary where the rules change with the
// lengths either side of it, then every 97th (a stride that falls on no
// boundary of 4), and the whole.
std::vector<std::size_t> cutlengths(std::size_t whole, const std::vector<std::size_t>& boundaries) {
  constexpr std::size_t everyupto = 128, stride = 97;
  std::set<std::size_t> lengths;
  for (std::size_t n = 0; n <= std::min(everyupto, whole); ++n) lengths.insert(n);
  for (std::size_t b : boundaries) {
    for (std::size_t n : {b - 1, b, b + 1}) {
      if (b > 0 || n == 0) lengths.insert(std::min(n, whole));
    }
  }
  for (std::size_t n = everyupto; n < whole; n += stride) lengths.insert(n);
  lengths.insert(whole);
  return {lengths.begin(), lengths.end()};
}

// Where the streams of a bitmap block end, by its header.
std::size_t streamsend(const std::string& block) {
  std::int64_t mask = std::int32_t(hcfix::get32(block, 56));
  std::int64_t image = std::int32_t(hcfix::get32(block, 60));
  return std::size_t(std::int64_t(bitmapheader) + mask + image);
}

// Where the image stream starts: right after the mask stream.
std::size_t imagestart(const std::string& block) {
  return bitmapheader + std::size_t(std::int32_t(hcfix::get32(block, 56)));
}

childresult runin(const std::string& program, const std::vector<std::string>& args,
                  const std::string& cwd) {
  childspec plan;
  plan.program = program;
  plan.args = args;
  plan.cwd = cwd;
  return hctest::runchild(plan);
}

// The files a converter writes for the input "in".
std::vector<std::string> outputsof(const std::string& program) {
  if (program == hardening::woba2rbit) return {"in.rbit"};
  return {"in.pbm", "in_mask.pbm"};
}

// A converter on prefixes of `block`. Cut inside the 64-byte header the
// input is refused (no output); past it the picture decodes as far as its
// streams go: a warning, what decoded written, exit 1, until every byte the
// streams use is there, from which point on the output is the whole block's.
// `firstwhole` is the earliest length that may decode whole.
void converterprefixes(const std::string& program, const std::string& block,
                       std::size_t firstwhole) {
  const std::string name = hardening::basename(program);
  const std::vector<std::string> outputs = outputsof(program);
  std::vector<std::string> want;
  {
    hctest::tempdir d;
    hctest::writeall(d.file("in"), block);
    childresult r = runin(program, {"in"}, d.path());
    expectclean(r, name);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& o : outputs) want.push_back(hctest::readall(d.file(o)));
  }
  std::size_t whole = 0;  // the first length run that decoded whole
  const std::vector<std::size_t> lengths = cutlengths(
      block.size(), {bitmapheader, imagestart(block), streamsend(block) - 3, streamsend(block)});
  for (std::size_t n : lengths) {
    if (n == block.size()) break;
    SCOPED_TRACE(name + " on the first " + std::to_string(n) + " bytes");
    hctest::tempdir d;
    hctest::writeall(d.file("in"), block.substr(0, n));
    childresult r = runin(program, {"in"}, d.path());
    expectclean(r, name);
    if (n < bitmapheader) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(linecount(r.err), 1) << r.err;
      EXPECT_EQ(hctest::listdir(d.path()), std::vector<std::string>{"in"});
      continue;
    }
    if (r.status == 0) {
      if (whole == 0) whole = n;
      EXPECT_EQ(r.err, "");
      for (std::size_t i = 0; i < outputs.size(); ++i)
        EXPECT_EQ(hctest::readall(d.file(outputs[i])), want[i]) << outputs[i];
      continue;
    }
    EXPECT_EQ(whole, 0u) << "decoded whole at " << whole << " bytes but not at " << n;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(linecount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(": warning: "), std::string::npos) << r.err;
    for (const std::string& o : outputs) EXPECT_TRUE(hctest::exists(d.file(o))) << o;
    if (::testing::Test::HasFailure()) return;  // one broken length tells enough
  }
  if (whole == 0) whole = block.size();
  EXPECT_GE(whole, firstwhole);
}

std::string blockname(const hcfix::blockplace& b) {
  return b.type + " #" + std::to_string(b.id);
}

// blocksplit on prefixes of `stack`, extracting every block. Blocks that
// are there whole become their files; 1 to 3 bytes after the last of them
// are told first (exit 1); a block cut short after its size is still written
// with the bytes that are there, told first, exit 1. What a prefix then
// lacks as a stack (its TAIL, the size its STAK gives) follows, as every
// program tells it; only the whole stack is clean. The rules change 0, 4 and
// 12 bytes into each block.
void blocksplitprefixes(const std::string& stack) {
  std::vector<hcfix::blockplace> blocks = hcfix::blocksof(stack);
  std::size_t covered = 0;
  std::vector<std::size_t> boundaries;
  for (const hcfix::blockplace& b : blocks) {
    ASSERT_EQ(b.offset, covered);
    ASSERT_EQ(b.type.find_first_of(std::string("/\0", 2)), std::string::npos);
    boundaries.insert(boundaries.end(), {b.offset, b.offset + 4, b.offset + 12});
    covered += b.size;
  }
  ASSERT_EQ(covered, stack.size()) << "the stack must be blocks from end to end";

  for (std::size_t n : cutlengths(stack.size(), boundaries)) {
    SCOPED_TRACE("blocksplit on the first " + std::to_string(n) + " bytes");
    std::map<std::string, std::string> want;
    std::size_t start = 0;
    std::size_t k = 0;
    for (; k < blocks.size() && blocks[k].offset + blocks[k].size <= n; ++k) {
      want[blockname(blocks[k])] = stack.substr(blocks[k].offset, blocks[k].size);
      start = blocks[k].offset + blocks[k].size;
    }
    const std::size_t rest = n - start;

    hctest::tempdir d;
    hctest::writeall(d.file("stack"), stack.substr(0, n));
    std::string out = d.file("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
    childresult r = runin(hardening::blocksplit, {d.file("stack")}, out);
    expectclean(r, "blocksplit");

    std::vector<std::string> files = hctest::listdir(out);
    std::map<std::string, std::string> got;
    for (const std::string& f : files) got[f] = hctest::readall(out + "/" + f);
    const std::string said = r.err.substr(0, r.err.find('\n') + 1);
    if (rest < 4) {
      EXPECT_EQ(r.status, n == stack.size() ? 0 : 1);
      if (n == stack.size()) {
        EXPECT_EQ(r.err, "");
      } else if (n == 0) {
        EXPECT_EQ(r.err, "blocksplit: " + d.file("stack") + ": not a stack: too short for a block\n");
      } else if (rest != 0) {
        EXPECT_EQ(said, "blocksplit: " + d.file("stack") + ": " + std::to_string(rest) +
                            (rest == 1 ? " byte" : " bytes") + " at offset " + std::to_string(start) +
                            " after the last block belong to no block\n");
      } else {
        EXPECT_GE(linecount(r.err), 1) << r.err;
      }
      EXPECT_EQ(got, want);
    } else {
      EXPECT_EQ(r.status, 1);
      const std::string tail = stack.substr(start, rest);
      if (rest >= 12) {
        // The header is whole: the name is known, and the first complaint
        // is that the block is cut short.
        EXPECT_NE(said.find(": cut short: "), std::string::npos) << r.err;
        want[blockname(blocks[k])] = tail;
        EXPECT_EQ(got, want);
      } else {
        // Type or id bytes missing count as 0, which can make the name
        // unusable as a file name; no other file may appear.
        EXPECT_GE(linecount(r.err), 1) << r.err;
        for (const auto& [file, bytes] : got) {
          if (want.count(file) == 0) {
            EXPECT_EQ(bytes, tail) << file;
          }
        }
        EXPECT_LE(got.size(), want.size() + 1);
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
}

// The encoder pads each stream with at most 3 bytes.
TEST(Prefixes, GeneratedBitmapThroughWoba2rbit) {
  const std::string block = hardening::generatedbitmap();
  converterprefixes(hardening::woba2rbit, block, streamsend(block) - 3);
}

TEST(Prefixes, GeneratedBitmapThroughWoba2pbm) {
  const std::string block = hardening::generatedbitmap();
  converterprefixes(hardening::woba2pbm, block, streamsend(block) - 3);
}

// Real streams may carry more padding; the image stream is needed at least in
// part.

TEST(Prefixes, RealBitmapThroughWoba2rbit) {
  const std::string block = hardening::realbitmap();
  if (block.empty()) GTEST_SKIP() << "no real stacks here";
  converterprefixes(hardening::woba2rbit, block, imagestart(block) + 1);
}

TEST(Prefixes, RealBitmapThroughWoba2pbm) {
  const std::string block = hardening::realbitmap();
  if (block.empty()) GTEST_SKIP() << "no real stacks here";
  converterprefixes(hardening::woba2pbm, block, imagestart(block) + 1);
}

// A stack that ends in the bitmap, cut at every length through it.
std::string endingin(const std::string& bitmap) {
  std::string stack = hardening::generatedstack();
  const auto blocks = hcfix::blocksof(stack);
  stack.insert(blocks.back().offset, bitmap);  // before its TAIL
  hcfix::put32(stack, 0x14, std::uint32_t(stack.size()));
  hcfix::fixstakchecksum(stack);
  return stack;
}

TEST(Prefixes, GeneratedBitmapThroughBlocksplit) {
  blocksplitprefixes(endingin(hardening::generatedbitmap()));
}

TEST(Prefixes, RealBitmapThroughBlocksplit) {
  const std::string block = hardening::realbitmap();
  if (block.empty()) GTEST_SKIP() << "no real stacks here";
  blocksplitprefixes(endingin(block));
}

TEST(Prefixes, GeneratedStackThroughBlocksplit) {
  blocksplitprefixes(hardening::generatedstack());
}

TEST(Prefixes, LengthsTakeEveryBoundaryAndItsNeighbours) {
  const std::vector<std::size_t> lengths = cutlengths(1000, {0, 300, 999});
  std::vector<std::size_t> want;
  for (std::size_t n = 0; n <= 128; ++n) want.push_back(n);
  for (std::size_t n = 225; n < 1000; n += 97) want.push_back(n);
  want.insert(want.end(), {299, 300, 301, 998, 999, 1000});
  std::sort(want.begin(), want.end());
  EXPECT_EQ(lengths, want);
  EXPECT_EQ(cutlengths(5, {5, 9}), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

}  // namespace prefixtest
