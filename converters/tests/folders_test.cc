// stack2png, stack2html and stack2res over a folder of stacks: each stack's
// folder as its own run writes it, in OUT/BELOW for several, the same bytes
// for any number of threads, the worst status, and no input ever written
// over.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "converters/tests/stackfolder.h"
#include "testing/testhelp.h"

namespace {

namespace fs = std::filesystem;

// The names of the files that differ between two trees, or are in one only.
std::vector<std::string> differ(const std::map<std::string, std::string>& a,
                                const std::map<std::string, std::string>& b) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : a)
    if (!b.count(name) || b.at(name) != bytes) out.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out.push_back(name);
  return out;
}

// Every file below `top`, by its path below it, with its bytes.
std::map<std::string, std::string> tree(const std::string& top) {
  std::map<std::string, std::string> out;
  if (!fs::is_directory(top)) return out;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), top).string()] = hctest::readall(e.path());
  }
  return out;
}

struct program {
  const char* path;
  const char* suffix;
};
const program programs[] = {
    {STACK2PNG_PATH, ".pictures"}, {STACK2HTML_PATH, ".site"}, {STACK2RES_PATH, ".resources"}};

// The stacks of the folder, by their path below it.
const char* const stacks[] = {"Home.stak",     "damaged.stak",   "game/End.stak",
                              "game/Start.stak", "old/bare",     "old/wrapped.bin",
                              "private.stak"};

TEST(Folders, EachStackAsItsOwnRunWritesIt) {
  foldertest::stackfolder f;
  for (const program& p : programs) {
    SCOPED_TRACE(p.path);
    const std::string out = f.dir.file(std::string("all") + p.suffix);
    hctest::runresult all = hctest::run(p.path, {"-o", out, f.root}, f.dir.path());
    EXPECT_EQ(all.status, 1) << all.err;  // the damaged stack (and forks missing, for stack2res)
    EXPECT_EQ(all.out, "");
    EXPECT_NE(all.err.find("damaged.stak: STAK #-1 at 112: checksum"), std::string::npos)
        << all.err;
    for (const char* s : stacks) {
      SCOPED_TRACE(s);
      const std::string one = f.dir.file("one-" + std::to_string(std::hash<std::string>{}(s)) + p.suffix);
      hctest::runresult r = hctest::run(p.path, {f.root + "/" + s, one}, f.dir.path());
      const auto want = tree(one);
      // The game's pages link to each other's in the collection: the cards
      // that show its "Go" button.
      const bool linked = std::string(p.suffix) == ".site" && std::string(s).starts_with("game/");
      const std::vector<std::string> pages = {"card-0001.html", "card-0003.html"};
      EXPECT_EQ(differ(tree(out + "/" + s + p.suffix), want),
                linked ? pages : std::vector<std::string>{});
      if (std::string(p.suffix) != ".resources") {
        EXPECT_FALSE(want.empty());
      }
    }
    // Nothing but the stacks' folders (and the collection's pages).
    std::size_t folders = 0;
    for (const auto& e : fs::recursive_directory_iterator(out))
      folders += e.is_directory() && e.path().string().ends_with(p.suffix);
    EXPECT_LE(folders, std::size(stacks));
  }
}

TEST(Folders, SameBytesForAnyNumberOfThreads) {
  foldertest::stackfolder f;
  for (const program& p : programs) {
    SCOPED_TRACE(p.path);
    std::vector<std::map<std::string, std::string>> trees;
    std::vector<std::string> errs;
    for (const char* j : {"-j1", "-j8", "-j3"}) {
      const std::string out = f.dir.file(std::string(j) + p.suffix);
      hctest::runresult r = hctest::run(p.path, {j, "-o", out, f.root}, f.dir.path());
      EXPECT_EQ(r.status, 1);
      trees.push_back(tree(out));
      // The diagnostics name the output folder; alike once it is taken out.
      std::string err = r.err;
      for (std::size_t at; (at = err.find(out)) != std::string::npos;) err.replace(at, out.size(), "OUT");
      errs.push_back(err);
    }
    EXPECT_FALSE(trees[0].empty());
    EXPECT_EQ(differ(trees[0], trees[1]), std::vector<std::string>{});
    EXPECT_EQ(differ(trees[0], trees[2]), std::vector<std::string>{});
    EXPECT_EQ(errs[0], errs[1]);
    EXPECT_EQ(errs[0], errs[2]);
  }
}

TEST(Folders, BesideEachStackAndNeverOverAnInput) {
  foldertest::stackfolder f;
  const auto before = tree(f.root);
  const std::string home = f.root + "/Home.stak", start = f.root + "/game/Start.stak";
  for (const program& p : programs) {
    SCOPED_TRACE(p.path);
    // Two stacks: the second is an input too, and each gets its own folder.
    hctest::runresult r = hctest::run(p.path, {home, start}, f.dir.path());
    EXPECT_TRUE(hctest::exists(home + p.suffix)) << r.err;
    EXPECT_EQ(hctest::exists(start + p.suffix), std::string(p.suffix) != ".resources") << r.err;
    // A folder holding stacks as the second operand is an input, not OUT.
    r = hctest::run(p.path, {home, f.root + "/game"}, f.dir.path());
    EXPECT_TRUE(hctest::exists(f.root + "/game/End.stak" + p.suffix) ||
                std::string(p.suffix) == ".resources");
    // Today's STACK OUT, OUT a new name.
    const std::string out = f.dir.file(std::string("named") + p.suffix);
    r = hctest::run(p.path, {home, out}, f.dir.path());
    EXPECT_TRUE(fs::is_directory(out)) << r.err;
    EXPECT_FALSE(tree(out).empty());
  }
  for (const auto& [name, bytes] : before) {
    if (name.find(".pictures/") != std::string::npos) continue;
    EXPECT_EQ(hctest::readall(f.root + "/" + name), bytes) << name;
  }
}

TEST(Folders, NamesThatMeetAreKeptApart) {
  foldertest::stackfolder f;
  // Two folders, each with a Home.stak: the second gets "-2".
  const std::string other = f.dir.file("other");
  ::mkdir(other.c_str(), 0777);
  hctest::writeall(other + "/Home.stak", hctest::readall(f.root + "/Home.stak"));
  const std::string out = f.dir.file("out");
  hctest::runresult r =
      hctest::run(STACK2HTML_PATH, {"-o", out, f.root + "/game", other},
                  f.dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* s : {"End.stak.site", "Start.stak.site", "Home.stak.site"})
    EXPECT_TRUE(fs::is_directory(out + "/" + s)) << s;
  // A second Home in another argument.
  r = hctest::run(STACK2HTML_PATH, {"-o", out, other, f.root + "/Home.stak"}, f.dir.path());
  EXPECT_TRUE(fs::is_directory(out + "/Home.stak-2.site")) << r.err;
  // --rsrc names the fork of one stack.
  r = hctest::run(STACK2PNG_PATH, {"--rsrc", f.root + "/Home.rsrc", f.root}, f.dir.path());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "stack2png: --rsrc: names the fork of one stack; 7 stacks were given\n");
}

// The index says which externals each stack's scripts call and whether its
// fork holds them; a call its own handler takes is none.
TEST(Folders, TheIndexSaysWhichExternalsAreMissing) {
  hctest::tempdir d;
  const std::string root = d.file("stacks");
  ::mkdir(root.c_str(), 0777);
  hcfix::contentplan p = stacktest::sampleplan(10);
  p.script = "on openStack\r  zap\r  put Extra() into x\r  helper\rend openStack\r"
             "on helper\rend helper";
  hctest::writeall(root + "/calls.stak", hcfix::buildcontent(p));
  hctest::writeall(root + "/calls.rsrc", wrapfix::fork({{"XCMD", 300, "Zap", "code"},
                                                        {"XFCN", 301, "Spare", "code"}}));
  hctest::writeall(root + "/plain.stak", hcfix::buildcontent(stacktest::sampleplan(10)));
  hctest::runresult r = hctest::run(STACK2HTML_PATH, {"-o", d.file("site"), root}, d.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string index = hctest::readall(d.file("site/index.html"));
  EXPECT_NE(index.find("<td>Extra() (missing), zap (present), XFCN Spare</td>"),
            std::string::npos)
      << index;
  EXPECT_EQ(index.find("helper"), std::string::npos);
}

TEST(Folders, OneSiteForACollection) {
  foldertest::stackfolder f;
  hctest::runresult r = hctest::run(STACK2HTML_PATH, {f.root}, f.dir.path());
  EXPECT_EQ(r.status, 1) << r.err;
  // A folder alone: its sites in one beside it.
  const std::string site = f.root + ".site";
  const std::string index = hctest::readall(site + "/index.html");
  for (const char* want : {"href=\"game/End.stak.site/index.html\">End.stak<", ">wrong<", ">private<",
                           ">XCMD Flash<", ">1.x (8)<", "Find cards in every stack"}) {
    EXPECT_NE(index.find(want), std::string::npos) << want;
  }
  // The game's two stacks go to each other: by a card's name, by a Mac path.
  EXPECT_NE(hctest::readall(site + "/game/Start.stak.site/card-0001.html")
                .find("href=\"../../game/End.stak.site/card-0003.html\""),
            std::string::npos);
  EXPECT_NE(hctest::readall(site + "/game/End.stak.site/card-0003.html")
                .find("href=\"../../game/Start.stak.site/index.html\""),
            std::string::npos);
  // One search over every stack's cards.
  const std::string search = hctest::readall(site + "/search.js");
  EXPECT_EQ(search.rfind("var hcCollection = [{\"href\":\"Home.stak.site/card-0001.html\"", 0), 0u)
      << search.substr(0, 200);
  EXPECT_NE(search.find("\"stack\":\"wrapped.bin\""), std::string::npos);
  EXPECT_TRUE(hctest::exists(site + "/collection.js"));
  // Nothing beside the stacks themselves.
  EXPECT_FALSE(hctest::exists(f.root + "/Home.stak.site"));
}

}  // namespace
