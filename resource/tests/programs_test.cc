// The programs open a stack in any of its forms: blocksplit lists, and
// stack2png draws, a wrapped real stack exactly as the bare one.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/wrapwriters.h"
#include "testing/testhelp.h"

namespace {

std::string smallrealstack() {
  std::string dir = hctest::sharedstacks();
  return dir.empty() ? "" : dir + "/HyperMaus_A5.stak";
}

struct form {
  const char* name;
  std::string (*make)(const std::string& data);
};
const form forms[] = {
    {"MacBinary II", [](const std::string& d) { return wrapfix::macbinary("A5", d, "", 2); }},
    {"MacBinary I", [](const std::string& d) { return wrapfix::macbinary("A5", d, "", 1); }},
    {"AppleSingle", [](const std::string& d) { return wrapfix::applesingle("A5", d, ""); }},
    {"BinHex", [](const std::string& d) { return wrapfix::binhex("A5", d, ""); }},
};

TEST(Programs, BlocksplitListsAWrappedStackAsTheBareOne) {
  std::string path = smallrealstack();
  if (path.empty() || !hctest::exists(path)) GTEST_SKIP() << "real stacks not found";
  hctest::tempdir t;
  const std::string data = hctest::readall(path);
  hctest::writeall(t.file("bare"), data);
  hctest::runresult bare = hctest::run(BLOCKSPLIT_PATH, {"bare", "toc"}, t.path());
  ASSERT_EQ(bare.status, 0) << bare.err;
  for (const form& f : forms) {
    SCOPED_TRACE(f.name);
    hctest::writeall(t.file("wrapped"), f.make(data));
    hctest::runresult r = hctest::run(BLOCKSPLIT_PATH, {"wrapped", "toc"}, t.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, bare.out);
  }
  // Damage in the wrapper is reported and what it saved is still listed.
  std::string cut = wrapfix::macbinary("A5", data, "", 2);
  hctest::writeall(t.file("cut"), cut.substr(0, 128 + 4096));
  hctest::runresult r = hctest::run(BLOCKSPLIT_PATH, {"cut", "toc"}, t.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("blocksplit: cut: warning: data fork cut short: 4096 of 24576 bytes"),
            std::string::npos)
      << r.err;
  hctest::writeall(t.file("a.sit"), std::string("SIT!\0\0\0\0\0\0rLau", 14) + std::string(50, '\0'));
  r = hctest::run(BLOCKSPLIT_PATH, {"a.sit", "toc"}, t.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "blocksplit: a.sit: StuffIt archive: not opened here; unpack it with unar "
                   "(Debian package unar)\n");
}

// Pictures and parts alike: CapsKey_Demo's card has buttons drawn over its
// picture, so a wrapper that only the picture reader saw through would
// show. stack2html reads the same two ways.
TEST(Programs, Stack2pngAndStack2htmlDrawAWrappedStackAsTheBareOne) {
  std::string dir = hctest::sharedstacks();
  if (dir.empty() || !hctest::exists(dir + "/CapsKey_Demo.stak")) GTEST_SKIP() << "real stacks not found";
  hctest::tempdir t;
  const std::string data = hctest::readall(dir + "/CapsKey_Demo.stak");
  hctest::writeall(t.file("bare"), data);
  hctest::writeall(t.file("wrapped"), forms[3].make(data));
  std::vector<const char*> programs = {STACK2PNG_PATH};
#ifdef STACK2HTML_PATH
  programs.push_back(STACK2HTML_PATH);
#endif
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    ASSERT_EQ(hctest::run(program, {"bare", "a"}, t.path()).status, 0);
    hctest::runresult r = hctest::run(program, {"wrapped", "b"}, t.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto files = hctest::listdir(t.file("a"));
    ASSERT_EQ(files, hctest::listdir(t.file("b")));
    for (const std::string& f : files) {
      if (f.size() < 4 || f.substr(f.size() - 4) != ".png") continue;
      EXPECT_TRUE(hctest::readall(t.file("a/" + f)) == hctest::readall(t.file("b/" + f))) << f;
    }
    hctest::run("/bin/rm", {"-rf", "a", "b"}, t.path());
  }
}

}  // namespace

namespace {

// stack2json names the form the stack came in, lists its fork's resources
// and what the stack needs from outside.
TEST(Programs, Stack2jsonTellsSourceResourcesAndDependencies) {
  std::string dir = hctest::sharedstacks();
  if (dir.empty() || !hctest::exists(dir + "/HyperMaus_Spiel.stak")) GTEST_SKIP() << "real stacks not found";
  hctest::tempdir t;
  const std::string data = hctest::readall(dir + "/HyperMaus_Spiel.stak");
  const std::string fork = hctest::readall(dir + "/HyperMaus_Spiel.rsrc");
  hctest::writeall(t.file("spiel.bin"), wrapfix::macbinary("Spiel", data, fork, 2));
  hctest::writeall(t.file("bare"), data);
  hctest::runresult r = hctest::run(STACK2JSON_PATH, {"spiel.bin"}, t.path());
  ASSERT_EQ(r.status, 0) << r.err;
  nlohmann::json doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["source"]["wrapper"], "MacBinary II");
  EXPECT_EQ(doc["source"]["resource_fork"]["file"], "spiel.bin");
  ASSERT_EQ(doc["resources"].size(), 28u);
  EXPECT_EQ(doc["resources"][0], (nlohmann::json{{"type", "ICON"}, {"id", 14953},
                                                 {"name", "Fleet Return Arrow"}, {"size", 128}}));
  // Icons the buttons use that the fork lacks: none of its own ICONs.
  const nlohmann::json& missing = doc["dependencies"]["missing_icons"];
  EXPECT_EQ(missing, (nlohmann::json{9301, 15279, 22855}));
  for (const auto& res : doc["resources"])
    if (res["type"] == "ICON") {
      EXPECT_EQ(std::count(missing.begin(), missing.end(), res["id"]), 0);
    }
  EXPECT_TRUE(doc["dependencies"]["external_commands"].empty());

  r = hctest::run(STACK2JSON_PATH, {"bare"}, t.path());
  ASSERT_EQ(r.status, 0) << r.err;
  doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["source"]["wrapper"], "bare data fork");
  EXPECT_TRUE(doc["source"]["resource_fork"].is_null());
  EXPECT_TRUE(doc["resources"].empty());

  // A fork kept under a name of its own is named with --rsrc.
  hctest::writeall(t.file("kept.fork"), fork);
  r = hctest::run(STACK2JSON_PATH, {"--rsrc", "kept.fork", "bare"}, t.path());
  ASSERT_EQ(r.status, 0) << r.err;
  doc = nlohmann::json::parse(r.out);
  EXPECT_EQ(doc["source"]["resource_fork"]["file"], "kept.fork");
  EXPECT_EQ(doc["resources"].size(), 28u);
  r = hctest::run(STACK2JSON_PATH, {"bare", "--rsrc"}, t.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "stack2json: --rsrc: needs a file\n");
}

}  // namespace

namespace {

// Buttons show the stack's own icons: with its resource fork beside it, a
// HyperMaus_Spiel card draws the icon its button names and the index no
// longer lists it as missing; the same stack alone still lists it.
TEST(Programs, ButtonsDrawTheStacksOwnIcons) {
  std::string dir = hctest::sharedstacks();
  if (dir.empty() || !hctest::exists(dir + "/HyperMaus_Spiel.rsrc")) GTEST_SKIP() << "real stacks not found";
  hctest::tempdir t;
  hctest::writeall(t.file("Spiel.stak"), hctest::readall(dir + "/HyperMaus_Spiel.stak"));
  hctest::runresult r = hctest::run(STACK2PNG_PATH, {"Spiel.stak", "alone"}, t.path());
  ASSERT_EQ(r.status, 0) << r.err;
  hctest::writeall(t.file("Spiel.rsrc"), hctest::readall(dir + "/HyperMaus_Spiel.rsrc"));
  r = hctest::run(STACK2PNG_PATH, {"Spiel.stak", "withfork"}, t.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Card 3978's button 6 shows ICON 14953, "Fleet Return Arrow".
  EXPECT_FALSE(hctest::readall(t.file("alone/CARD #3978.png")) ==
               hctest::readall(t.file("withfork/CARD #3978.png")));
  const std::string alone = hctest::readall(t.file("alone/index.html"));
  const std::string withfork = hctest::readall(t.file("withfork/index.html"));
  EXPECT_NE(alone.find("icon 14953"), std::string::npos);
  EXPECT_EQ(withfork.find("icon 14953"), std::string::npos);
  // Icons the fork lacks are still listed.
  EXPECT_NE(withfork.find("icon 9301"), std::string::npos);
}

}  // namespace
