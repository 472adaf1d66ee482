// A program stopped by SIGINT or SIGTERM in the middle of a long run: it dies
// of the signal, as the shell expects, and leaves no temporary file behind.
// The signal is sent the moment a temporary file is seen in the output
// folder, so that one is surely in flight. (stack2png makes a new file
// unnamed and names it whole, so its temporaries are seen only where a file
// already stands at the name.)
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/stackbuilder.h"
#include "testing/testhelp.h"
#include "testing/woba_encoder.h"

namespace {

// Temporary files are hidden (".hc..."); no output of these programs is.
struct census {
  int hidden = 0;
  int shown = 0;
};
census count(const std::string& dir) {
  census c;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return c;
  while (dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    ++(n[0] == '.' ? c.hidden : c.shown);
  }
  ::closedir(d);
  return c;
}

struct outcome {
  bool caught = false;  // a temporary file was seen before the signal went
  int status = 0;
};

// Starts program in cwd, sends sig as soon as a few finished files show in
// outdir and, with `hidden`, a temporary beside them (or when the program
// has ended), and waits for it.
outcome interrupt(const std::string& program, const std::vector<std::string>& args,
                  const std::string& cwd, const std::string& outdir, int sig, bool hidden) {
  outcome o;
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const census c = count(outdir);
    if ((c.hidden > 0 || !hidden) && c.shown >= 3) {
      o.caught = true;
      break;
    }
    if (::waitpid(pid, &o.status, WNOHANG) == pid) return o;
    ::usleep(100);  // leaves the program the processor on a small machine
  }
  ::kill(pid, sig);
  ::waitpid(pid, &o.status, 0);
  return o;
}

hcfix::bmapinput noise(std::int32_t id, int w, int h, std::uint32_t seed) {
  hcfix::bmapinput in;
  in.id = id;
  in.card = {0, 0, h, w};
  in.image = hcfix::randomimage(w, h, seed);
  in.imagerect = {0, 0, h, w};
  in.mask = hcfix::maskkind::none;
  in.opts.seed = seed;
  return in;
}

TEST(Interrupted, NoTemporaryFileLeft) {
  // blocksplit: large blocks, so that each one takes a while to write.
  std::string blocks;
  for (std::int32_t i = 1; i <= 40; ++i) {
    blocks += hcfix::makeblock("DATA", i, std::string(std::size_t(1) << 20, char('a' + i % 26)));
  }
  // stack2png: cards of noise, none like another, so that every one is
  // encoded afresh.
  hcfix::stackplan plan;
  plan.cardwidth = 512;
  plan.cardheight = 342;
  plan.backgrounds = {{1000, 0}};
  for (std::int32_t i = 0; i < 60; ++i) {
    plan.cards.push_back({3000 + i, 1000, 10 + i});
    plan.bitmaps.push_back(hcfix::buildbmap(noise(10 + i, 512, 342, 100 + i)));
  }
  const std::string stack = hcfix::buildstack(plan);

  struct testcase {
    const char* name;
    std::string program;
    int sig;
    bool over;  // the output folder already holds every file, from a whole run
  };
  const testcase cases[] = {
      {"blocksplit, SIGINT", BLOCKSPLIT_PATH, SIGINT, false},
      {"blocksplit, SIGTERM", BLOCKSPLIT_PATH, SIGTERM, false},
      {"stack2png over its files, SIGINT", STACK2PNG_PATH, SIGINT, true},
      {"stack2png over its files, SIGTERM", STACK2PNG_PATH, SIGTERM, true},
      {"stack2png into an empty folder, SIGTERM", STACK2PNG_PATH, SIGTERM, false},
  };
  for (const testcase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool split = c.program == BLOCKSPLIT_PATH;
    // stack2png encodes a picture before its file is opened, so a file is
    // in flight only while it is written: a run can pass every one between
    // two looks. Runs are tried afresh until one is caught with a file in
    // flight.
    for (int attempt = 0; attempt < 30; ++attempt) {
      hctest::tempdir dir;
      hctest::writeall(dir.file("s.stak"), split ? blocks : stack);
      ASSERT_EQ(::mkdir(dir.file("out").c_str(), 0755), 0);
      // blocksplit writes into its working directory.
      const std::string cwd = split ? dir.file("out") : dir.path();
      const std::vector<std::string> args =
          split ? std::vector<std::string>{"../s.stak"} : std::vector<std::string>{"s.stak", "out"};
      if (c.over) {
        ASSERT_EQ(hctest::run(c.program, args, cwd).status, 0) << "the whole run";
        ASSERT_GE(count(dir.file("out")).shown, 120);
      }
      outcome o = interrupt(c.program, args, cwd, dir.file("out"), c.sig, split || c.over);
      if (!o.caught && attempt + 1 < 30) continue;
      ASSERT_TRUE(o.caught) << "every run ended before it was caught in the middle";
      ASSERT_TRUE(WIFSIGNALED(o.status)) << "status " << o.status;
      EXPECT_EQ(WTERMSIG(o.status), c.sig);
      EXPECT_EQ(count(dir.file("out")).hidden, 0);
      break;
    }
  }
}

}  // namespace
