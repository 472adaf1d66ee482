/*
 * Runs the command-line helpers on made-up argument lists and compares the status, the text
 * printed and the values parsed. In both helpers an empty status means that the program goes on,
 * while a number is the exit status it ends with: 0 after help or version text, 1 when that text
 * can't be written, 2 for a command line that is refused. The first half writes to a descriptor
 * given by the test; the second captures the standard streams.
 */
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

// The call finishes before anything is read, so its text has to fit in the pipe's buffer. The
// write end is closed before the loop, as read reports the end of a pipe only once no writer is
// left; otherwise the loop would wait forever.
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

// With another argument before or after the option nothing is printed and the status stays empty,
// and neither a shortened name nor a single dash is taken for it.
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
  // /dev/full opens like an ordinary file but fails each write with ENOSPC, which gives the
  // message below its reason.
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

namespace {

struct parsed {
  std::optional<int> status;
  base::commandline cl;
  std::string err;
};

// The program's name goes in front as argv[0], so the test rows list only what follows it.
// Messages are gathered from standard error, where parse writes them.
parsed parseof(const base::programinfo& p, std::vector<const char*> argv) {
  argv.insert(argv.begin(), p.name);
  parsed r;
  testing::internal::CaptureStderr();
  r.status = base::parse(p, static_cast<int>(argv.size()), argv.data(), r.cl);
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

// Takes the shared options and a flag of its own. It names no limit on operands, yet below two are
// taken and three refused, so the default limit is two.
const base::programinfo stackprogram = {
    "prog", "prog [-j N] [--draft] [--rsrc FILE] [--encoding NAME] STACK [OUT]", "Usage\n",
    base::rsrcoption | base::encodingoption | base::threadsoption | base::outputoption |
        base::resourcesoption,
    {"--draft"}};

TEST(Cli, ReadsTheSharedOptionsTheProgramTakes) {
  const std::string fork = "/dev/null";  // any file that can be opened
  // A value may be joined to its option or follow it, as in -j12 and -j 3. A refused thread count
  // is quoted apart from the option either way, so -j1025 is reported as -j 1025.
  struct {
    const char* name;
    std::vector<const char*> argv;
    std::optional<int> status;
    std::vector<std::string> operands;
    std::string err;
  } cases[] = {
      {"operands", {"a", "b"}, std::nullopt, {"a", "b"}, ""},
      {"dash alone is an operand", {"a", "-"}, std::nullopt, {"a", "-"}, ""},
      {"after --", {"--", "-j", "--rsrc"}, std::nullopt, {"-j", "--rsrc"}, ""},
      {"every value form", {"-j", "3", "--encoding=X", "--rsrc", "/dev/null", "--draft", "s"},
       std::nullopt, {"s"}, ""},
      {"joined thread count", {"-j12", "s"}, std::nullopt, {"s"}, ""},
      {"-o takes the next argument", {"a", "-o", "-", "b"}, std::nullopt, {"a", "b"}, ""},
      {"-o last", {"a", "-o"}, 2, {}, "prog: -o: needs a file\n"},
      {"-o joined and empty", {"-o", "", "a"}, 2, {}, "prog: -o: needs a file\n"},
      {"no operand", {}, 2, {}, "prog: usage: " + std::string(stackprogram.usage) + "\n"},
      {"options but no operand", {"-j", "2"}, 2, {}, "prog: usage: " + std::string(stackprogram.usage) + "\n"},
      {"too many", {"a", "b", "c"}, 2, {}, "prog: too many arguments (see --help)\n"},
      {"unknown", {"--frob", "a"}, 2, {}, "prog: --frob: unknown option (see --help)\n"},
      {"flag with a value glued on", {"--draft=1", "a"}, 2, {}, "prog: --draft=1: unknown option (see --help)\n"},
      {"--rsrc last", {"a", "--rsrc"}, 2, {}, "prog: --rsrc: needs a file\n"},
      {"--encoding last", {"a", "--encoding"}, 2, {}, "prog: --encoding: needs an encoding name\n"},
      {"--encoding= empty", {"--encoding=", "a"}, 2, {}, "prog: --encoding: needs an encoding name\n"},
      {"-j last", {"a", "-j"}, 2, {}, "prog: -j: needs a number of threads from 1 to 1024\n"},
      {"-j zero", {"-j", "0", "a"}, 2, {}, "prog: -j 0: not a number of threads from 1 to 1024\n"},
      {"-j too many", {"-j1025", "a"}, 2, {}, "prog: -j 1025: not a number of threads from 1 to 1024\n"},
      {"-j not a number", {"-j", "4x", "a"}, 2, {}, "prog: -j 4x: not a number of threads from 1 to 1024\n"},
      {"--resources last", {"a", "--resources"}, 2, {}, "prog: --resources: needs a file\n"},
      {"--resources empty", {"--resources", "", "a"}, 2, {}, "prog: --resources: needs a file\n"},
      {"--rsrc missing file", {"--rsrc", "no/such/fork", "a"}, 2, {},
       "prog: --rsrc no/such/fork: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    parsed r = parseof(stackprogram, c.argv);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    if (!c.status) {
      EXPECT_EQ(r.cl.operands, c.operands);
    }
  }
  // The rows above check operands and messages only; this call checks that the values land in
  // their fields, with -oout as the joined form of -o.
  parsed r = parseof(stackprogram,
                     {"-j", "3", "--encoding=X", "--rsrc", fork.c_str(), "--draft", "-oout", "s"});
  EXPECT_EQ(r.cl.threads, 3u);
  EXPECT_EQ(r.cl.output, "out");
  EXPECT_EQ(r.cl.encoding, "X");
  EXPECT_EQ(r.cl.rsrc, fork);
  EXPECT_TRUE(r.cl.has("--draft"));
  // --resources is kept every time, in order; its files are opened later.
  r = parseof(stackprogram, {"--resources", "Home", "s", "--resources", "System"});
  EXPECT_EQ(r.status, std::nullopt);
  EXPECT_EQ(r.cl.resources, (std::vector<std::string>{"Home", "System"}));
}

TEST(Cli, AnOptionTheProgramDoesNotTakeIsUnknown) {
  const base::programinfo bare = {"prog", "prog FILE", "Usage\n"};
  for (const char* option : {"-j", "--rsrc", "--resources", "--encoding", "--draft", "-o"}) {
    SCOPED_TRACE(option);
    // The 1 after the option would do as a thread count or a file name, so what is refused is the
    // option itself, not its value.
    parsed r = parseof(bare, {option, "1", "a"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("prog: ") + option + ": unknown option (see --help)\n");
  }
  // Where every argument is an operand, a block type or file name may start
  // with '-', and any number of them is taken.
  base::programinfo operands = bare;
  operands.operandsonly = true;
  // Zero lifts the limit on operands; even -- is kept as one here instead of ending the options.
  operands.maxoperands = 0;
  parsed r = parseof(operands, {"-j", "--", "x", "y"});
  EXPECT_EQ(r.status, std::nullopt);
  EXPECT_EQ(r.cl.operands, (std::vector<std::string>{"-j", "--", "x", "y"}));
}

TEST(Cli, NoArgumentPrintsTheProgramsOwnLineAndTheUsage) {
  base::programinfo p = {"prog", "prog FILE", "Usage\n"};
  // The program's own line goes to standard output while the usage line still goes to standard
  // error, so the two streams are captured apart; the status stays 2.
  p.noargument = "Not enough parameters.";
  testing::internal::CaptureStdout();
  parsed r = parseof(p, {});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Not enough parameters.\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "prog: usage: prog FILE\n");
}

}  // namespace
