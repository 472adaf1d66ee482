// The blocksplit program, run as a user runs it, in a fresh directory per case.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "blocksplit/stackblocks.h"
#include "blocksplit/tests/blockbytes.h"
#include "testing/stackbuilder.h"
#include "testing/testhelp.h"

using blocktest::be32;
using blocktest::block;
using blocktest::filler;
using blocktest::header;

namespace {

const std::string kprogram = BLOCKSPLIT_PATH;
const std::string kstackfile = "stack.stak";
const std::string kusage = "Usage: blocksplit stackname [blocktype [id]]\n";

hctest::runresult blocksplit(const hctest::tempdir& dir, const std::vector<std::string>& args,
                             const std::string& input = "") {
  return hctest::run(kprogram, args, dir.path(), input);
}

// Runs blocksplit where file permissions hold: as it is, or as the user
// nobody (through setpriv) when the tests run as root, who reads and writes
// anything; dir must then let others in. False when root has no setpriv to
// drop its rights with.
bool blocksplitasuser(const hctest::tempdir& dir, const std::vector<std::string>& args,
                      hctest::runresult& r) {
  if (::geteuid() != 0) {
    r = blocksplit(dir, args);
    return true;
  }
  if (!hctest::haveprogram("setpriv")) return false;
  std::vector<std::string> command = {"-c", "exec \"$@\"", "sh", "setpriv", "--reuid=65534",
                                      "--regid=65534", "--clear-groups", kprogram};
  command.insert(command.end(), args.begin(), args.end());
  r = hctest::run("/bin/sh", command, dir.path());
  return true;
}

// The files in dir besides the stack, with their contents.
std::map<std::string, std::string> outputs(const hctest::tempdir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& name : hctest::listdir(dir.path())) {
    if (name != kstackfile) files[name] = hctest::readall(dir.file(name));
  }
  return files;
}

std::string lines(const std::vector<std::string>& names) {
  std::string s;
  for (const auto& n : names) s += n + "\n";
  return s;
}

// A stack in which blocksplit's check of the contents finds nothing wrong,
// with `extra` among its blocks (before its TAIL).
std::string realstack(const std::vector<std::string>& extra = {}) {
  hcfix::stackplan plan;
  plan.extra = extra;
  return hcfix::buildstack(plan);
}

// The blocks of a stack as blocksplit names them, with their bytes.
std::vector<std::pair<std::string, std::string>> blocksof(const std::string& stack) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const hcfix::blockplace& b : hcfix::blocksof(stack)) {
    char name[blocknamesize];
    blockname(stack.data() + b.offset, name);
    out.push_back({name, stack.substr(b.offset, b.size)});
  }
  return out;
}

// The stack of the command-line table: types that tell the filters apart.
const std::string tablestack() {
  return realstack({block("BMAP", 1, filler(8, 2)), block("bmap", 5, filler(4, 3)), block("TOCS", 3),
                    block("BMAP", -3, filler(30, 4)), block("BM\xe9P", 9), block("BM\xc9P", 10)});
}
const std::vector<std::pair<std::string, std::string>> kblocks = blocksof(tablestack());

std::vector<std::string> allnames(const std::string& stack = tablestack()) {
  std::vector<std::string> names;
  for (const auto& b : blocksof(stack)) names.push_back(b.first);
  return names;
}

TEST(Blocksplit, CommandLine) {
  const std::vector<std::string> all = allnames();
  const std::vector<std::string> bmaps = {"BMAP #1", "BMAP #-3"};
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  // the start of standard error; "" when nothing is said
    std::vector<std::string> files;
  } cases[] = {
      {"no argument", {}, 2, kusage, "blocksplit: usage: blocksplit stackname [blocktype [id]]\n", {}},
      {"toc", {kstackfile, "toc"}, 0, lines(all), "", {}},
      {"toc with an id", {kstackfile, "toc", "5"}, 0, lines(all), "", {}},
      {"toc ignores a huge id", {kstackfile, "toc", "99999999999"}, 0, lines(all), "", {}},
      {"every block", {kstackfile}, 0, "", "", all},
      {"bmap", {kstackfile, "bmap"}, 0, "", "", bmaps},
      {"BMAP", {kstackfile, "BMAP"}, 0, "", "", bmaps},
      {"bMaP", {kstackfile, "bMaP"}, 0, "", "", bmaps},
      {"tocs is a type", {kstackfile, "tocs"}, 0, "", "", {"TOCS #3"}},
      {"high bytes", {kstackfile, "bm\xe9p"}, 0, "", "", {"BM\xe9P #9"}},
      {"id 0", {kstackfile, "bmap", "0"}, 0, "", "", bmaps},
      {"id abc", {kstackfile, "bmap", "abc"}, 0, "", "", bmaps},
      {"id -3", {kstackfile, "bmap", "-3"}, 0, "", "", {"BMAP #-3"}},
      {"id read like atoi", {kstackfile, "BMAP", " +1x"}, 0, "", "", {"BMAP #1"}},
      {"id of no block", {kstackfile, "BMAP", "2"}, 1, "",
       "blocksplit: stack.stak: no block matches type BMAP id 2\n", {}},
      {"lowest id", {kstackfile, "BMAP", "-2147483648"}, 1, "",
       "blocksplit: stack.stak: no block matches type BMAP id -2147483648\n", {}},
      {"type of no block", {kstackfile, "PRNT"}, 1, "",
       "blocksplit: stack.stak: no block matches type PRNT\n", {}},
      {"more arguments ignored", {kstackfile, "BMAP", "1", "x", "y"}, 0, "", "", {"BMAP #1"}},
      {"id too large", {kstackfile, "BMAP", "2147483648"}, 2, "", "blocksplit: id 2147483648: ",
       {}},
      {"id too small", {kstackfile, "BMAP", "-2147483649"}, 2, "", "blocksplit: id -2147483649: ",
       {}},
      // The stack is not even opened: no complaint that it is missing.
      {"TOC", {"missing.stak", "TOC"}, 2, "Invalid block type TOC\n", "", {}},
      {"Toc", {"missing.stak", "Toc"}, 2, "Invalid block type Toc\n", "", {}},
      {"three bytes", {"missing.stak", "BMA"}, 2, "Invalid block type BMA\n", "", {}},
      {"five bytes", {"missing.stak", "BMAPS", "1"}, 2, "Invalid block type BMAPS\n", "", {}},
      {"empty type", {"missing.stak", ""}, 2, "Invalid block type \n", "", {}},
      {"longer than toc", {"missing.stak", "tocx2"}, 2, "Invalid block type tocx2\n", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file(kstackfile), tablestack());
    hctest::runresult r = blocksplit(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
    std::map<std::string, std::string> want;
    for (const auto& name : c.files) {
      for (const auto& b : kblocks)
        if (b.first == name) want[name] = b.second;
    }
    EXPECT_EQ(outputs(dir), want);
  }
}

TEST(Blocksplit, StackThatCannotBeRead) {
  struct {
    const char* name;
    std::string path;
    std::string err;
  } cases[] = {
      {"missing", "nothere.stak", "blocksplit: nothere.stak: No such file or directory\n"},
      {"a directory", "adir", "blocksplit: adir: Is a directory\n"},
      {"no permission", "locked.stak", "blocksplit: locked.stak: Permission denied\n"},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"", "toc"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      hctest::tempdir dir;
      ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
      ASSERT_EQ(::mkdir(dir.file("adir").c_str(), 0755), 0);
      hctest::writeall(dir.file("locked.stak"), tablestack());
      ASSERT_EQ(::chmod(dir.file("locked.stak").c_str(), 0), 0);
      std::vector<std::string> args = {c.path};
      if (*mode) args.push_back(mode);
      hctest::runresult r;
      if (!blocksplitasuser(dir, args, r)) GTEST_SKIP() << "root, and no setpriv to drop it";
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(hctest::listdir(dir.path()),
                (std::vector<std::string>{"adir", "locked.stak"}));
    }
  }
}

// A stack that opens but fails as it is read: its own memory at address 0.
TEST(Blocksplit, ReadError) {
  if (!hctest::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem";
  hctest::tempdir dir;
  hctest::runresult r = blocksplit(dir, {"/proc/self/mem", "toc"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "blocksplit: /proc/self/mem: read error at offset 0: Input/output error\n");
}

// The block files of every block of a stack that can be one (the later of
// two of one name).
std::map<std::string, std::string> filesof(const std::string& stack) {
  std::map<std::string, std::string> files;
  for (const auto& [name, bytes] : blocksof(stack)) {
    char file[blocknamesize];
    if (blockfilename(name.c_str(), file)) files[file] = bytes;
  }
  return files;
}

// Stacks that end early, go wrong or hold odd blocks: what the block reader
// finds is told first, then what it means for the stack's contents, in the
// words every program uses.
TEST(Blocksplit, DamagedAndOddStacks) {
  const std::string g1 = realstack();
  const std::string at = std::to_string(g1.size());
  const std::string g2 = block("BMAP", 2, filler(4, 2));
  const std::string cut = header(100, "BMAP", 2) + filler(28, 5);  // 40 of 100 bytes
  const std::string huge = header(0x7fffffff, "BMAP", 1) + "12345678";
  const std::string odd = block(std::string(".\0\0\0", 4), 1) +
                          block(std::string("..\0\0", 4), 2) +
                          block(std::string("\0\0\0\0", 4), 3) + g2;
  auto plus = [](std::map<std::string, std::string> files, const std::string& name, const std::string& bytes) {
    files[name] = bytes;
    return files;
  };
  const std::string says = "blocksplit: stack.stak: STAK #-1 at 20: says the file is " + at + " bytes; it is ";
  const std::string notail = "blocksplit: stack.stak: the file does not end with a TAIL block; it may be cut short";
  const std::string after = std::to_string(g1.size() + 12);  // past one 12-byte block
  using files = std::map<std::string, std::string>;
  struct {
    const char* name;
    std::string stack;
    std::vector<std::string> args;  // after the stack path
    int status;
    std::string out;
    std::vector<std::string> err;  // lines of standard error, in order
    files want;
  } cases[] = {
      {"empty", "", {}, 1, "", {"blocksplit: stack.stak: not a stack: too short for a block"}, {}},
      {"empty, toc", "", {"toc"}, 1, "", {"blocksplit: stack.stak: not a stack: too short for a block"}, {}},
      {"a whole stack", g1, {"toc"}, 0, lines(allnames(g1)), {}, {}},
      // Bytes that make no block are told, as every program tells them.
      {"1 byte left over", g1 + "\x01", {}, 1, "",
       {"blocksplit: stack.stak: 1 byte at offset " + at + " after the last block belong to no block",
        says + std::to_string(g1.size() + 1)},
       filesof(g1)},
      {"3 bytes left over, toc", g1 + std::string("\0\0\x01", 3), {"toc"}, 1, lines(allnames(g1)),
       {"blocksplit: stack.stak: 3 bytes at offset " + at + " after the last block belong to no block",
        says + std::to_string(g1.size() + 3)},
       {}},
      {"size 0", g1 + header(0, "BMAP", 2) + g2, {}, 1, "",
       {"blocksplit: stack.stak: block size 0 at offset " + at + " is below 12; the stack cannot be "
        "read past it"},
       filesof(g1)},
      {"size 11", g1 + header(11, "BMAP", 2) + g2, {"toc"}, 1, lines(allnames(g1)),
       {"blocksplit: stack.stak: block size 11 at offset " + at + " is below 12; the stack cannot be "
        "read past it"},
       {}},
      {"size -1", g1 + header(0xffffffff, "BMAP", 2) + g2, {}, 1, "",
       {"blocksplit: stack.stak: block size -1 at offset " + at + " is below 12; the stack cannot be "
        "read past it"},
       filesof(g1)},
      {"size -2147483648", header(0x80000000, "BMAP", 2) + g2, {}, 1, "",
       {"blocksplit: stack.stak: block size -2147483648 at offset 0 is below 12; the stack "
        "cannot be read past it"},
       {}},
      {"cut short", g1 + cut, {}, 1, "",
       {"blocksplit: stack.stak: BMAP #2 at " + at + ": cut short: 100 bytes declared, 40 present",
        says + std::to_string(g1.size() + 40), notail},
       plus(filesof(g1), "BMAP #2", cut)},
      {"cut short, not selected", g1 + cut, {"STAK"}, 1, "",
       {"blocksplit: stack.stak: BMAP #2 at " + at + ": cut short: 100 bytes declared, 40 present",
        says + std::to_string(g1.size() + 40), notail},
       {{"STAK #-1", g1.substr(0, 2048)}}},
      {"cut inside the header", g1 + be32(100) + "BM", {}, 1, "",
       {"blocksplit: stack.stak: BM\\x00\\x00 #0 at " + at + ": cut short: 100 bytes declared, 6 present",
        says + std::to_string(g1.size() + 6)},
       plus(filesof(g1), "BM", be32(100) + "BM")},
      {"nothing but a size", g1 + be32(100), {}, 1, "",
       {"blocksplit: stack.stak: block \"\" at offset " + at + " has a name that cannot be a file name; "
        "not written",
        "blocksplit: stack.stak: \\x00\\x00\\x00\\x00 #0 at " + at + ": cut short: 100 bytes declared, 4 present",
        says + std::to_string(g1.size() + 4)},
       filesof(g1)},
      {"claims 2 GB", realstack({huge}), {"bmap", "1"}, 1, "",
       {"blocksplit: stack.stak: BMAP #1 at " + std::to_string(g1.size() - 32) +
            ": cut short: 2147483647 bytes declared, 52 present",
        notail},
       {{"BMAP #1", huge + realstack().substr(g1.size() - 32)}}},
      {"a block not in a stack", g2, {}, 1, "",
       {"blocksplit: stack.stak: not a stack: the first block is \"BMAP\", not STAK"}, {{"BMAP #2", g2}}},
      {"slash in the type", realstack({block("A/BC", 1, "x")}), {"A/BC"}, 0, "", {},
       {{"A_BC #1", block("A/BC", 1, "x")}}},
      {"names that cannot be files", realstack({odd}), {}, 1, "",
       {"blocksplit: stack.stak: block \".\" at offset " + std::to_string(g1.size() - 32) +
            " has a name that cannot be a file name; not written",
        "blocksplit: stack.stak: block \"..\" at offset " + std::to_string(g1.size() - 20) +
            " has a name that cannot be a file name; not written",
        "blocksplit: stack.stak: block \"\" at offset " + std::to_string(g1.size() - 8) +
            " has a name that cannot be a file name; not written"},
       filesof(realstack({odd}))},
      {"names that cannot be files, toc", realstack({odd}), {"toc"}, 0, lines(allnames(realstack({odd}))), {}, {}},
      {"control bytes shown escaped", g1 + header(20, std::string("\n\0\0\0", 4), 7), {}, 1, "",
       {"blocksplit: stack.stak: \\x0a\\x00\\x00\\x00 #7 at " + at + ": cut short: 20 bytes declared, 12 present",
        says + after, notail},
       plus(filesof(g1), "\n", header(20, std::string("\n\0\0\0", 4), 7))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir dir;
    hctest::writeall(dir.file(kstackfile), c.stack);
    std::vector<std::string> args = {kstackfile};
    args.insert(args.end(), c.args.begin(), c.args.end());
    hctest::runresult r = blocksplit(dir, args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, lines(c.err));
    EXPECT_EQ(outputs(dir), c.want);
  }
}

// Reading from a pipe, front to back, as `blocksplit /dev/stdin toc < stack`.
TEST(Blocksplit, StackOnAPipe) {
  const std::string big = block("BMAP", 1, filler(200000, 9));
  const std::string stack = realstack({big});
  const std::size_t at = stack.size() - 32 - big.size();
  {
    hctest::tempdir dir;
    hctest::runresult r = blocksplit(dir, {"/dev/stdin", "toc"}, stack);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, lines(allnames(stack)));
    EXPECT_EQ(r.err, "");
  }
  {
    hctest::tempdir dir;
    hctest::runresult r = blocksplit(dir, {"/dev/stdin", "bmap"}, stack);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(outputs(dir), (std::map<std::string, std::string>{{"BMAP #1", big}}));
  }
  {
    hctest::tempdir dir;
    const std::string cut = stack.substr(0, at + 150000);
    hctest::runresult r = blocksplit(dir, {"/dev/stdin", "bmap"}, cut);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "blocksplit: /dev/stdin: BMAP #1 at " + std::to_string(at) +
                  ": cut short: 200012 bytes declared, 150000 present\n"
                  "blocksplit: /dev/stdin: STAK #-1 at 20: says the file is " + std::to_string(stack.size()) +
                  " bytes; it is " + std::to_string(cut.size()) + "\n"
                  "blocksplit: /dev/stdin: the file does not end with a TAIL block; it may be cut short\n");
    EXPECT_EQ(hctest::readall(dir.file("BMAP #1")), cut.substr(at));
  }
}

// A 20-byte stack that claims a block of 2 GB, from a file and from a pipe,
// with the program held far below 2 GB: the sanitizer's allocation cap where
// it runs, an address-space limit otherwise.
TEST(Blocksplit, HugeClaimAllocatesNothingNearIt) {
  const std::string huge = header(0x7fffffff, "BMAP", 1) + "12345678";
#ifdef HC_ASAN
  const char* old = std::getenv("ASAN_OPTIONS");
  const std::string saved = old ? old : "";
  const std::string capped = saved + ":max_allocation_size_mb=64:allocator_may_return_null=0";
  ::setenv("ASAN_OPTIONS", capped.c_str(), 1);
#else
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
  rlimit capped = saved;
  capped.rlim_cur = rlim_t(512) << 20;
  if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < capped.rlim_cur) capped = saved;
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &capped), 0);
#endif
  for (int viapipe = 0; viapipe < 2; ++viapipe) {
    SCOPED_TRACE(viapipe ? "pipe" : "file");
    hctest::tempdir dir;
    hctest::runresult r;
    if (viapipe) {
      r = blocksplit(dir, {"/dev/stdin"}, huge);
    } else {
      hctest::writeall(dir.file(kstackfile), huge);
      r = blocksplit(dir, {kstackfile});
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("2147483647 bytes declared, 20 present"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(hctest::readall(dir.file("BMAP #1")), huge);
  }
#ifdef HC_ASAN
  ::setenv("ASAN_OPTIONS", saved.c_str(), 1);
#else
  ::setrlimit(RLIMIT_AS, &saved);
#endif
}

TEST(Blocksplit, ExistingFileAndSymlinkAreReplaced) {
  hctest::tempdir dir;
  const std::string b1 = block("BMAP", 1, "one");
  const std::string b2 = block("BMAP", 2, "two");
  hctest::writeall(dir.file(kstackfile), realstack({b1, b2}));
  hctest::writeall(dir.file("BMAP #1"), std::string(500, 'o'));  // longer than the block
  hctest::writeall(dir.file("target"), "keep me");
  ASSERT_EQ(::symlink("target", dir.file("BMAP #2").c_str()), 0);

  const mode_t mask = ::umask(022);
  hctest::runresult r = blocksplit(dir, {kstackfile, "bmap"});
  ::umask(mask);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(hctest::readall(dir.file("BMAP #1")), b1);
  EXPECT_EQ(hctest::readall(dir.file("target")), "keep me");
  struct stat st;
  ASSERT_EQ(::lstat(dir.file("BMAP #2").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // 0666 less the umask, as any new file
  EXPECT_EQ(hctest::readall(dir.file("BMAP #2")), b2);
  EXPECT_EQ(hctest::listdir(dir.path()),
            (std::vector<std::string>{"BMAP #1", "BMAP #2", kstackfile, "target"}));
}

// A block file that cannot be written: it is named, nothing is left at its
// name or beside it, and every later block is still written.
TEST(Blocksplit, DirectoryInTheWay) {
  hctest::tempdir dir;
  const std::string b3 = block("BMAP", 3, "three");
  hctest::writeall(dir.file(kstackfile), realstack({block("BMAP", 1, "one"), block("BMAP", 2, "two"), b3}));
  ASSERT_EQ(::mkdir(dir.file("BMAP #1").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(dir.file("BMAP #2").c_str(), 0755), 0);
  hctest::runresult r = blocksplit(dir, {kstackfile, "bmap"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "blocksplit: BMAP #1: Is a directory\n"
            "blocksplit: stack.stak: 1 more block file could not be written\n");
  EXPECT_EQ(hctest::listdir(dir.path()),
            (std::vector<std::string>{"BMAP #1", "BMAP #2", "BMAP #3", kstackfile}));
  EXPECT_TRUE(hctest::listdir(dir.file("BMAP #1")).empty());
  EXPECT_EQ(hctest::readall(dir.file("BMAP #3")), b3);
}

// A stack named like one of its own blocks is never replaced by that block
// while it is read: it is named, left as it was, and the rest is written.
TEST(Blocksplit, StackNamedLikeItsBlock) {
  hctest::tempdir dir;
  const std::string b1 = block("BMAP", 1, "one");
  const std::string stack = realstack({b1});
  hctest::writeall(dir.file("STAK #-1"), stack);
  hctest::runresult r = blocksplit(dir, {"STAK #-1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "blocksplit: STAK #-1: is one of the files being read; not written over\n");
  EXPECT_EQ(hctest::readall(dir.file("STAK #-1")), stack);
  EXPECT_EQ(hctest::readall(dir.file("BMAP #1")), b1);
}

// A FIFO or device planted at a block's name is named every time (it is not
// a failure of the disk), left alone and never waited on; the other blocks
// are written.
TEST(Blocksplit, FifoInTheWay) {
  hctest::tempdir dir;
  const std::string b2 = block("BMAP", 2, "two");
  hctest::writeall(dir.file(kstackfile), realstack({block("BMAP", 1, "one"), b2, block("BMAP", 3, "3")}));
  ASSERT_EQ(::mkfifo(dir.file("BMAP #1").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(dir.file("BMAP #3").c_str(), 0644), 0);
  hctest::runresult r = blocksplit(dir, {kstackfile, "bmap"});
  EXPECT_EQ(r.status, 1);
  const std::string why = ": not a regular file (a FIFO, device or socket); left alone\n";
  EXPECT_EQ(r.err, "blocksplit: BMAP #1" + why + "blocksplit: BMAP #3" + why);
  EXPECT_EQ(hctest::readall(dir.file("BMAP #2")), b2);
  struct stat st;
  ASSERT_EQ(::lstat(dir.file("BMAP #1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(Blocksplit, DirectoryNotWritable) {
  hctest::tempdir dir;
  hctest::writeall(dir.file(kstackfile), realstack({block("BMAP", 1), block("BMAP", 2)}));
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
  hctest::runresult r;
  bool ran = blocksplitasuser(dir, {kstackfile, "bmap"}, r);
  ::chmod(dir.path().c_str(), 0755);
  if (!ran) GTEST_SKIP() << "root, and no setpriv to drop it";
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "blocksplit: BMAP #1: Permission denied\n"
            "blocksplit: stack.stak: 1 more block file could not be written\n");
  EXPECT_EQ(hctest::listdir(dir.path()), std::vector<std::string>{kstackfile});
}

// A write that fails midway, as on a full disk (here a file-size limit, with
// SIGXFSZ left to kill the program as it would for a user): the name never
// shows the partial block, no temporary file stays, and a later block that
// fits is written.
TEST(Blocksplit, WriteFailsMidway) {
  hctest::tempdir dir;
  const std::string small1 = block("BMAP", 1, "one");
  const std::string big = block("BMAP", 2, filler(8000, 3));
  const std::string small3 = block("BMAP", 3, "three");
  hctest::writeall(dir.file(kstackfile), realstack({small1, big, small3}));
  hctest::writeall(dir.file("BMAP #2"), "older");

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit capped = saved;
  capped.rlim_cur = 4096;
  auto oldhandler = ::signal(SIGXFSZ, SIG_DFL);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &capped), 0);
  hctest::runresult r = blocksplit(dir, {kstackfile, "bmap"});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldhandler);

  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "blocksplit: BMAP #2: File too large\n");
  EXPECT_EQ(hctest::listdir(dir.path()),
            (std::vector<std::string>{"BMAP #1", "BMAP #2", "BMAP #3", kstackfile}));
  EXPECT_EQ(hctest::readall(dir.file("BMAP #1")), small1);
  EXPECT_EQ(hctest::readall(dir.file("BMAP #2")), "older");
  EXPECT_EQ(hctest::readall(dir.file("BMAP #3")), small3);
}

// Where /dev/full is missing too: a listing into a closed standard output
// fails on its first write, short or longer than one piece.
TEST(Blocksplit, ListingIntoClosedOutput) {
  hctest::tempdir dir;
  std::string many;
  for (int id = 1; id <= 9000; ++id) many += block("CARD", id, "abcd");
  for (const std::string& stack : {tablestack(), many}) {
    SCOPED_TRACE(stack.size());
    hctest::writeall(dir.file(kstackfile), stack);
    hctest::runresult r =
        hctest::run("/bin/sh", {"-c", "exec \"$0\" stack.stak toc >&-", kprogram}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "blocksplit: standard output: Bad file descriptor\n");
  }
}

TEST(Blocksplit, ListingThatCannotBeWritten) {
  if (!hctest::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  hctest::tempdir dir;
  hctest::writeall(dir.file(kstackfile), tablestack());
  hctest::runresult r =
      hctest::run("/bin/sh", {"-c", "exec \"$0\" stack.stak toc >/dev/full", kprogram}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "blocksplit: standard output: No space left on device\n");
}

// A listing longer than the pieces it is written in, of a stack cut short:
// every name comes out once, in order, and the diagnostic after the last
// of them when both go to one place.
TEST(Blocksplit, LongListingThenDiagnosticInOrder) {
  hctest::tempdir dir;
  std::vector<std::string> many;
  for (int id = 1; id <= 9000; ++id) many.push_back(block("BMAP", id, "abcd"));
  std::string stack = realstack(many);
  const std::size_t whole = stack.size();
  stack += header(100, "BMAP", 9999);
  const std::string want = lines(allnames(stack.substr(0, whole))) + "BMAP #9999\n";
  hctest::writeall(dir.file(kstackfile), stack);
  const std::string said = "blocksplit: stack.stak: BMAP #9999 at " + std::to_string(whole) +
                           ": cut short: 100 bytes declared, 12 present\n"
                           "blocksplit: stack.stak: STAK #-1 at 20: says the file is " + std::to_string(whole) +
                           " bytes; it is " + std::to_string(stack.size()) + "\n"
                           "blocksplit: stack.stak: the file does not end with a TAIL block; it may be cut short\n";
  hctest::runresult r = hctest::run("/bin/sh", {"-c", "exec \"$0\" stack.stak toc 2>&1", kprogram}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, want + said);
}

// Every real stack: listed block for block, and split into files that hold
// its blocks byte for byte (where two blocks share a name, the later one).
TEST(Blocksplit, RealStacks) {
  const auto stacks = hctest::realstacks();
  if (stacks.empty()) GTEST_SKIP() << "no real stacks here";
  for (const auto& path : stacks) {
    SCOPED_TRACE(path);
    const std::string stack = hctest::readall(path);
    std::vector<std::string> names;
    std::map<std::string, std::string> want;  // file name -> bytes
    std::string rejoined;
    for (std::size_t at = 0; at + 12 <= stack.size();) {
      std::int32_t size = lasc(stack.data() + at);
      ASSERT_GE(size, 12);
      ASSERT_LE(at + std::size_t(size), stack.size());
      char name[blocknamesize];
      blockname(stack.data() + at, name);
      names.push_back(name);
      std::string file = name;
      for (char& ch : file)
        if (ch == '/') ch = '_';
      want[file] = stack.substr(at, std::size_t(size));
      at += std::size_t(size);
    }

    hctest::tempdir dir;
    hctest::runresult toc = blocksplit(dir, {path, "toc"});
    EXPECT_EQ(toc.status, 0);
    EXPECT_EQ(toc.err, "");
    EXPECT_EQ(toc.out, lines(names));

    hctest::runresult split = blocksplit(dir, {path});
    EXPECT_EQ(split.status, 0);
    EXPECT_EQ(split.err, "");
    std::map<std::string, std::string> got = outputs(dir);
    EXPECT_TRUE(got == want) << "block files differ from the blocks";
    for (const auto& [file, bytes] : got) {
      ASSERT_GE(bytes.size(), 4u) << file;
      EXPECT_EQ(bytes.size(), std::size_t(lasc(bytes.data()))) << file;
    }
    if (want.size() == names.size()) {
      for (const auto& n : names) rejoined += got[n];
      EXPECT_TRUE(rejoined == stack) << "block files do not give back the stack";
    }
  }
}

}  // namespace
