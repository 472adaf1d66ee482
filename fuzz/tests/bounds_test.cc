// Resource bounds: inputs that claim far more than they hold must cost no
// more memory than what they hold (plus what a sound picture really needs),
// measured as the child's peak resident memory.
//
// Bounds, in MiB: the largest card a bitmap block may claim (8192 x 8192)
// needs its two 8 MiB planes and, for woba2rbit, the record staged for its
// one write: 2 x 8 MiB + 32 MiB slack. Everything else: below 64 MiB. The
// sanitizer build maps shadow memory and keeps freed blocks in quarantine:
// there each bound gets another 32 MiB, still far below the gigabytes
// claimed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/tests/hardening.h"
#include "woba/woba.h"

namespace {

using hardening::expectclean;
using hctest::childresult;
using hctest::childspec;
using hctest::linecount;

constexpr long mib = 1024;  // ru_maxrss counts KiB
#ifdef HC_SANITIZED
constexpr long bound(long m) { return (m + 32) * mib; }
#else
constexpr long bound(long m) { return m * mib; }
#endif
constexpr long smallbound = bound(64);
constexpr long largestcardbound = bound(2 * 8 + 32);

// A bitmap block of just its 64-byte header: a card of width x height, no
// mask data, no image data, mask rectangle all 0.
std::string headeronly(int width, int height) {
  std::string b;
  hcfix::put32(b, 0, 64);
  b.replace(4, 4, "BMAP");
  hcfix::put32(b, 8, 1);
  hcfix::put16(b, 28, static_cast<std::uint16_t>(height));
  hcfix::put16(b, 30, static_cast<std::uint16_t>(width));
  hcfix::put32(b, 60, 0);
  return b;
}

childresult runwith(const std::string& program, const std::vector<std::string>& args,
                    const std::string& cwd, const std::string* pipeinput = nullptr) {
  childspec plan;
  plan.program = program;
  plan.args = args;
  plan.cwd = cwd;
  if (pipeinput) {
    plan.pipeinput = true;
    plan.input = *pipeinput;
  }
  childresult r = hctest::runchild(plan);
  std::printf("  %s: peak %ld KiB\n", hardening::basename(program).c_str(), r.maxrsskib);
  return r;
}

TEST(Bounds, LargestCardDecodes) {
  ASSERT_EQ(woba_maxside, 8192);
  const std::string block = headeronly(woba_maxside, woba_maxside);
  ASSERT_EQ(block.size(), 64u);
  const std::size_t plane = std::size_t(woba_maxside / 8) * woba_maxside;
  struct {
    const char* name;
    std::string program;
    std::vector<std::string> outputs;
    std::size_t size;  // of each output
  } cases[] = {
      {"woba2rbit", hardening::woba2rbit, {"in.rbit"}, 32 + 2 * plane},
      {"woba2pbm", hardening::woba2pbm, {"in.pbm", "in_mask.pbm"},
       std::string("P4\n8192 8192\n").size() + plane},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir d;
    hctest::writeall(d.file("in"), block);
    childresult r = runwith(c.program, {"in"}, d.path());
    expectclean(r, c.name);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& o : c.outputs) {
      struct stat st;
      ASSERT_EQ(::stat(d.file(o).c_str(), &st), 0) << o;
      EXPECT_EQ(std::size_t(st.st_size), c.size) << o;
    }
    EXPECT_LT(r.maxrsskib, largestcardbound);
  }
}

TEST(Bounds, CardOverTheCapIsRefused) {
  struct {
    const char* name;
    int width, height;
  } cards[] = {
      {"one column over", woba_maxside + 1, woba_maxside},
      {"one row over", woba_maxside, woba_maxside + 1},
      {"largest a block can say", 65535, 65535},
  };
  for (const auto& c : cards) {
    for (const std::string& program : {hardening::woba2rbit, hardening::woba2pbm}) {
      const std::string name = hardening::basename(program);
      SCOPED_TRACE(name + ": " + c.name);
      hctest::tempdir d;
      hctest::writeall(d.file("in"), headeronly(c.width, c.height));
      childresult r = runwith(program, {"in"}, d.path());
      expectclean(r, name);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(linecount(r.err), 1) << r.err;
      EXPECT_EQ(hctest::listdir(d.path()), std::vector<std::string>{"in"});
      EXPECT_LT(r.maxrsskib, smallbound);
    }
  }
}

// 20 bytes whose first block says it has 2 GiB - 1: it is cut short, written
// with the 20 bytes there are, from a file as from a pipe; and a block that
// is no STAK is no stack.
TEST(Bounds, StackClaimingTwoGigabytes) {
  std::string stack;
  hcfix::put32(stack, 0, 0x7FFFFFFF);
  stack.replace(4, 4, "BMAP");
  hcfix::put32(stack, 8, 1);
  hcfix::put32(stack, 16, 0x12345678);
  ASSERT_EQ(stack.size(), 20u);
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "from a pipe" : "from a file");
    hctest::tempdir d;
    hctest::writeall(d.file("stack"), stack);
    const std::string out = d.file("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
    childresult r = pipe ? runwith(hardening::blocksplit, {"/dev/stdin"}, out, &stack)
                         : runwith(hardening::blocksplit, {d.file("stack")}, out);
    expectclean(r, "blocksplit");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(linecount(r.err), 2) << r.err;
    EXPECT_NE(r.err.find(": cut short: 2147483647 bytes declared, 20 present\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(": not a stack: the first block is \"BMAP\", not STAK\n"), std::string::npos) << r.err;
    EXPECT_EQ(hctest::listdir(out), std::vector<std::string>{"BMAP #1"});
    EXPECT_EQ(hctest::readall(out + "/BMAP #1"), stack);
    EXPECT_LT(r.maxrsskib, smallbound);
  }
}

// A raw bitmap header whose planes claim 2 GiB - 1 bytes each (its geometry
// needs a quarter of that): refused, from a file as from a pipe.
TEST(Bounds, RawBitmapClaimingTwoGigabytes) {
  std::string rec;
  const std::uint32_t fields[8] = {0x12AAB175, 0, 65536, 32767, 1, 1, 0x7FFFFFFF, 0x7FFFFFFF};
  for (int i = 0; i < 8; ++i) hcfix::put32(rec, std::size_t(4 * i), fields[i]);
  rec += std::string(64, '\x55');
  for (bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "from a pipe" : "from a file");
    hctest::tempdir d;
    hctest::writeall(d.file("in.rbit"), rec);
    childresult r = pipe ? runwith(hardening::rbitprobe, {"/dev/stdin"}, d.path(), &rec)
                         : runwith(hardening::rbitprobe, {"in.rbit"}, d.path());
    expectclean(r, "rbitprobe");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_LT(r.maxrsskib, smallbound);
  }
}

}  // namespace
