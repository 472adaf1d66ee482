#include "base/cli.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/version.h"

namespace {

// What helporversion wrote to a pipe, and the status it gave.
struct answer {
  std::optional<int> status;
  std::string out;
};

answer ask(std::vector<const char*> argv) {
  int p[2];
  EXPECT_EQ(::pipe(p), 0);
  answer a;
  a.status = base::helporversion(static_cast<int>(argv.size()), argv.data(), "prog",
                                 "Usage: prog file\n", p[1]);
  ::close(p[1]);
  char buf[256];
  ssize_t n;
  while ((n = ::read(p[0], buf, sizeof buf)) > 0) a.out.append(buf, static_cast<size_t>(n));
  ::close(p[0]);
  return a;
}

TEST(Cli, AnswersOnlyWhenTheOptionIsTheOneArgument) {
  const std::string version = std::string("prog ") + base::version + "\n";
  struct {
    const char* name;
    std::vector<const char*> argv;
    std::optional<int> status;
    std::string out;
  } cases[] = {
      {"help", {"prog", "--help"}, 0, "Usage: prog file\n"},
      {"version", {"prog", "--version"}, 0, version},
      {"no argument", {"prog"}, std::nullopt, ""},
      {"a file named like the option", {"prog", "./--help"}, std::nullopt, ""},
      {"option and more", {"prog", "--help", "out"}, std::nullopt, ""},
      {"file then option", {"prog", "in", "--version"}, std::nullopt, ""},
      {"prefix only", {"prog", "--hel"}, std::nullopt, ""},
      {"single dash", {"prog", "-help"}, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer a = ask(c.argv);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.out, c.out);
  }
}

TEST(Cli, UnwritableOutputFailsWithStatusOne) {
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  const char* argv[] = {"prog", "--version", nullptr};
  testing::internal::CaptureStderr();
  std::optional<int> status = base::helporversion(2, argv, "prog", "Usage\n", fd);
  std::string err = testing::internal::GetCapturedStderr();
  ::close(fd);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, "prog: standard output: No space left on device\n");
}

}  // namespace
