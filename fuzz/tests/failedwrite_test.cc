// Writes that fail at the start and part way: a file-size limit (SIGXFSZ
// ignored, so write(2) fails with EFBIG), a full device, a directory that is
// not writable, a directory in the way. Each must leave no partial file and
// no damaged existing file, and end with exit status 1.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/tests/hardening.h"

namespace failedwritetest {

using hardening::expectclean;
using hctest::childresult;
using hctest::childspec;
using hctest::linecount;

const std::string oldbytes = "an older output that must survive\n";

struct converter {
  const char* name;
  std::string program;
  std::vector<std::string> outputs;  // for the input "in"
};

std::vector<converter> converters() {
  return {{"woba2rbit", hardening::woba2rbit, {"in.rbit"}},
          {"woba2pbm", hardening::woba2pbm, {"in.pbm", "in_mask.pbm"}}};
}

childresult runin(const std::string& program, const std::vector<std::string>& args,
                  const std::string& cwd, long long fsizelimit = -1, bool asnobody = false) {
  childspec plan;
  plan.program = program;
  plan.args = args;
  plan.cwd = cwd;
  plan.fsizelimit = fsizelimit;
  plan.asnobody = asnobody;
  return hctest::runchild(plan);
}

// What a converter writes for the generated bitmap when nothing goes wrong.
std::vector<std::string> goodoutputs(const converter& c) {
  hctest::tempdir d;
  hctest::writeall(d.file("in"), hardening::generatedbitmap());
  childresult r = runin(c.program, {"in"}, d.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out;
  for (const std::string& o : c.outputs) out.push_back(hctest::readall(d.file(o)));
  return out;
}

TEST(FailedWrites, ConvertersUnderFileSizeLimit) {
  for (const converter& c : converters()) {
    const std::vector<std::string> good = goodoutputs(c);
    const long long record = static_cast<long long>(good[0].size());
    struct {
      const char* name;
      bool existing;        // outputs there before, holding oldbytes
      long long limit;      // beyond what is there already
    } cases[] = {
        {"fails at the first byte", false, 0},
        {"fails part way", false, record / 2},
        {"fails part way, appending to a file", true, record / 2},
        {"fails at the first appended byte", true, 0},
    };
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(c.name) + ": " + k.name);
      hctest::tempdir d;
      hctest::writeall(d.file("in"), hardening::generatedbitmap());
      if (k.existing)
        for (const std::string& o : c.outputs) hctest::writeall(d.file(o), oldbytes);
      long long base = k.existing ? static_cast<long long>(oldbytes.size()) : 0;
      childresult r = runin(c.program, {"in"}, d.path(), base + k.limit);
      expectclean(r, c.name);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(linecount(r.err), static_cast<int>(c.outputs.size())) << r.err;
      for (const std::string& o : c.outputs) {
        EXPECT_NE(r.err.find(o), std::string::npos) << r.err;
        if (k.existing) {
          EXPECT_EQ(hctest::readall(d.file(o)), oldbytes) << o;
        } else {
          EXPECT_FALSE(hctest::exists(d.file(o))) << o;
        }
      }
      EXPECT_EQ(hctest::listdir(d.path()).size(), 1 + (k.existing ? c.outputs.size() : 0));
    }
  }
}

// The bitmap output is /dev/full, through a symbolic link in the scratch
// directory (so that a fault harms the link, not the machine's /dev/full,
// and woba2pbm's mask image lands there too): that write fails and says so;
// woba2pbm still writes the mask image whole.
TEST(FailedWrites, ConvertersOnFullDevice) {
  if (!hctest::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const converter& c : converters()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> good = goodoutputs(c);
    hctest::tempdir d;
    hctest::writeall(d.file("in"), hardening::generatedbitmap());
    const std::string out = c.outputs.size() == 2 ? "full.pbm" : "full";
    ASSERT_EQ(::symlink("/dev/full", d.file(out).c_str()), 0);
    childresult r = runin(c.program, {"in", out}, d.path());
    expectclean(r, c.name);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(linecount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
    if (c.outputs.size() == 2) {
      EXPECT_EQ(hctest::readall(d.file("full_mask.pbm")), good[1]);
    }
  }
}

TEST(FailedWrites, ConvertersWithDirectoryInTheWay) {
  for (const converter& c : converters()) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> good = goodoutputs(c);
    hctest::tempdir d;
    hctest::writeall(d.file("in"), hardening::generatedbitmap());
    const std::string dir = d.file(c.outputs[0]);
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    childresult r = runin(c.program, {"in"}, d.path());
    expectclean(r, c.name);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(linecount(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.outputs[0]), std::string::npos) << r.err;
    EXPECT_TRUE(hctest::listdir(dir).empty());
    if (c.outputs.size() == 2) {
      EXPECT_EQ(hctest::readall(d.file(c.outputs[1])), good[1]);
    }
  }
}

// Permissions apply to root only through another user: run as nobody.
class AsNobody : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() == 0 && !hctest::candropprivileges({hardening::blocksplit, hardening::woba2rbit,
                                                         hardening::woba2pbm}))
      GTEST_SKIP() << "root, and cannot run the programs as another user";
    asnobody_ = ::geteuid() == 0;
    ::chmod(d_.path().c_str(), 0755);
  }
  bool asnobody_ = false;
  hctest::tempdir d_;
};

TEST_F(AsNobody, ConvertersIntoUnwritableDirectory) {
  hctest::writeall(d_.file("in"), hardening::generatedbitmap());
  ::chmod(d_.file("in").c_str(), 0644);
  const std::string ro = d_.file("ro");
  ASSERT_EQ(::mkdir(ro.c_str(), 0555), 0);
  ::chmod(ro.c_str(), 0555);
  for (const converter& c : converters()) {
    SCOPED_TRACE(c.name);
    const std::string out = ro + "/" + c.outputs[0];
    childresult r = runin(c.program, {d_.file("in"), out}, d_.path(), -1, asnobody_);
    expectclean(r, c.name);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(linecount(r.err), static_cast<int>(c.outputs.size())) << r.err;
    EXPECT_NE(r.err.find(out), std::string::npos) << r.err;
    EXPECT_TRUE(hctest::listdir(ro).empty());
  }
}

std::string blockname(const hcfix::blockplace& b) { return b.type + " #" + std::to_string(b.id); }

// blocksplit, extracting every block of the generated stack into `out`.
struct splitrun {
  std::string stack = hardening::generatedstack();
  std::vector<hcfix::blockplace> blocks = hcfix::blocksof(stack);
  std::string bytesof(const hcfix::blockplace& b) const {
    return stack.substr(b.offset, b.size);
  }
};

TEST(FailedWrites, BlocksplitUnderFileSizeLimit) {
  const splitrun s;
  const hcfix::blockplace& stak = s.blocks[0];
  ASSERT_EQ(stak.type, "STAK");
  struct {
    const char* name;
    long long limit;
    bool existing;  // an older file at the STAK block's name
  } cases[] = {
      {"every block fails at its first byte", 0, false},
      {"larger blocks fail part way", 300, false},
      {"an existing file survives a failed replacement", 300, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    hctest::tempdir d;
    hctest::writeall(d.file("stack"), s.stack);
    const std::string out = d.file("out");
    ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
    if (k.existing) hctest::writeall(out + "/" + blockname(stak), oldbytes);
    childresult r = runin(hardening::blocksplit, {d.file("stack")}, out, k.limit);
    expectclean(r, "blocksplit");
    EXPECT_EQ(r.status, 1);
    std::map<std::string, std::string> want;
    int failed = 0;
    for (const hcfix::blockplace& b : s.blocks) {
      if (b.size <= k.limit) {
        want[blockname(b)] = s.bytesof(b);
      } else if (++failed == 1) {
        // The first failure in full; the others counted in one line.
        EXPECT_EQ(r.err.find("blocksplit: " + blockname(b) + ": "), 0u) << r.err;
      }
    }
    if (k.existing) want[blockname(stak)] = oldbytes;
    ASSERT_GT(failed, 1);
    EXPECT_EQ(linecount(r.err), 2) << r.err;
    const std::string more = std::to_string(failed - 1) + " more block file" +
                             (failed == 2 ? "" : "s") + " could not be written\n";
    EXPECT_NE(r.err.find(": " + more),
              std::string::npos)
        << r.err;
    std::map<std::string, std::string> got;
    for (const std::string& f : hctest::listdir(out)) got[f] = hctest::readall(out + "/" + f);
    EXPECT_EQ(got, want);
  }
}

// A directory bearing a block's name keeps that block from being written and
// is left alone; a symbolic link bearing one (here to /dev/full) is replaced
// by the block file, never written through. Every other block is written.
TEST(FailedWrites, BlocksplitWithDirectoryInTheWay) {
  const splitrun s;
  hctest::tempdir d;
  hctest::writeall(d.file("stack"), s.stack);
  const std::string out = d.file("out");
  ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
  const std::string dirname = "BMAP #1", linkname = "BMAP #2";
  ASSERT_EQ(::mkdir((out + "/" + dirname).c_str(), 0777), 0);
  ASSERT_EQ(::symlink("/dev/full", (out + "/" + linkname).c_str()), 0);
  childresult r = runin(hardening::blocksplit, {d.file("stack")}, out);
  expectclean(r, "blocksplit");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(linecount(r.err), 1) << r.err;
  EXPECT_NE(r.err.find(dirname), std::string::npos) << r.err;
  EXPECT_TRUE(hctest::listdir(out + "/" + dirname).empty());
  struct stat st;
  ASSERT_EQ(::lstat((out + "/" + linkname).c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  for (const hcfix::blockplace& b : s.blocks) {
    if (blockname(b) != dirname) {
      EXPECT_EQ(hctest::readall(out + "/" + blockname(b)), s.bytesof(b));
    }
  }
  EXPECT_EQ(hctest::listdir(out).size(), s.blocks.size());
}

TEST_F(AsNobody, BlocksplitIntoUnwritableDirectory) {
  const splitrun s;
  hctest::writeall(d_.file("stack"), s.stack);
  ::chmod(d_.file("stack").c_str(), 0644);
  const std::string ro = d_.file("ro");
  ASSERT_EQ(::mkdir(ro.c_str(), 0555), 0);
  ::chmod(ro.c_str(), 0555);
  childresult r = runin(hardening::blocksplit, {d_.file("stack")}, ro, -1, asnobody_);
  expectclean(r, "blocksplit");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(linecount(r.err), 2) << r.err;
  EXPECT_NE(r.err.find("Permission denied\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": " + std::to_string(s.blocks.size() - 1) + " more block files"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(hctest::listdir(ro).empty());
}

}  // namespace failedwritetest
