// Opening what users have: the resource fork found wherever it was kept,
// wrapped stacks opened whole, and an HFS image's MacBinary copy read back.
#include "resource/input.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/bytes.h"
#include "resource/wrapper.h"
#include "testing/wrapwriters.h"
#include "testing/testhelp.h"

namespace {

const std::string data = [] {
  std::string s(3000, '\0');
  s.replace(4, 4, "STAK");
  for (std::size_t i = 8; i < s.size(); ++i) s[i] = char(i % 253);
  return s;
}();
const std::string rsrc = wrapfix::fork({{"ICON", 1, "one", std::string(128, 'i')}});

void put(const hctest::tempdir& t, const std::string& name, const std::string& bytes) {
  std::string path = t.file(name);
  for (std::size_t s = name.find('/'); s != std::string::npos; s = name.find('/', s + 1))
    ::mkdir(t.file(name.substr(0, s)).c_str(), 0777);
  hctest::writeall(path, bytes);
}

TEST(Input, ResourceForkFoundBesideTheDataFork) {
  const struct {
    const char* name;
    const char* stack;   // the data fork, opened
    const char* beside;  // where the fork is kept
    std::string bytes;
    resource::wrapper form;
  } cases[] = {
      {"AppleDouble ._NAME", "Home", "._Home", wrapfix::appledouble(rsrc), resource::wrapper::appledouble},
      {"__MACOSX in the folder", "a/Home", "a/__MACOSX/._Home", wrapfix::appledouble(rsrc), resource::wrapper::appledouble},
      {"__MACOSX above, mirrored", "z/a/Home", "z/__MACOSX/a/._Home", wrapfix::appledouble(rsrc), resource::wrapper::appledouble},
      {"NAME.rsrc", "Home", "Home.rsrc", rsrc, resource::wrapper::rawfork},
      // As unar leaves a StuffIt member's fork by default.
      {"NAME.rsrc as AppleDouble", "Home", "Home.rsrc", wrapfix::appledouble(rsrc), resource::wrapper::appledouble},
      {"extension replaced", "Home.stak", "Home.rsrc", rsrc, resource::wrapper::rawfork},
      {"PC Exchange", "Home", "RESOURCE.FRK/Home", rsrc, resource::wrapper::rawfork},
      {"MacBinary beside", "Home", "Home.rsrc", wrapfix::macbinary("Home", "", rsrc, 2), resource::wrapper::macbinary2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir t;
    put(t, c.stack, data);
    put(t, c.beside, c.bytes);
    resource::opened o = resource::openstack(t.file(c.stack));
    EXPECT_TRUE(o.failure.ok()) << o.failure.sentence;
    EXPECT_EQ(o.data, data);
    EXPECT_EQ(o.dataform, resource::wrapper::bare);
    ASSERT_TRUE(o.hasrsrc);
    EXPECT_EQ(o.rsrc, rsrc);
    EXPECT_EQ(o.rsrcfile, t.file(c.beside));
    EXPECT_EQ(o.rsrcform, c.form);
  }
}

TEST(Input, WhatIsNotAForkBesideIsPassedOver) {
  hctest::tempdir t;
  put(t, "Home", data);
  put(t, "._Home", "not a fork at all");
  ASSERT_EQ(::mkfifo(t.file("Home.rsrc").c_str(), 0666), 0);  // would block a reader
  ::mkdir(t.file("RESOURCE.FRK").c_str(), 0777);
  put(t, "RESOURCE.FRK/Home", rsrc);
  resource::opened o = resource::openstack(t.file("Home"));
  EXPECT_EQ(o.rsrcfile, t.file("RESOURCE.FRK/Home"));
  // The FIFO is named, never waited on; a file that is no fork is no news.
  ASSERT_EQ(o.problems.size(), 1u);
  EXPECT_EQ(o.problems[0].object, t.file("Home.rsrc"));
  EXPECT_EQ(o.problems[0].sentence, "not a regular file; not read");

  resource::openoptions none;
  none.lookbeside = false;
  EXPECT_FALSE(resource::openstack(t.file("Home"), none).hasrsrc);
}

// Links planted beside the stack are never followed (one to /proc would
// read for ever, or to the read limit); a /proc file named with --rsrc is
// refused on its first bytes past the size it claims.
TEST(Input, HostileFilesBesideAreRefusedByName) {
  const struct {
    const char* name;
    const char* beside;  // a link there, to `target`
    const char* target;  // "" for the good fork in "real"
    const char* rsrcpath;
    const char* what;  // the one problem
  } cases[] = {
      {"link to /proc", "._Home", "/proc/self/pagemap", "",
       "a symbolic link, not followed (name it with --rsrc)"},
      {"link to a good fork", "Home.rsrc", "", "",
       "a symbolic link, not followed (name it with --rsrc)"},
      {"/proc file named", "", "", "/proc/self/status",
       "holds more bytes than its size (0), as a /proc file does; not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir t;
    put(t, "Home", data);
    put(t, "real", rsrc);
    std::string at = *c.beside ? t.file(c.beside) : "";
    if (!at.empty()) {
      ASSERT_EQ(::symlink(*c.target ? c.target : t.file("real").c_str(), at.c_str()), 0);
    }
    resource::openoptions o;
    o.rsrcpath = c.rsrcpath;
    resource::opened in = resource::openstack(t.file("Home"), o);
    EXPECT_FALSE(in.hasrsrc);
    EXPECT_TRUE(in.rsrc.empty());
    ASSERT_EQ(in.problems.size(), 1u);
    EXPECT_EQ(in.problems[0].object, at.empty() ? c.rsrcpath : at);
    EXPECT_EQ(in.problems[0].sentence, c.what);
  }
}

// A stream that is plainly no stack is refused on its first bytes, not at
// the read limit; a stream that is a stack is read whole.
TEST(Input, DevZeroIsNoStack) {
  resource::openoptions o;
  o.limit = std::size_t(1) << 20;
  resource::opened in = resource::openstack("/dev/zero", o);
  EXPECT_EQ(in.failure.sentence, "not a stack: it starts with no STAK block and no wrapper's header");
  EXPECT_TRUE(in.data.empty());
}

// An output about to be written is not taken for a stack because it is
// long text (a listing, a document), but a BinHex stack after a page of text
// is one.
TEST(Input, LooksStackOnTheWholeTextFile) {
  const struct {
    const char* name;
    std::string bytes;
    bool stack;
  } cases[] = {
      {"long text", std::string(10000, 't'), false},
      {"a document", "{\n" + std::string(9000, ' ') + "\"x\": 1\n}\n", false},
      {"BinHex after text", std::string(6000, 'm') + "\n" + wrapfix::binhex("s", data, rsrc), true},
      {"bare stack", data, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir t;
    put(t, "out", c.bytes);
    EXPECT_EQ(resource::looksstack(t.file("out")), c.stack);
  }
}

// The look at an output about to be written over reads text a piece at a
// time and only while a BinHex line or its ':' may still come: it stops at
// a NUL byte before any line, and at the ':' after one.
TEST(Input, TextIsLookedAtAPieceAtATime) {
  const std::string line = "(This file must be converted with BinHex 4.0)";
  const std::string far(200000, 't');
  const struct {
    const char* name;
    std::string bytes;
    bool wrapped;
    std::size_t most;  // bytes read at most
  } cases[] = {
      {"text", far, false, far.size()},
      {"a NUL after the start", std::string(5000, 't') + '\0' + far + line + ":", false, 70000},
      {"the line cut by a piece's end", std::string(4096 + 65536 - 10, 't') + line + ":" + far,
       true, 4096 + 2 * 65536},
      {"its ':' two pieces after the line", std::string(5000, 't') + line + far + ":", true,
       far.size() + 6000},
      {"a line and no ':'", std::string(5000, 't') + line + far, false, far.size() + 6000},
      {"a NUL before the line", std::string(5000, '\0') + line + ":", false, 5000 + line.size() + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t head = std::min<std::size_t>(4096, c.bytes.size());
    std::size_t at = head;
    auto more = [&](char* into, std::size_t size) -> long {
      const std::size_t n = std::min(size, c.bytes.size() - at);
      c.bytes.copy(into, n, at);
      at += n;
      return long(n);
    };
    const base::bytes start(c.bytes.data(), head);
    EXPECT_EQ(resource::wrappedfile(start, c.bytes.size(), more), c.wrapped);
    EXPECT_LE(at, c.most);
    // As the whole file says.
    EXPECT_EQ(resource::wrappedhead(base::bytes(c.bytes.data(), c.bytes.size()), c.bytes.size()),
              c.wrapped);
  }
  // A file that cannot be read on is not written over.
  const std::string text(8192, 't');
  const base::bytes start(text.data(), 4096);
  EXPECT_TRUE(resource::wrappedfile(start, text.size(), [](char*, std::size_t) { return -1L; }));
}

// A text output of any size is looked at without taking its size in memory:
// under a limit of 1 GiB, a 2 GiB file that starts with text is no stack.
TEST(Input, TextLargerThanMemoryIsNoStack) {
#ifdef HC_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
#endif
  hctest::tempdir t;
  const std::string path = t.file("out.txt");
  hctest::writeall(path, std::string(8192, 'z'));
  ASSERT_EQ(::truncate(path.c_str(), off_t(2) << 30), 0);
  auto look = [&] {
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(1) << 30;
    ::setrlimit(RLIMIT_AS, &limit);
    std::exit(resource::lookat(path) == resource::filelook::other ? 0 : 1);
  };
  EXPECT_EXIT(look(), ::testing::ExitedWithCode(0), "");
}

TEST(Input, GivenForkWinsAndIsChecked) {
  hctest::tempdir t;
  put(t, "Home", data);
  put(t, "Home.rsrc", wrapfix::fork({{"snd ", 2, "", "x"}}));
  put(t, "mine", wrapfix::appledouble(rsrc));
  put(t, "junk", "junk");
  resource::openoptions mine;
  mine.rsrcpath = t.file("mine");
  resource::opened o = resource::openstack(t.file("Home"), mine);
  EXPECT_EQ(o.rsrc, rsrc);
  EXPECT_EQ(o.rsrcfile, t.file("mine"));

  resource::openoptions junk;
  junk.rsrcpath = t.file("junk");
  o = resource::openstack(t.file("Home"), junk);
  EXPECT_FALSE(o.hasrsrc);
  ASSERT_EQ(o.problems.size(), 1u);
  EXPECT_EQ(o.problems[0].object, t.file("junk"));
  EXPECT_EQ(o.problems[0].sentence, "holds no resource fork");
}

TEST(Input, AppleDoubleGivenFindsItsDataFork) {
  const struct {
    const char* name;
    const char* given;
    const char* datafile;
  } cases[] = {{"beside", "._Home", "Home"}, {"in __MACOSX", "__MACOSX/a/._Home", "a/Home"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hctest::tempdir t;
    put(t, c.datafile, data);
    put(t, c.given, wrapfix::appledouble(rsrc));
    resource::opened o = resource::openstack(t.file(c.given));
    EXPECT_EQ(o.rsrc, rsrc);
    EXPECT_TRUE(o.hasdata);
    EXPECT_EQ(o.data, data);
    EXPECT_EQ(o.datafile, t.file(c.datafile));
  }
}

TEST(Input, UnreadableAndRefused) {
  hctest::tempdir t;
  EXPECT_EQ(resource::openstack(t.file("none")).failure.sentence, "No such file or directory");
  EXPECT_EQ(resource::openstack(t.path()).failure.sentence, "Is a directory");
  put(t, "big", data);
  resource::openoptions small;
  small.limit = 100;
  EXPECT_EQ(resource::openstack(t.file("big"), small).failure.sentence,
            "too large: 3000 bytes (inputs of 100 bytes or more are refused)");
  put(t, "a.sit", std::string("SIT!\0\0\0\0\0\0rLau", 14) + std::string(100, '\0'));
  EXPECT_NE(resource::openstack(t.file("a.sit")).failure.sentence.find("unar"), std::string::npos);
}

// hfsutils makes an HFS volume, copies a MacBinary stack onto it (both forks)
// and back out with hcopy -m: the suite reads the copy as it reads its own.
TEST(Input, HfsImageThroughHcopy) {
  for (const char* p : {"hformat", "hmount", "hcopy", "humount"})
    if (!hctest::haveprogram(p)) GTEST_SKIP() << p << " not installed (Debian hfsutils)";
  hctest::tempdir t;
  std::string big = data + std::string(50000, 'd');
  put(t, "in.bin", wrapfix::macbinary("Stack", big, rsrc, 2));
  put(t, "disk.hfs", std::string(1600 * 1024, '\0'));
  // hfsutils keeps its current volume in $HOME/.hcwd.
  std::string script =
      "export HOME=\"$PWD\"; hformat -l Test disk.hfs >/dev/null && hmount disk.hfs >/dev/null && "
      "hcopy -m in.bin :Stack && hcopy -m :Stack out.bin && humount";
  hctest::runresult r = hctest::run("/bin/sh", {"-c", script}, t.path());
  ASSERT_EQ(r.status, 0) << r.err;
  resource::opened o = resource::openstack(t.file("out.bin"));
  EXPECT_EQ(o.dataform, resource::wrapper::macbinary2);
  EXPECT_TRUE(o.problems.empty());
  EXPECT_TRUE(o.data == big);
  EXPECT_EQ(o.rsrc, rsrc);
  // The image itself is named, with the way to open it.
  resource::opened image = resource::openstack(t.file("disk.hfs"));
  EXPECT_NE(image.failure.sentence.find("HFS disk image"), std::string::npos)
      << image.failure.sentence;
  EXPECT_NE(image.failure.sentence.find("hcopy -m"), std::string::npos);
}

}  // namespace

namespace {

std::string readfd(int fd) {
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  return out;
}

// The descriptor the streaming readers get: the file itself for a bare
// stack, the data fork out of any wrapper otherwise.
// What no output may replace: a stack, bare or wrapped; anything else, a
// FIFO included (looked at without waiting on it), is not one.
TEST(Input, LooksStack) {
  hctest::tempdir t;
  ASSERT_EQ(::mkfifo(t.file("fifo").c_str(), 0600), 0);
  ::mkdir(t.file("dir").c_str(), 0777);
  const struct {
    const char* name;
    std::string bytes;  // written at the name unless it is there already
    bool stack;
  } cases[] = {
      {"bare", data, true},
      {"MacBinary", wrapfix::macbinary("s", data, rsrc, 2), true},
      {"BinHex", wrapfix::binhex("s", data, rsrc), true},
      {"text", "{\"a\": 1}\n", false},
      {"seven bytes", std::string("\0\0\0\0STA", 7), false},
      {"empty", "", false},
      {"fifo", "", false},
      {"dir", "", false},
      {"missing", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = t.file(c.name);
    if (!hctest::exists(path) && std::string(c.name) != "missing") hctest::writeall(path, c.bytes);
    EXPECT_EQ(resource::looksstack(path), c.stack);
  }
}

TEST(Input, DataForkDescriptor) {
  hctest::tempdir t;
  // A MacBinary II name whose bytes 4-7 read "STAK": the CRC decides.
  const struct {
    const char* name;
    std::string file;
    bool same;  // the file's own descriptor
  } cases[] = {
      {"bare", data, true},
      {"MacBinary II named to look bare", wrapfix::macbinary("abSTAKxy", data, rsrc, 2), false},
      {"AppleSingle", wrapfix::applesingle("s", data, rsrc), false},
      {"BinHex", wrapfix::binhex("s", data, rsrc), false},
      // As mail and news kept them: headers before the BinHex line.
      {"BinHex after 5000 bytes of text",
       std::string(5000, 'x') + "\n" + wrapfix::binhex("s", data, rsrc), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put(t, "in", c.file);
    resource::opened info;
    int fd = resource::datafork(t.file("in"), info);
    ASSERT_GE(fd, 0) << info.failure.sentence;
    struct stat a, b;
    ASSERT_EQ(::fstat(fd, &a), 0);
    ASSERT_EQ(::stat(t.file("in").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino == b.st_ino, c.same);
    EXPECT_TRUE(readfd(fd) == data);
    ::close(fd);
  }
  resource::opened info;
  EXPECT_EQ(resource::datafork(t.path(), info), -1);
  EXPECT_EQ(info.failure.sentence, "Is a directory");
  put(t, "double", wrapfix::appledouble(rsrc));
  EXPECT_EQ(resource::datafork(t.file("double"), info), -1);
  EXPECT_EQ(info.failure.sentence, "AppleDouble with no data fork beside it");
  put(t, "sit", std::string("SIT!\0\0\0\0\0\0rLau", 14) + std::string(100, '\0'));
  EXPECT_EQ(resource::datafork(t.file("sit"), info), -1);
  EXPECT_NE(info.failure.sentence.find("StuffIt"), std::string::npos);
}

}  // namespace
