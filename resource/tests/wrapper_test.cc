// The wrapper readers: every wrapped form of the real stacks opens to the
// same forks; damage is reported with what was saved; bare stacks are never
// taken for a wrapper; archives and disk images are refused by name.
#include "resource/wrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/wrapwriters.h"
#include "testing/testhelp.h"

namespace {

using resource::unwrap;
using resource::wrapper;

base::bytes view(const std::string& s) { return base::bytes(s); }

// Looks for `what` anywhere in any problem's sentence, so neither the order of the problems nor
// further ones beside it matter.
bool mentions(const std::vector<base::problem>& problems, const std::string& what) {
  for (const base::problem& p : problems)
    if (p.sentence.find(what) != std::string::npos) return true;
  return false;
}

// Stacks with their resource fork beside them.
struct forkpair {
  std::string name, data, rsrc;
};
std::vector<forkpair> realpairs() {
  std::vector<forkpair> out;
  for (const std::string& stak : hctest::realstacks()) {
    // The last five characters are taken to be ".stak": "dir/A.stak" becomes "dir/A.rsrc".
    std::string rsrc = stak.substr(0, stak.size() - 5) + ".rsrc";
    // Stacks without a fork file are passed over, so the list can be empty even where real stacks
    // exist; the caller then skips its test.
    if (!hctest::exists(rsrc)) continue;
    std::string name = stak.substr(stak.rfind('/') + 1);
    out.push_back({name.substr(0, name.size() - 5), hctest::readall(stak), hctest::readall(rsrc)});
  }
  return out;
}

TEST(Wrapper, RealStacksAreBare) {
  auto stacks = hctest::realstacks();
  if (stacks.empty()) GTEST_SKIP() << "real stacks not found";
  for (const std::string& path : stacks) {
    SCOPED_TRACE(path);
    std::string bytes = hctest::readall(path);
    resource::unwrapped u = unwrap(view(bytes));
    EXPECT_EQ(u.kind, wrapper::bare);
    EXPECT_TRUE(u.refused.empty());
    EXPECT_TRUE(u.problems.empty());
    // A bare file comes back whole as the data fork, which the bounds in
    // BrokenInputsGiveACleanResult also rely on.
    EXPECT_EQ(u.data, bytes);
    EXPECT_FALSE(u.hasrsrc);
  }
}

TEST(Wrapper, EveryFormOfTheRealStacksGivesTheSameForks) {
  auto pairs = realpairs();
  if (pairs.empty()) GTEST_SKIP() << "real resource forks not found";
  struct form {
    const char* name;
    wrapper kind;
    std::string (*make)(const forkpair&);
    // False for AppleDouble, which is made from the resource fork alone, so there is no data or
    // name to compare.
    bool hasdata;
  };
  const form forms[] = {
      {"MacBinary I", wrapper::macbinary1,
       [](const forkpair& p) { return wrapfix::macbinary(p.name, p.data, p.rsrc, 1); }, true},
      {"MacBinary II", wrapper::macbinary2,
       [](const forkpair& p) { return wrapfix::macbinary(p.name, p.data, p.rsrc, 2); }, true},
      {"MacBinary III", wrapper::macbinary3,
       [](const forkpair& p) { return wrapfix::macbinary(p.name, p.data, p.rsrc, 3); }, true},
      {"AppleSingle", wrapper::applesingle,
       [](const forkpair& p) { return wrapfix::applesingle(p.name, p.data, p.rsrc); }, true},
      {"AppleDouble", wrapper::appledouble,
       [](const forkpair& p) { return wrapfix::appledouble(p.rsrc); }, false},
      {"BinHex", wrapper::binhex,
       [](const forkpair& p) { return wrapfix::binhex(p.name, p.data, p.rsrc); }, true},
  };
  for (const forkpair& p : pairs) {
    for (const form& f : forms) {
      SCOPED_TRACE(p.name + " as " + f.name);
      std::string file = f.make(p);
      resource::unwrapped u = unwrap(view(file));
      EXPECT_EQ(u.kind, f.kind);
      // The streamed part is evaluated only when the expectation fails, and then there is a first
      // problem to name.
      EXPECT_TRUE(u.problems.empty()) << u.problems.front().sentence;
      EXPECT_TRUE(u.hasrsrc);
      // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole forks.
      EXPECT_TRUE(u.rsrc == p.rsrc);
      if (f.hasdata) {
        EXPECT_TRUE(u.data == p.data);
        EXPECT_EQ(u.name, p.name);
      }
    }
  }
}

// As 7 and 251 share no factor, the bytes go through all values from 0 to 250 before repeating:
// seed 3 gives 3, 10, 17 and so on. Neighbours always differ, so there are no runs, and 251 bytes
// or more include BinHex's marker 0x90.
std::string sample(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + seed) % 251);
  return s;
}

// A run's count is a single byte, so 300 equal bytes need more than one run, and a literal 0x90
// must be escaped. The data has five markers in a row and one as its very last byte.
TEST(Wrapper, BinHexRunLengthsAndTheMarkerByte) {
  // Long runs, runs of exactly 255 and 256, and 0x90 alone and in a run.
  std::string data = std::string(300, 'A') + std::string(255, '\0') + "\x90" +
                     std::string(4, '\x90') + "xy" + std::string(256, 'z') + "\x90";
  std::string rsrc = sample(1000, 3);
  resource::unwrapped u = unwrap(view(wrapfix::binhex("runs", data, rsrc)));
  EXPECT_TRUE(u.problems.empty());
  EXPECT_EQ(u.data, data);
  EXPECT_EQ(u.rsrc, rsrc);
}

// Run-length coding can make 95 bytes of one character: forks declared
// beyond binhexratio times the file are refused on the header, before
// anything is decoded or allocated for them.
TEST(Wrapper, BinHexBeyondItsRatioIsRefusedOnItsHeader) {
  const std::string zeros(4u << 20, '\0');
  const std::string bomb = wrapfix::binhex("bomb", zeros, "");
  // Makes sure the sample really is over the limit; if the coded file were larger, the refusal
  // below would not be due.
  ASSERT_LT(bomb.size() * resource::binhexratio + resource::binhexslack, zeros.size());
  resource::unwrapped u = unwrap(view(bomb));
  EXPECT_EQ(u.kind, wrapper::binhex);
  EXPECT_TRUE(u.data.empty());
  // An empty string could still hold a large reservation; the capacity shows that none was made
  // for the 4194304 declared bytes.
  EXPECT_TRUE(u.data.capacity() < 65536);
  ASSERT_EQ(u.problems.size(), 1u);
  EXPECT_EQ(u.problems[0].kind, base::problemkind::toolarge);
  // The 8 is spelled out here while the check above uses binhexratio, so a change to the ratio
  // must look at this text too.
  EXPECT_EQ(u.problems[0].sentence, "its header declares forks of " +
                                        std::to_string(zeros.size()) +
                                        " bytes, more than 8 times the file's " +
                                        std::to_string(bomb.size()) + "; not decoded");
  // Runs within the ratio decode as ever: 8 to 1 and a little, from runs
  // of 10 between other bytes.
  std::string some;
  // Each turn adds 11 bytes, which run-length coding brings to 4 and the six-bit text to a little
  // over 5 characters, so the whole is about 2 to 1, well within the limit.
  for (int k = 0; some.size() < 400000; ++k) some += std::string(10, char(k % 7)) + "x";
  const std::string hqx = wrapfix::binhex("fine", some, "");
  ASSERT_GT(some.size(), hqx.size() * 2);
  u = unwrap(view(hqx));
  EXPECT_TRUE(u.problems.empty());
  EXPECT_TRUE(u.data == some);
}

TEST(Wrapper, DamageIsReportedWithWhatWasSaved) {
  std::string data = sample(1000, 1), rsrc = sample(700, 2);
  struct damage {
    const char* name;
    std::string file;
    const char* problem;  // mentioned in the problems
    bool datagood;        // data fork saved whole
    std::size_t rsrchave; // resource fork bytes saved
  };
  std::string mb = wrapfix::macbinary("s", data, rsrc, 2);
  std::string longrsrc = mb;  // resource length raised, CRC mended to match
  // The resource length is four big-endian bytes from offset 87. Setting the third turns 700,
  // 0x02BC, into 0x10BC, 4284, more than the file holds.
  longrsrc[87 + 2] = 0x10;
  std::string crc;
  // The CRC covers the first 124 header bytes and is stored right after them. Left stale, it would
  // make the file read as bare, as NotMacBinaryUnlessTheHeaderHolds shows, and the length would
  // never be tried.
  base::put16(crc, resource::crc16(base::bytes(longrsrc.data(), 124)));
  longrsrc.replace(124, 2, crc);
  // The resource fork comes last in this file, so dropping 100 bytes leaves 600 of its 700.
  std::string as = wrapfix::applesingle("s", data, rsrc);
  std::string hqx = wrapfix::binhex("s", data, rsrc);
  std::string hqxflip = hqx;
  // Both letters belong to the BinHex alphabet, so the text still decodes and the CRC has to catch
  // the change.
  hqxflip[hqx.size() / 2] = hqxflip[hqx.size() / 2] == 'A' ? 'B' : 'A';
  // MacBinary pads forks to 128 bytes: 1000 data bytes fill 1024, so the resource fork starts at
  // 128 + 1024, and 300 bytes more leave 300 of 700. A false `datagood` or a zero `rsrchave` means
  // that fork is not checked, not that nothing was saved.
  const damage cases[] = {
      {"MacBinary resource fork cut", mb.substr(0, 128 + 1024 + 300), "resource fork cut short: 300 of 700", true, 300},
      {"MacBinary resource length too large", longrsrc, "resource fork cut short", true, 700},
      {"MacBinary data fork cut", mb.substr(0, 128 + 500), "data fork cut short: 500 of 1000", false, 0},
      {"AppleSingle cut in the resource fork", as.substr(0, as.size() - 100), "resource fork cut short: 600 of 700", true, 600},
      {"AppleSingle entries cut", as.substr(0, 40), "entry list cut short", false, 0},
      {"BinHex character changed", hqxflip, "CRC does not match", false, 0},
      {"BinHex cut", hqx.substr(0, hqx.size() * 3 / 4), "cut short", true, 0},
  };
  for (const damage& c : cases) {
    SCOPED_TRACE(c.name);
    resource::unwrapped u = unwrap(view(c.file));
    EXPECT_NE(u.kind, wrapper::bare);
    EXPECT_TRUE(mentions(u.problems, c.problem))
        << (u.problems.empty() ? "" : u.problems[0].sentence);
    if (c.datagood) {
      EXPECT_EQ(u.data, data);
    }
    if (c.rsrchave) {
      // Padding after a fork may come along with a length that is too large.
      ASSERT_GE(u.rsrc.size(), c.rsrchave);
      EXPECT_EQ(u.rsrc.substr(0, c.rsrchave), rsrc.substr(0, c.rsrchave));
    }
  }
}

TEST(Wrapper, NotMacBinaryUnlessTheHeaderHolds) {
  std::string data = sample(300, 5), rsrc = sample(200, 6);
  std::string badcrc = wrapfix::macbinary("s", data, rsrc, 2);
  badcrc[124] ^= 1;
  std::string longname = wrapfix::macbinary("s", data, rsrc, 1);
  // Byte 1 is the length of the name, which may be 63 at most. Version 1 has no CRC, so the length
  // alone must give the header away.
  longname[1] = 64;
  std::string toolong = wrapfix::macbinary("s", data, rsrc, 1);
  // This is the top byte of the data length, so 300 becomes 16777516. In a version 2 header with a
  // good CRC, a fork past the end is reported as cut instead, as in
  // DamageIsReportedWithWhatWasSaved.
  toolong[83] = 0x01;  // data fork longer than the file
  const struct {
    const char* name;
    std::string file;
  } cases[] = {{"CRC wrong, later fields set", badcrc},
               {"name of 64 bytes", longname},
               {"data fork past the end", toolong}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(unwrap(view(c.file)).kind, wrapper::bare);
  }
}

TEST(Wrapper, ArchivesAndDiskImagesAreRefusedByName) {
  std::string hfs(2048, '\0');
  // An HFS volume has its signature 1024 bytes in, after the boot blocks.
  hfs.replace(1024, 2, "BD");
  std::string hfsplus(2048, '\0');
  hfsplus.replace(1024, 2, "H+");
  std::string dc42(84 + 2048, '\0');
  // Disk Copy 4.2 puts an 84-byte header before the image, which moves the signature to 1108.
  dc42.replace(84 + 1024, 2, "BD");
  // The length 14 keeps the zero bytes inside the literal, which would otherwise end after "SIT!".
  const std::string sit = std::string("SIT!\0\0\0\0\0\0rLau", 14) + std::string(20, '\0');
  std::string cpt = std::string("\x01\x01\x00\x00\x00\x00\x00\x10", 8) + std::string(16, 'x');
  const struct {
    const char* name;
    std::string file;
    const char* says;
  } cases[] = {
      {"StuffIt 1.5", sit, "StuffIt archive"},
      {"StuffIt 5", "StuffIt (c)1997-2002 Aladdin Systems" + std::string(60, '\0'), "unar"},
      {"StuffIt X", "StuffIt!" + std::string(60, '\0'), "StuffIt X archive"},
      {"Compact Pro", cpt, "Compact Pro archive"},
      {"HFS image", hfs, "hcopy -m"},
      {"Disk Copy 4.2 image", dc42, "HFS disk image"},
      {"HFS Plus image", hfsplus, "HFS Plus disk image: not opened here; mount it"},
      {"MacBinary StuffIt", wrapfix::macbinary("a.sit", sit, "", 2), "MacBinary II holding a StuffIt archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    resource::unwrapped u = unwrap(view(c.file));
    EXPECT_NE(u.refused.find(c.says), std::string::npos) << u.refused;
    // Nothing is handed on as a stack, not even from the MacBinary case, whose wrapper opens well
    // and whose data fork is the archive.
    EXPECT_TRUE(u.data.empty());
  }
}

TEST(Wrapper, ARawForkOnItsOwn) {
  std::string fork = wrapfix::fork({{"ICON", 128, "x", std::string(128, '\x55')}});
  resource::unwrapped u = unwrap(view(fork));
  EXPECT_EQ(u.kind, wrapper::rawfork);
  // The file is itself the fork, so all of it comes back as `rsrc`.
  EXPECT_EQ(u.rsrc, fork);
  EXPECT_FALSE(u.hasdata);
}

// Every prefix of every form, and every byte of a small one set to 0 and
// 0xFF: a clean result every time, never a fault.
TEST(Wrapper, BrokenInputsGiveACleanResult) {
  std::string data = sample(200, 1), rsrc = wrapfix::fork({{"snd ", 1, "", sample(90, 4)}});
  std::vector<std::string> files = {wrapfix::macbinary("n", data, rsrc, 2),
                                    wrapfix::applesingle("n", data, rsrc),
                                    wrapfix::binhex("n", data, rsrc)};
  for (const std::string& f : files) {
    // Runs from the empty input up to and including the whole file.
    for (std::size_t n = 0; n <= f.size(); ++n) {
      resource::unwrapped u = unwrap(base::bytes(f.data(), n));
      // A prefix not yet recognised counts as bare and comes back whole, so this also requires
      // each form to be known before its prefix passes 200 bytes.
      ASSERT_LE(u.data.size(), data.size());
      ASSERT_LE(u.rsrc.size(), std::max(rsrc.size(), n));
    }
    for (std::size_t i = 0; i < f.size(); ++i) {
      for (char v : {'\0', '\xFF'}) {
        // A fresh copy each time, so that only one byte is ever wrong.
        std::string g = f;
        g[i] = v;
        resource::unwrapped u = unwrap(view(g));
        // A spoiled signature can turn the file into a bare one, whose data is then all of it;
        // hence the larger of the two sizes.
        ASSERT_LE(u.data.size(), std::max(data.size(), g.size()));
      }
    }
  }
}

}  // namespace
