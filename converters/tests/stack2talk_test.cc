// stack2talk as a user runs it: on one bare script and on the real stacks.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "testing/testhelp.h"

namespace {

// Small scripts written to a temporary directory, and whole stacks where they are available, are
// run through the program, and its printed text, JSON and exit status are checked. talk runs it
// inside the test's own directory, so files can be given by bare name. Status 0 goes with a clean
// result, 1 with a diagnostic or an input that cannot be read, and 2 with a command line that
// cannot be run.
hctest::runresult talk(const std::vector<std::string>& args, const hctest::tempdir& d) {
  return hctest::run(STACK2TALK_PATH, args, d.path());
}

TEST(Stack2talk, ScriptPrintsCanonically) {
  hctest::tempdir d;
  // Each statement has to change: the one-line if opens into a block, go next gains its card, and
  // 1+2*3 gets spaces but no parentheses.
  hctest::writeall(d.file("s.txt"), "on mouseUp\nif x then beep else go next\nput 1+2*3 into y\nend mouseUp\n");
  hctest::runresult r = talk({"--print", "--script", "s.txt"}, d);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "on mouseUp\n  if x then\n    beep\n  else\n    go next card\n  end if\n"
            "  put 1 + 2 * 3 into y\nend mouseUp\n");
  // What it prints is a fixed point.
  hctest::writeall(d.file("t.txt"), r.out);
  EXPECT_EQ(talk({"--print", "--script", "t.txt"}, d).out, r.out);
}

TEST(Stack2talk, JsonKeysAndStatus) {
  hctest::tempdir d;
  hctest::writeall(d.file("s.txt"),
                   "on mouseUp\nsend \"doMenu\" && x to HyperCard\ndoThis\nend mouseUp\n"
                   "function twice n\nglobal g\nreturn n * 2 +\nend twice\n"
                   "on doThis\nset the script of stack \"Home\" to empty\nget twice(1)\nend doThis\n");
  hctest::runresult r = talk({"--json", "--script", "s.txt"}, d);
  EXPECT_EQ(r.status, 1);  // a diagnostic
  nlohmann::json j = nlohmann::json::parse(r.out);
  ASSERT_EQ(j["scripts"].size(), 1u);
  const nlohmann::json& s = j["scripts"][0];
  EXPECT_EQ(s["object"], "script");
  ASSERT_EQ(s["handlers"].size(), 3u);
  EXPECT_EQ(s["handlers"][1]["name"], "twice");
  EXPECT_EQ(s["handlers"][1]["kind"], "function");
  EXPECT_EQ(s["handlers"][1]["line"], 5);
  // The send on the line before builds its message at run time and is not listed ahead of doThis.
  EXPECT_EQ(s["handlers"][0]["calls"][0]["name"], "doThis");
  EXPECT_EQ(s["handlers"][0]["calls"][0]["receivers"][0], "script");
  EXPECT_EQ(s["handlers"][2]["calls"][0]["kind"], "function");
  EXPECT_EQ(s["unparsed"], 1);
  ASSERT_EQ(s["diagnostics"].size(), 1u);
  EXPECT_EQ(s["diagnostics"][0]["line"], 7);
  EXPECT_EQ(s["diagnostics"][0]["kind"], "error");
  // "return n * 2 +" is 14 characters long, so column 15 is just past the plus, where the operand
  // is missing.
  EXPECT_EQ(s["diagnostics"][0]["column"], 15);
  EXPECT_EQ(s["globals"][0], "g");
  EXPECT_EQ(s["writes_other_scripts"], true);
  EXPECT_FALSE(s.contains("tree"));
  nlohmann::json t = nlohmann::json::parse(talk({"--json", "--tree", "--script", "s.txt"}, d).out);
  EXPECT_EQ(t["scripts"][0]["tree"][0]["statements"][1]["name"], "doThis");

  // Setting the script of me does not count as writing another script, unlike the stack "Home"
  // case above.
  hctest::writeall(d.file("clean.txt"), "on mouseUp\n  set the script of me to empty\nend mouseUp\n");
  hctest::runresult c = talk({"--json", "--script", "clean.txt"}, d);
  EXPECT_EQ(c.status, 0) << c.err;
  EXPECT_EQ(nlohmann::json::parse(c.out)["scripts"][0]["writes_other_scripts"], false);
}

TEST(Stack2talk, Refusals) {
  hctest::tempdir d;
  EXPECT_EQ(talk({}, d).status, 2);
  EXPECT_EQ(talk({"--bogus", "x"}, d).status, 2);
  hctest::runresult r = talk({"--script", "missing.txt"}, d);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("stack2talk: missing.txt: ", 0), 0u) << r.err;
  // The file can be read but is no stack, so this is status 1 and not a usage error.
  hctest::writeall(d.file("not.stak"), "hello");
  EXPECT_EQ(talk({"not.stak"}, d).status, 1);
}

TEST(Stack2talk, RealStacks) {
  if (hctest::sharedstacks().empty()) GTEST_SKIP() << "the real stacks are not at hand";
  hctest::tempdir d;
  std::size_t scripts = 0, writers = 0;
  for (const std::string& path : hctest::realstacks()) {
    SCOPED_TRACE(path);
    hctest::runresult r = talk({"--json", path}, d);
    // Any other status ends the test here, before the output is parsed as JSON.
    ASSERT_TRUE(r.status == 0 || r.status == 1) << r.err;
    nlohmann::json j = nlohmann::json::parse(r.out);
    bool diagnosed = false;
    for (const auto& s : j["scripts"]) {
      ++scripts;
      if (s["writes_other_scripts"] == true) ++writers;
      diagnosed = diagnosed || !s["diagnostics"].empty();
    }
    // Status 1 must mean that at least one script of this stack has a diagnostic, and 0 that none
    // has.
    EXPECT_EQ(r.status, diagnosed ? 1 : 0);
  }
  // An exact total over all the stacks: adding or removing a stack, or changing what is listed as
  // a script, changes it.
  EXPECT_EQ(scripts, 1078u);
  EXPECT_GT(writers, 0u);  // the self-copying block
}

}  // namespace
