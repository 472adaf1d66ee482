// The converters' shared steps: reading inputs whole, telling a bitmap block
// from anything else, and naming the outputs.
#include "converters/tool.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "testing/testhelp.h"

namespace {

using convert::input;

// Runs readinput with its diagnostics captured.
struct readrun {
  bool ok = false;
  // Holds the data when ok is true. After a refusal for size its bytes pointer must be null.
  input in;
  std::string err;
};

// The capture takes the whole process's standard error, so each start needs its matching get
// before the next one. The limit can be lowered to test the cap without huge inputs.
readrun readcaptured(const std::string& path, std::size_t limit = convert::maxinput) {
  readrun r;
  testing::internal::CaptureStderr();
  r.ok = convert::readinput("woba2pbm", path.c_str(), r.in, limit);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// Bytes 0, 1, 2, ... as a pipe delivers them, read back through /dev/fd.
readrun readpipe(std::size_t count, std::size_t limit) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // When the reader stops at its limit, the next write to the closed pipe would raise SIGPIPE and
  // end the test process. Ignored, it becomes a write error that the loop below can act on. The
  // setting stays for the rest of the process.
  signal(SIGPIPE, SIG_IGN);
  // The writing needs its own thread: a pipe holds a limited amount, so writing everything before
  // reading would block for good on larger counts.
  std::thread writer([fd = fds[1], count] {
    char buf[4096];
    std::size_t sent = 0;
    while (sent < count) {
      std::size_t n = std::min(sizeof buf, count - sent);
      // 251 does not divide the buffer size: 4096 % 251 is 80, so a lost or repeated buffer shifts
      // the pattern and iscounting sees it.
      for (std::size_t i = 0; i < n; i++) buf[i] = static_cast<char>((sent + i) % 251);
      if (base::writeall(fd, buf, n) != 0) break;  // the reader gave up
      sent += n;
    }
    ::close(fd);
  });
  readrun r = readcaptured("/dev/fd/" + std::to_string(fds[0]), limit);
  ::close(fds[0]);
  // The read end is closed before the join. After a refused input the writer may be blocked on a
  // full pipe, and only the closing makes its write fail and lets the thread end.
  writer.join();
  return r;
}

// Checks the pattern that readpipe writes. An empty input passes, so callers check the length
// separately.
bool iscounting(const input& in) {
  for (std::size_t i = 0; i < in.length; i++) {
    if (in.bytes[i] != static_cast<char>(i % 251)) return false;
  }
  return true;
}

TEST(readinput, regularfilewhole) {
  hctest::tempdir dir;
  std::string bytes(100000, '\0');
  // As 7 and 256 have no common factor, every byte value occurs, zeros and values above 127
  // included; i = 37 gives 259, stored as 3.
  for (std::size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 7);
  hctest::writeall(dir.file("in"), bytes);
  readrun r = readcaptured(dir.file("in"));
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(r.in.length, bytes.size());
  EXPECT_EQ(std::string(r.in.bytes.get(), r.in.length), bytes);

  // An empty file is a successful read of length 0, not an error.
  hctest::writeall(dir.file("empty"), "");
  r = readcaptured(dir.file("empty"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.in.length, 0u);
}

TEST(readinput, unreadablepaths) {
  hctest::tempdir dir;
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  struct {
    const char* name;
    std::string path;
    std::string reason;
  } cases[] = {
      {"missing", dir.file("nothere"), std::strerror(ENOENT)},
      {"directory", dir.file("sub"), std::strerror(EISDIR)},
      {"missing parent", dir.file("nothere/in"), std::strerror(ENOENT)},
  };
  // The whole message is compared, so it must be one line with the program, the path as given and
  // the system's reason.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    readrun r = readcaptured(c.path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, "woba2pbm: " + c.path + ": " + c.reason + "\n");
  }
}

TEST(readinput, pipesgrowtotheirlength) {
  // Several growth steps, ending off any step boundary.
  readrun r = readpipe(300001, convert::maxinput);
  ASSERT_TRUE(r.ok) << r.err;
  EXPECT_EQ(r.in.length, 300001u);
  EXPECT_TRUE(iscounting(r.in));

  // Here the writer closes the pipe at once, so the first read already meets the end.
  r = readpipe(0, convert::maxinput);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.in.length, 0u);
}

TEST(readinput, cap) {
  // A cap that is no power of two, so the last growth step is cut to it.
  const std::size_t limit = 200000;
  // The limit is the first refused length: 199999 bytes pass and 200000 do not.
  struct {
    const char* name;
    std::size_t length;
    bool ok;
  } cases[] = {
      {"one below", limit - 1, true},
      {"at the cap", limit, false},
      {"far beyond", 5 * limit, false},
  };
  hctest::tempdir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    readrun fromfile;
    {
      hctest::writeall(dir.file("in"), std::string(c.length, 'x'));
      fromfile = readcaptured(dir.file("in"), limit);
    }
    readrun frompipe = readpipe(c.length, limit);
    // A file and a pipe must agree, although a file's size can be known beforehand and a pipe's
    // only by reading it.
    for (const readrun* r : {&fromfile, &frompipe}) {
      EXPECT_EQ(r->ok, c.ok) << r->err;
      if (c.ok) {
        EXPECT_EQ(r->in.length, c.length);
      } else {
        EXPECT_NE(r->err.find(": too large"), std::string::npos) << r->err;
        EXPECT_EQ(r->in.bytes, nullptr);
      }
    }
    // Only the pipe carries the counting pattern; the file is filled with x's.
    EXPECT_TRUE(!c.ok || iscounting(frompipe.in));
  }
}

TEST(readinput, refusestwogibibytesbeforereading) {
  hctest::tempdir dir;
  std::string path = dir.file("huge");
  hctest::writeall(path, "");
  // Sparse: no disk space is used and nothing may be read or allocated.
  if (::truncate(path.c_str(), static_cast<off_t>(convert::maxinput)) != 0) {
    GTEST_SKIP() << "cannot make a sparse file here: " << std::strerror(errno);
  }
  // The file is exactly maxinput long, 2147483648 bytes, so this also checks that the default
  // limit itself is refused.
  readrun r = readcaptured(path);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.err, "woba2pbm: " + path +
                       ": too large: 2147483648 bytes (inputs of 2 GiB or more are refused)\n");
}

TEST(checkbitmap, sayswhatitisinstead) {
  // Makes a zeroed block with the type in bytes 4 to 7. Four bytes replace four, so the length
  // stays as asked; it must be at least 4, or replace throws.
  auto header = [](const std::string& type, std::size_t length) {
    std::string b(length, '\0');
    b.replace(4, 4, type.substr(0, 4));
    return b;
  };
  // The cases fix the order of the checks. Seven bytes cannot hold a type, so the block is too
  // short; 8 bytes with CARD are reported by type although 64 are missing; BMAP with 63 bytes is
  // too short again, and 64 are enough.
  struct {
    const char* name;
    // A std::string, because one type begins with a zero byte that would end a C string.
    std::string bytes;
    std::string want;  // "" for a bitmap block
  } cases[] = {
      {"empty", "", "too short for a bitmap block (0 bytes, its header alone is 64)"},
      {"no type", std::string(7, 'B'),
       "too short for a bitmap block (7 bytes, its header alone is 64)"},
      {"card block", header("CARD", 8), "not a bitmap block (its block type is \"CARD\")"},
      {"lower case", header("bmap", 200), "not a bitmap block (its block type is \"bmap\")"},
      {"unprintable", header(std::string("\0\x01\x7f\xff", 4), 64),
       "not a bitmap block (its block type is \"\\x00\\x01\\x7f\\xff\")"},
      {"quote and backslash", header("\"\\AB", 64),
       "not a bitmap block (its block type is \"\\\"\\\\AB\")"},
      {"header cut", header("BMAP", 63),
       "too short for a bitmap block (63 bytes, its header alone is 64)"},
      {"header whole", header("BMAP", 64), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    input in;
    // For the empty case this allocates zero bytes, which is allowed and still gives a pointer
    // that is not null.
    in.bytes.reset(new char[c.bytes.size()]);
    std::memcpy(in.bytes.get(), c.bytes.data(), c.bytes.size());
    in.length = c.bytes.size();
    testing::internal::CaptureStderr();
    bool ok = convert::checkbitmap("woba2rbit", "BMAP #1", in);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, c.want.empty());
    EXPECT_EQ(err, c.want.empty() ? "" : "woba2rbit: BMAP #1: " + c.want + "\n");
  }
}

// Only one final ".woba" in lower case is replaced, so "a.woba.woba" gives "a.woba.rbit". Any
// other name just gets ".rbit" added, even "card.WOBA" or an empty one.
TEST(outputnames, rbit) {
  struct {
    const char* input;
    const char* want;
  } cases[] = {
      {"BMAP #1234", "BMAP #1234.rbit"},
      {"card.woba", "card.rbit"},
      {"dir/card.woba", "dir/card.rbit"},
      {"card.WOBA", "card.WOBA.rbit"},
      {"card.woba.old", "card.woba.old.rbit"},
      {"a.woba.woba", "a.woba.rbit"},
      {".woba", ".rbit"},
      {"woba", "woba.rbit"},
      {"pic", "pic.rbit"},
      {"", ".rbit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(convert::rbitname(c.input), c.want);
  }
}

// Names made from an input only grow: "card.pbm" becomes "card.pbm.pbm", so the output never has
// the input's own name. A mask named after a given image instead drops one final ".pbm" first, so
// "out.pbm" and "out" both lead to "out_mask.pbm".
TEST(outputnames, pbm) {
  struct {
    const char* input;
    const char* bitmap;
    const char* mask;
  } cases[] = {
      {"BMAP #1234", "BMAP #1234.pbm", "BMAP #1234_mask.pbm"},
      {"card.woba", "card.woba.pbm", "card.woba_mask.pbm"},
      {"dir/card", "dir/card.pbm", "dir/card_mask.pbm"},
      {"card.pbm", "card.pbm.pbm", "card.pbm_mask.pbm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(convert::pbmname(c.input), c.bitmap);
    EXPECT_EQ(convert::pbmmaskname(c.input), c.mask);
  }
  // The mask beside a bitmap image named on the command line.
  struct {
    const char* bitmap;
    const char* mask;
  } given[] = {
      {"out.pbm", "out_mask.pbm"},
      {"out", "out_mask.pbm"},
      {"dir/x.pbm", "dir/x_mask.pbm"},
      {"x.PBM", "x.PBM_mask.pbm"},
      {"x.pbm.old", "x.pbm.old_mask.pbm"},
      {".pbm", "_mask.pbm"},
      {"pbm", "pbm_mask.pbm"},
  };
  for (const auto& g : given) {
    SCOPED_TRACE(g.bitmap);
    EXPECT_EQ(convert::masknamefor(g.bitmap), g.mask);
  }
}

}  // namespace
