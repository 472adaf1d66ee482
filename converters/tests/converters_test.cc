// woba2rbit and woba2pbm as a user runs them: arguments, output names,
// append mode, and what every kind of failure leaves behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "converters/tests/outputs.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"
#include "woba/woba.h"

namespace {

const std::string rbitprog = WOBA2RBIT_PATH;
const std::string pbmprog = WOBA2PBM_PATH;
const std::string pngprog = WOBA2PNG_PATH;
const std::string stackprog = STACK2PNG_PATH;

struct program {
  const char* name;
  const std::string& path;
};
const program programs[] = {{"woba2rbit", rbitprog}, {"woba2pbm", pbmprog}};

// Every name under dir, subdirectories' contents as "sub/name".
std::vector<std::string> tree(const std::string& dir, const std::string& prefix = "") {
  std::vector<std::string> names;
  for (const auto& n : hctest::listdir(dir + "/" + prefix)) {
    std::string rel = prefix.empty() ? n : prefix + "/" + n;
    names.push_back(rel);
    struct stat st;
    if (::lstat((dir + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      for (const auto& sub : tree(dir, rel)) names.push_back(sub);
    }
  }
  return names;
}

int lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

// What the library decodes from `block`, written by the picture's own writers
// into files in `dir`: the bytes a converter must write for it.
struct expected {
  std::string rbit, pbm, mask;
};
expected writtenbylibrary(const std::string& block, const hctest::tempdir& dir) {
  picture pict;
  woba_decode(pict, block.data(), block.size());
  std::string r = dir.file("want.rbit"), b = dir.file("want.pbm"), m = dir.file("want_mask.pbm");
  EXPECT_TRUE(pict.writefile(r.c_str()));
  EXPECT_TRUE(pict.writebitmaptopbm(b.c_str()));
  EXPECT_TRUE(pict.writemasktopbm(m.c_str()));
  expected e{hctest::readall(r), hctest::readall(b), hctest::readall(m)};
  ::unlink(r.c_str());
  ::unlink(b.c_str());
  ::unlink(m.c_str());
  return e;
}

TEST(converters, noargument) {
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    hctest::tempdir dir;
    hctest::runresult r = hctest::run(p.path, {}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "Not enough parameters.\n");
    EXPECT_EQ(r.err.rfind(std::string(p.name) + ": usage: " + p.name + " blockfile", 0), 0u)
        << r.err;
    EXPECT_EQ(lines(r.err), 1);
    EXPECT_TRUE(hctest::listdir(dir.path()).empty());
  }
}

TEST(converters, writesthedecodedplanes) {
  hcfix::bmapinput in = convtest::sampleinput();
  std::string block = hcfix::buildbmap(in);
  hcfix::bitimage bitmap = hcfix::expectedbitmap(in), mask = hcfix::expectedmask(in);
  hctest::tempdir dir;
  hctest::writeall(dir.file("BMAP #1234"), block);
  for (const auto& p : programs) {
    hctest::runresult r = hctest::run(p.path, {"BMAP #1234"}, dir.path());
    EXPECT_EQ(r.status, 0) << p.name << ": " << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
  convtest::planes got;
  ASSERT_TRUE(convtest::readrbit(dir.file("BMAP #1234.rbit"), got));
  EXPECT_EQ(got.width, 100);
  EXPECT_EQ(got.height, 40);
  EXPECT_TRUE(got.bitmap == bitmap);
  EXPECT_TRUE(got.mask == mask);
  auto bitmaps = convtest::readpbms(hctest::readall(dir.file("BMAP #1234.pbm")));
  auto masks = convtest::readpbms(hctest::readall(dir.file("BMAP #1234_mask.pbm")));
  ASSERT_EQ(bitmaps.size(), 1u);
  ASSERT_EQ(masks.size(), 1u);
  EXPECT_TRUE(bitmaps[0].pixels == bitmap);
  EXPECT_TRUE(masks[0].pixels == mask);
}

// Each case: the input file's name (created in a fresh directory, with its
// folder), the arguments, and every name that must be there afterwards.
struct namecase {
  const char* name;
  std::string input;
  std::vector<std::string> args;
  std::vector<std::string> after;
};

void checknames(const program& p, const std::vector<namecase>& cases) {
  std::string block = convtest::sampleblock();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(p.name) + ": " + c.name);
    hctest::tempdir dir;
    std::size_t slash = c.input.rfind('/');
    if (slash != std::string::npos) {
      ASSERT_EQ(::mkdir(dir.file(c.input.substr(0, slash)).c_str(), 0755), 0);
    }
    hctest::writeall(dir.file(c.input), block);
    hctest::runresult r = hctest::run(p.path, c.args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> want = c.after;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(tree(dir.path()), want);
  }
}

TEST(converters, rbitoutputnames) {
  std::vector<namecase> cases = {
      {"block file", "BMAP #1234", {"BMAP #1234"}, {"BMAP #1234", "BMAP #1234.rbit"}},
      {"woba ending", "card.woba", {"card.woba"}, {"card.woba", "card.rbit"}},
      {"in a folder",
       "dir/card.woba",
       {"dir/card.woba"},
       {"dir", "dir/card.woba", "dir/card.rbit"}},
      {"upper case", "card.WOBA", {"card.WOBA"}, {"card.WOBA", "card.WOBA.rbit"}},
      {"woba inside", "card.woba.old", {"card.woba.old"}, {"card.woba.old", "card.woba.old.rbit"}},
      {"woba twice", "a.woba.woba", {"a.woba.woba"}, {"a.woba.woba", "a.woba.rbit"}},
      {"only woba", ".woba", {".woba"}, {".woba", ".rbit"}},
      {"short", "woba", {"woba"}, {"woba", "woba.rbit"}},
      {"plain", "pic", {"pic"}, {"pic", "pic.rbit"}},
      {"output given", "card.woba", {"card.woba", "out.woba"}, {"card.woba", "out.woba"}},
      {"more arguments", "pic", {"pic", "out", "x", "y"}, {"pic", "out"}},
  };
  checknames(programs[0], cases);
}

TEST(converters, pbmoutputnames) {
  std::vector<namecase> cases = {
      {"block file",
       "BMAP #1234",
       {"BMAP #1234"},
       {"BMAP #1234", "BMAP #1234.pbm", "BMAP #1234_mask.pbm"}},
      {"woba ending",
       "card.woba",
       {"card.woba"},
       {"card.woba", "card.woba.pbm", "card.woba_mask.pbm"}},
      {"in a folder",
       "dir/card",
       {"dir/card"},
       {"dir", "dir/card", "dir/card.pbm", "dir/card_mask.pbm"}},
      {"output given", "card", {"card", "out.pbm"}, {"card", "out.pbm", "out_mask.pbm"}},
      {"output without ending", "card", {"card", "out"}, {"card", "out", "out_mask.pbm"}},
      {"output in a folder",
       "dir/card",
       {"dir/card", "dir/x.pbm"},
       {"dir", "dir/card", "dir/x.pbm", "dir/x_mask.pbm"}},
      {"more arguments", "card", {"card", "out.pbm", "x"}, {"card", "out.pbm", "out_mask.pbm"}},
  };
  checknames(programs[1], cases);
}

TEST(converters, secondrunappends) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("one"), convtest::sampleblock(1));
  hctest::writeall(dir.file("two"), convtest::sampleblock(2));
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(hctest::run(p.path, {"one", "out"}, dir.path()).status, 0);
    std::string first = hctest::readall(dir.file("out"));
    EXPECT_EQ(hctest::run(p.path, {"two", "out2"}, dir.path()).status, 0);
    std::string second = hctest::readall(dir.file("out2"));
    EXPECT_EQ(hctest::run(p.path, {"two", "out"}, dir.path()).status, 0);
    EXPECT_EQ(hctest::readall(dir.file("out")), first + second);
    ::unlink(dir.file("out").c_str());
    ::unlink(dir.file("out2").c_str());
  }
  auto masks = convtest::readpbms(hctest::readall(dir.file("out_mask.pbm")));
  EXPECT_EQ(masks.size(), 2u);
}

// Inputs that fail before decoding: a diagnostic naming the path, and no
// output created.
TEST(converters, inputsthatarenotbitmaps) {
  std::string good = convtest::sampleblock();
  hcfix::bmapinput widecard = convtest::sampleinput();
  widecard.card = {0, 100, 40, 50};  // right left of left
  hcfix::bmapinput hugecard = convtest::sampleinput();
  hugecard.card = {0, 0, 40, woba_maxside + 8};
  struct {
    const char* name;
    std::function<void(const hctest::tempdir&)> make;  // makes "in"
    std::string reason;
  } cases[] = {
      {"missing", [](const hctest::tempdir&) {}, std::strerror(ENOENT)},
      {"directory",
       [](const hctest::tempdir& d) { ASSERT_EQ(::mkdir(d.file("in").c_str(), 0755), 0); },
       std::strerror(EISDIR)},
      {"card block",
       [](const hctest::tempdir& d) { hctest::writeall(d.file("in"), hcfix::cardblock(5, 0, 1)); },
       "not a bitmap block (its block type is \"CARD\")"},
      {"lower-case type",
       [&](const hctest::tempdir& d) {
         std::string b = good;
         b.replace(4, 4, "bmap");
         hctest::writeall(d.file("in"), b);
       },
       "not a bitmap block (its block type is \"bmap\")"},
      {"empty", [](const hctest::tempdir& d) { hctest::writeall(d.file("in"), ""); },
       "too short for a bitmap block (0 bytes, its header alone is 64)"},
      {"header cut",
       [&](const hctest::tempdir& d) { hctest::writeall(d.file("in"), good.substr(0, 40)); },
       "too short for a bitmap block (40 bytes, its header alone is 64)"},
      {"bad card",
       [&](const hctest::tempdir& d) {
         hctest::writeall(d.file("in"), hcfix::buildbmap(widecard));
       },
       std::string(wobaproblemtext(wobaproblem::badcard)) + " at offset "},
      {"card too large",
       [&](const hctest::tempdir& d) {
         hctest::writeall(d.file("in"), hcfix::buildbmap(hugecard));
       },
       std::string(wobaproblemtext(wobaproblem::toolarge)) + " at offset "},
  };
  for (const auto& p : programs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.name);
      hctest::tempdir dir;
      c.make(dir);
      std::vector<std::string> before = tree(dir.path());
      hctest::runresult r = hctest::run(p.path, {"in", "out"}, dir.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind(std::string(p.name) + ": in: " + c.reason, 0), 0u) << r.err;
      EXPECT_EQ(lines(r.err), 1) << r.err;
      EXPECT_EQ(tree(dir.path()), before);
    }
  }
}

TEST(converters, unreadableinput) {
  // Root reads every file, so as root the programs run as nobody.
  std::vector<std::string> command = {"-c", "exec \"$@\"", "sh"};
  if (geteuid() == 0) {
    if (!hctest::haveprogram("setpriv")) GTEST_SKIP() << "root, and no setpriv to drop it";
    command.insert(command.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
  }
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    hctest::tempdir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    hctest::writeall(dir.file("in"), convtest::sampleblock());
    ASSERT_EQ(::chmod(dir.file("in").c_str(), 0), 0);
    std::vector<std::string> args = command;
    args.insert(args.end(), {p.path, "in"});
    hctest::runresult r = hctest::run("/bin/sh", args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(p.name) + ": in: " + std::strerror(EACCES) + "\n");
    EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"in"});
  }
}

TEST(converters, inputoftwogibibytes) {
  hctest::tempdir dir;
  std::string path = dir.file("huge");
  hctest::writeall(path, convtest::sampleblock());
  // Sparse: a good block followed by holes up to 2 GiB.
  if (::truncate(path.c_str(), off_t(1) << 31) != 0) {
    GTEST_SKIP() << "cannot make a sparse file here: " << std::strerror(errno);
  }
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    hctest::runresult r = hctest::run(p.path, {"huge"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              std::string(p.name) +
                  ": huge: too large: 2147483648 bytes (inputs of 2 GiB or more are refused)\n");
    EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"huge"});
  }
}

// Blocks that break the decoder's limits: what decoded soundly is written,
// one warning names the problem, and the exit status says it.
TEST(converters, damagedblocks) {
  std::string good = convtest::sampleblock();
  std::size_t masksize = hcfix::get32(good, 56);
  hcfix::bmapinput tall = convtest::sampleinput();
  tall.imagerect = {20, 0, 60, 100};  // rows 40 .. 59 lie below the card
  struct {
    const char* name;
    std::string block;
    wobaproblem problem;
  } cases[] = {
      {"cut in the image data", good.substr(0, 64 + masksize + 40), wobaproblem::cutshort},
      {"rows below the card", hcfix::buildbmap(tall), wobaproblem::rowoutside},
  };
  for (const auto& c : cases) {
    hctest::tempdir dir;
    hctest::writeall(dir.file("in"), c.block);
    expected want = writtenbylibrary(c.block, dir);
    for (const auto& p : programs) {
      SCOPED_TRACE(std::string(p.name) + ": " + c.name);
      hctest::runresult r = hctest::run(p.path, {"in"}, dir.path());
      EXPECT_EQ(r.status, 1);
      std::string prefix =
          std::string(p.name) + ": in: warning: " + wobaproblemtext(c.problem) + " at offset ";
      EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
      EXPECT_EQ(lines(r.err), 1) << r.err;
    }
    EXPECT_EQ(hctest::readall(dir.file("in.rbit")), want.rbit);
    EXPECT_EQ(hctest::readall(dir.file("in.pbm")), want.pbm);
    EXPECT_EQ(hctest::readall(dir.file("in_mask.pbm")), want.mask);
    convtest::planes got;
    ASSERT_TRUE(convtest::readrbit(dir.file("in.rbit"), got));
    EXPECT_EQ(got.width, 100);
    EXPECT_EQ(got.height, 40);
  }
}

// Runs a program with the size of the files it may write capped at one
// block of ulimit (512 or 1024 bytes), so that its write fails part of the
// way. SIGXFSZ keeps its default action, as for a user: the program must
// turn the limit into a failed write itself rather than be killed.
hctest::runresult runcapped(const std::string& prog, const std::vector<std::string>& args,
                            const std::string& cwd) {
  std::vector<std::string> shargs = {"-c", "trap - XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", prog};
  shargs.insert(shargs.end(), args.begin(), args.end());
  return hctest::run("/bin/sh", shargs, cwd);
}

TEST(converters, outputthatcannotbewritten) {
  // Each output of 5000 bytes or more, well past the cap.
  std::string block = convtest::sampleblock(7, 400, 100);
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file("in"), block);
    std::string pre = std::string(p.name) + ": ";

    // No such folder: nothing is created.
    hctest::runresult r = hctest::run(p.path, {"in", "nodir/out.pbm"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(pre + "nodir/out.pbm: cannot write: " + std::strerror(ENOENT), 0), 0u)
        << r.err;
    EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{"in"});

    // A write cut off part of the way: an existing file keeps its bytes, a
    // new one is not left behind.
    hctest::writeall(dir.file("old.pbm"), "earlier bytes\n");
    r = runcapped(p.path, {"in", "old.pbm"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind(pre + "old.pbm: cannot write: " + std::strerror(EFBIG), 0), 0u) << r.err;
    EXPECT_EQ(hctest::readall(dir.file("old.pbm")), "earlier bytes\n");
    r = runcapped(p.path, {"in", "new.pbm"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(hctest::listdir(dir.path()), (std::vector<std::string>{"in", "old.pbm"}));
  }
}

TEST(converters, failedbitmapimagestillwritesthemask) {
  hctest::tempdir dir;
  std::string block = convtest::sampleblock();
  hctest::writeall(dir.file("in"), block);
  expected want = writtenbylibrary(block, dir);
  ASSERT_EQ(::mkdir(dir.file("img.pbm").c_str(), 0755), 0);
  hctest::runresult r = hctest::run(pbmprog, {"in", "img.pbm"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("woba2pbm: img.pbm: cannot write: ") + std::strerror(EISDIR) + "\n");
  EXPECT_EQ(hctest::readall(dir.file("img_mask.pbm")), want.mask);
}

// woba2png and stack2png replace their outputs through a temporary file: a
// write cut off part of the way leaves the older file as it was and no
// temporary beside it.
TEST(converters, replacedoutputcutoffpartway) {
  hctest::tempdir dir;
  hcfix::bmapinput in = convtest::sampleinput(7, 400, 100);
  hctest::writeall(dir.file("in"), hcfix::buildbmap(in));
  hctest::writeall(dir.file("old.png"), "earlier bytes\n");
  hctest::runresult r = runcapped(pngprog, {"in", "old.png"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("woba2png: old.png: cannot write: ", 0), 0u) << r.err;
  EXPECT_EQ(lines(r.err), 1) << r.err;
  EXPECT_EQ(hctest::readall(dir.file("old.png")), "earlier bytes\n");
  EXPECT_EQ(hctest::listdir(dir.path()), (std::vector<std::string>{"in", "old.png"}));

  hcfix::stackplan plan;
  plan.cardwidth = 400;
  plan.cardheight = 100;
  plan.backgrounds = {{10, 0}};
  plan.cards = {{100, 10, in.id}};
  plan.bitmaps = {hcfix::buildbmap(in)};
  hctest::writeall(dir.file("s.stak"), hcfix::buildstack(plan));
  ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
  hctest::writeall(dir.file("out/index.html"), "earlier page\n");
  r = runcapped(stackprog, {"s.stak", "out"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // The first failure in full, naming the stack and the file; the rest
  // (the index page among them) counted in one line.
  EXPECT_EQ(r.err.rfind("stack2png: s.stak: out/", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(": cannot write: File too large\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("stack2png: s.stak: 2 more files could not be written\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(hctest::readall(dir.file("out/index.html")), "earlier page\n");
  // Whatever fitted under the limit is there whole; nothing else is.
  const std::string iend("IEND\xae\x42\x60\x82", 8);
  for (const auto& name : hctest::listdir(dir.file("out"))) {
    if (name == "index.html") continue;
    SCOPED_TRACE(name);
    ASSERT_TRUE(name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0);
    const std::string bytes = hctest::readall(dir.file("out/" + name));
    EXPECT_TRUE(bytes.size() > iend.size() &&
                bytes.compare(bytes.size() - iend.size(), iend.size(), iend) == 0);
  }
}

// Memory that runs out while a picture is decoded, composed or written is
// reported on one line of standard error with status 1, never an abort. Each
// program runs under address-space limits from the smallest at which it
// starts at all up to the first at which it succeeds.
TEST(converters, memorythatrunsout) {
#ifdef HC_ASAN
  GTEST_SKIP() << "the address sanitizer needs far more address space than these limits";
#else
  // The largest card the decoder accepts: two planes of 8 MiB.
  std::string big(64, '\0');
  hcfix::put32(big, 0, 64);
  big.replace(4, 4, "BMAP");
  hcfix::put32(big, 8, 1);
  hcfix::put16(big, 28, woba_maxside);
  hcfix::put16(big, 30, woba_maxside);
  hcfix::stackplan plan;
  plan.cardwidth = woba_maxside;
  plan.cardheight = woba_maxside;
  plan.backgrounds = {{10, 0}};
  plan.cards = {{100, 10, 0}};
  plan.bitmaps = {big};
  const std::string stack = hcfix::buildstack(plan);

  struct {
    const char* name;
    const std::string& path;
    bool isstack;
  } cases[] = {{"woba2rbit", rbitprog, false},
               {"woba2pbm", pbmprog, false},
               {"woba2png", pngprog, false},
               {"stack2png", stackprog, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int failed = 0;
    bool succeeded = false;
    for (int mib = 4; mib <= 256 && !succeeded; mib += 4) {
      SCOPED_TRACE(std::to_string(mib) + " MiB");
      // 99 where the program could not even be started under the limit.
      const std::string limit = "ulimit -v " + std::to_string(mib * 1024) +
                                " || exit 99; \"$0\" \"$@\"; s=$?; case $s in 126|127) exit 99;; "
                                "esac; exit $s";
      hctest::tempdir dir;
      hctest::runresult start = hctest::run("/bin/sh", {"-c", limit, c.path}, dir.path());
      if (start.status != 2) continue;  // too little to start the program at all
      hctest::writeall(dir.file("in"), c.isstack ? stack : big);
      hctest::runresult r = hctest::run("/bin/sh", {"-c", limit, c.path, "in"}, dir.path());
      ASSERT_TRUE(r.status == 0 || r.status == 1) << r.status << ": " << r.err;
      if (r.status == 0) {
        succeeded = true;
        continue;
      }
      ++failed;
      std::size_t at = 0;
      while (at < r.err.size()) {
        EXPECT_EQ(r.err.compare(at, std::strlen(c.name) + 2, std::string(c.name) + ": "), 0)
            << r.err;
        at = r.err.find('\n', at);
        if (at == std::string::npos) break;
        ++at;
      }
    }
    EXPECT_TRUE(succeeded);
    EXPECT_GT(failed, 0) << "no limit made memory run out";
  }
#endif
}

}  // namespace

namespace {

// The converters never write onto their own input: not under its own name,
// not through a link to it. Refused before anything is written, exit 2.
TEST(converters, refusetheirowninput) {
  struct testcase {
    const char* name;
    const std::string& path;
    std::vector<std::string> args;
  };
  const testcase cases[] = {
      {"woba2rbit, same name", rbitprog, {"in", "in"}},
      {"woba2rbit, hard link", rbitprog, {"in", "alias"}},
      {"woba2rbit, symbolic link", rbitprog, {"in", "link"}},
      {"woba2pbm, same name", pbmprog, {"in", "in"}},
      {"woba2png, same name", pngprog, {"in", "in"}},
      {"woba2png, symbolic link", pngprog, {"in", "link"}},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    const std::string block = convtest::sampleblock();
    hctest::writeall(dir.file("in"), block);
    ASSERT_EQ(::link(dir.file("in").c_str(), dir.file("alias").c_str()), 0);
    ASSERT_EQ(::symlink("in", dir.file("link").c_str()), 0);
    hctest::runresult r = hctest::run(c.path, c.args, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(": " + c.args[1] + ": is one of the files being read; it is not written over"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(hctest::readall(dir.file("in")), block);
  }
}

// A stream that is plainly no bitmap block is refused on its first 8 bytes,
// not read whole first (/dev/zero would take 2 GiB of memory).
TEST(converters, endlessstreamrefusedatonce) {
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    hctest::tempdir dir;
    hctest::runresult r = hctest::run(p.path, {"/dev/zero", "out"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(p.name) +
                         ": /dev/zero: not a bitmap block (its block type is "
                         "\"\\x00\\x00\\x00\\x00\")\n");
    EXPECT_TRUE(hctest::listdir(dir.path()).empty());
  }
}

// Every output name the file system takes works: the temporary beside it has
// a short name of its own.
TEST(converters, longestoutputnames) {
  for (std::size_t length : {249u, 255u}) {
    SCOPED_TRACE(length);
    hctest::tempdir dir;
    hctest::writeall(dir.file("in"), convtest::sampleblock());
    const std::string name(length, 'p');
    hctest::runresult r = hctest::run(pngprog, {"in", name}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(hctest::listdir(dir.path()), (std::vector<std::string>{"in", name}));
  }
}

}  // namespace

namespace {

// A link at an output name: followed when the user named it, never when the
// program made the name from the input's (the replacing woba2png replaces the
// link; the appending converters refuse it). The target is then untouched.
TEST(converters, linksatoutputnames) {
  struct testcase {
    const char* name;
    const std::string& path;
    std::vector<std::string> args;
    const char* link;      // the output name, a link to "target"
    int status;
    bool targetchanged;
    bool linkkept;
  };
  const testcase cases[] = {
      {"woba2rbit, named", rbitprog, {"in", "out.rbit"}, "out.rbit", 0, true, true},
      {"woba2rbit, made", rbitprog, {"in"}, "in.rbit", 1, false, true},
      {"woba2pbm, named", pbmprog, {"in", "out.pbm"}, "out.pbm", 0, true, true},
      {"woba2pbm, mask made", pbmprog, {"in", "out.pbm"}, "out_mask.pbm", 1, false, true},
      {"woba2png, named", pngprog, {"in", "out.png"}, "out.png", 0, true, true},
      {"woba2png, made", pngprog, {"in"}, "in.png", 0, false, false},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file("in"), convtest::sampleblock());
    hctest::writeall(dir.file("target"), "old");
    ASSERT_EQ(::symlink("target", dir.file(c.link).c_str()), 0);
    hctest::runresult r = hctest::run(c.path, c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(hctest::readall(dir.file("target")) != "old", c.targetchanged);
    struct stat st;
    ASSERT_EQ(::lstat(dir.file(c.link).c_str(), &st), 0);
    EXPECT_EQ(S_ISLNK(st.st_mode), c.linkkept);
    if (c.status != 0) {
      EXPECT_NE(r.err.find(std::string(c.link) + ": cannot write: is a symbolic link"),
                std::string::npos)
          << r.err;
    }
  }
}

}  // namespace
