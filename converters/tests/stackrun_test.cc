// stackrun as a user runs it: traces of real stacks' buttons kept as golden
// files (checked by hand against the scripts), the message box, the crawl's
// JSON and the command line.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "testing/testhelp.h"

namespace {

const std::string stackrun = STACKRUN_PATH;
const std::string golden = GOLDEN_DIR;

// The real stack copied into a fresh folder: programs never run on the
// originals.
std::string copied(const hctest::tempdir& dir, const std::string& name) {
  std::string from = hctest::sharedstacks() + "/" + name;
  if (!hctest::exists(from)) return "";
  hctest::writeall(dir.file(name), hctest::readall(from));
  return name;
}

TEST(StackrunTest, TracesOfRealButtons) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "no real stacks";
  struct {
    const char* stack;
    std::vector<std::string> args;
    const char* want;
  } cases[] = {
      // play, a visual effect, and the go the button's hilite decides
      {"Sticks_2.0.stak", {"--click", "card button 1"}, "sticks-start.txt"},
      // a sound and an effect, twice from card to card
      {"HyperMaus_ba.stak", {"--click", "card button 1", "--click", "card button 1"}, "hypermaus-ba-next.txt"},
      // background arrows forth and back
      {"Eudora_Q_and_A.stak", {"--card", "2", "--click", "bkgnd button 1", "--click", "bkgnd button 2"},
       "eudora-arrows.txt"},
      // the self-copying block, run by closeBackground before the move: it
      // writes Home's script, and only the copy changes
      {"HyperMaus_H4.5.stak", {"--card", "101", "--click", "card button id 3"}, "hypermaus-h45-selfcopy.txt"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.want);
    hctest::tempdir dir;
    std::string name = copied(dir, c.stack);
    ASSERT_FALSE(name.empty()) << c.stack << " is missing from the real stacks";
    std::string before = hctest::readall(dir.file(name));
    std::vector<std::string> args = c.args;
    args.push_back(name);
    hctest::runresult r = hctest::run(stackrun, args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, hctest::readall(golden + "/" + c.want));
    EXPECT_EQ(hctest::readall(dir.file(name)), before);  // never written
  }
}

TEST(StackrunTest, MessageBoxAndCrawl) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "no real stacks";
  hctest::tempdir dir;
  std::string name = copied(dir, "HyperMaus_ba.stak");
  ASSERT_FALSE(name.empty());
  hctest::runresult r =
      hctest::run(stackrun, {"--do", "put the number of cards\nput 2 + 3 & \"x\"\nput word 2 of \"a b c\"", name}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "7\n5x\nb\n");
  r = hctest::run(stackrun, {"--do", "put 1\nput nosuchfunction(2)", name}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "1\n");
  EXPECT_EQ(r.err, "stackrun: --do: not available here: nosuchfunction in card id 3008, line 2\n");
  r = hctest::run(stackrun, {"--do", "repeat forever\nend repeat", "--steps", "500", name}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("stopped after 500 statements"), std::string::npos) << r.err;

  r = hctest::run(stackrun, {"--crawl", "--json", name}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    auto j = nlohmann::json::parse(line);
    for (const char* k : {"card", "layer", "part_id", "outcome", "detail", "to_card"})
      EXPECT_TRUE(j.contains(k)) << k << " in " << line;
    EXPECT_EQ(j["outcome"], "moved") << line;
    ++count;
  }
  EXPECT_EQ(count, 7);
}

// idle goes to the current card after each action, --idle times; an idle
// that never ends is stopped by the step limit and reported.
TEST(StackrunTest, Idle) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "no real stacks";
  hctest::tempdir dir;
  std::string name = copied(dir, "HyperMaus_ba.stak");
  ASSERT_FALSE(name.empty());
  const std::string counting =
      "set the script of this card to \"on idle\" & return & \"global n\" & return & \"add 1 to n\" & return & "
      "\"end idle\"";
  struct {
    std::vector<std::string> idle;
    const char* want;
  } cases[] = {
      {{}, "1\n"},
      {{"--idle", "3"}, "3\n"},
      {{"--idle", "0"}, "\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.want);
    std::vector<std::string> args = c.idle;
    for (const std::string& a : {std::string("--do"), counting, std::string("--do"), std::string("global n\nput n"), name})
      args.push_back(a);
    hctest::runresult r = hctest::run(stackrun, args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.want);
  }

  const std::string endless =
      "set the script of this card to \"on idle\" & return & \"repeat forever\" & return & \"end repeat\" & "
      "return & \"end idle\"";
  hctest::runresult r = hctest::run(stackrun, {"--steps", "500", "--do", endless, "--do", "put 1", name}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("stackrun: idle: stopped after 500 statements"), std::string::npos) << r.err;
  // After any other action the idle's end is a line of its trace, and the
  // action keeps its own outcome.
  r = hctest::run(stackrun, {"--steps", "500", "--send", endless, name}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\n  idle: error: stopped after 500 statements"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n  finished, on card id"), std::string::npos) << r.out;
}

// A damaged stack's problems are reported as stack2json reports them, in
// the same words, and make the status 1; the crawl still runs, and a file
// that is no stack is refused.
TEST(StackrunTest, ProblemsAsTheOtherPrograms) {
  hctest::tempdir dir;
  const std::string sample = hctest::readall(std::string(HC_SOURCE_DIR) + "/samples/sample.stak");
  hctest::writeall(dir.file("cut.stak"), sample.substr(0, sample.size() * 2 / 3));
  hctest::writeall(dir.file("none.stak"), std::string(3000, 'x'));
  for (const char* name : {"cut.stak", "none.stak"}) {
    SCOPED_TRACE(name);
    hctest::runresult want = hctest::run(STACK2JSON_PATH, {"-o", "out.json", name}, dir.path());
    ASSERT_EQ(want.status, 1);
    ASSERT_NE(want.err, "");
    std::string err;
    std::istringstream lines(want.err);
    for (std::string line; std::getline(lines, line);) err += "stackrun" + line.substr(line.find(':')) + "\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--crawl", name},
                                                 std::vector<std::string>{"--send", "openCard", name}}) {
      hctest::runresult r = hctest::run(stackrun, args, dir.path());
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, err);
      EXPECT_EQ(r.out.empty(), std::string(name) == "none.stak");
    }
  }
}

TEST(StackrunTest, CommandLine) {
  hctest::tempdir dir;
  struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } cases[] = {
      {{}, 2, "stackrun: usage: stackrun [OPTION]... STACK (see --help)\n"},
      {{"--bogus", "x"}, 2, "stackrun: --bogus: unknown option (see --help)\n"},
      {{"x", "--click"}, 2, "stackrun: --click: needs a value\n"},
      {{"--steps", "0", "x"}, 2, "stackrun: --steps 0: not a number from 1 to 1000000000\n"},
      {{"a", "b"}, 2, "stackrun: too many arguments: one stack, or --crawl (see --help)\n"},
      {{"missing.stak"}, 1, "stackrun: missing.stak: No such file or directory\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.err);
    hctest::runresult r = hctest::run(stackrun, c.args, dir.path());
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
