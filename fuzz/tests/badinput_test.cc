// Inputs that cannot be read as files of bytes: a missing path, a directory,
// a FIFO that no one writes to, a file without read permission. Each program
// says so in one line naming the path, creates nothing, and exits 1 (an empty
// FIFO is an empty stack to blocksplit: nothing to do, exit 0).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fuzz/tests/hardening.h"

namespace {

using hardening::expectclean;
using hctest::childresult;
using hctest::childspec;
using hctest::linecount;

struct program {
  const char* name;
  std::string path;
  int emptystatus;  // for an input with no bytes at all
};

std::vector<program> programs() {
  return {{"blocksplit", hardening::blocksplit, 1},  // no bytes are no stack
          {"woba2rbit", hardening::woba2rbit, 1},
          {"woba2pbm", hardening::woba2pbm, 1}};
}

enum class kind { missing, directory, emptyfifo, unreadable };

// Opens the FIFO's write end once the program has opened its read end, and
// closes it at once: the program reads an end of file.
void writernow(const std::string& fifo) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    if (errno != ENXIO) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "the program never opened " << fifo;
  // Free it anyway, so that the test does not hang.
  int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
}

TEST(BadInputs, EveryProgram) {
  const bool root = ::geteuid() == 0;
  const bool nobody = root && hctest::candropprivileges({hardening::blocksplit,
                                                         hardening::woba2rbit, hardening::woba2pbm});
  struct {
    const char* name;
    kind what;
  } cases[] = {
      {"missing", kind::missing},
      {"directory", kind::directory},
      {"FIFO with nothing written", kind::emptyfifo},
      {"no read permission", kind::unreadable},
  };
  for (const program& p : programs()) {
    for (const auto& k : cases) {
      SCOPED_TRACE(std::string(p.name) + ": " + k.name);
      if (k.what == kind::unreadable && root && !nobody) {
        std::printf("skipped: %s on a file without read permission (root, cannot drop)\n",
                    p.name);
        continue;
      }
      hctest::tempdir d;
      // Writable for everyone, so that a run as nobody could write outputs
      // had it read its input.
      ::chmod(d.path().c_str(), 0777);
      const std::string in = d.file("in");
      childspec plan;
      plan.program = p.path;
      plan.args = {in};
      plan.cwd = d.path();
      switch (k.what) {
        case kind::missing: break;
        case kind::directory: ASSERT_EQ(::mkdir(in.c_str(), 0777), 0); break;
        case kind::emptyfifo:
          ASSERT_EQ(::mkfifo(in.c_str(), 0666), 0);
          plan.started = [in] { writernow(in); };
          break;
        case kind::unreadable:
          hctest::writeall(in, hardening::generatedbitmap());
          ASSERT_EQ(::chmod(in.c_str(), 0), 0);
          plan.asnobody = root;
          break;
      }
      childresult r = hctest::runchild(plan);
      expectclean(r, p.name);
      const int want = k.what == kind::emptyfifo ? p.emptystatus : 1;
      EXPECT_EQ(r.status, want);
      if (want == 0) {
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(linecount(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(in), std::string::npos) << r.err;
      }
      std::vector<std::string> left = hctest::listdir(d.path());
      EXPECT_EQ(left, k.what == kind::missing ? std::vector<std::string>{}
                                              : std::vector<std::string>{"in"});
    }
  }
}

}  // namespace
