// stack2res --resources: the icons the stack's buttons show and the sounds
// its scripts play that its own fork lacks, as the named forks give them,
// each fork's in a folder of its own beside the stack's resources.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/contentbuilder.h"
#include "testing/testhelp.h"
#include "testing/wrapwriters.h"

namespace {

std::string iconbits(char fill) { return std::string(128, fill); }

std::string sound() { return wrapfix::snd(1, wrapfix::standard(std::string(64, '\x80'), 0x56220000u)); }

// A card with buttons showing icons 128, 200 and 300; the card's script
// plays "Boing" (and stops), a button's plays harp.
std::string buildstack() {
  hcfix::contentplan plan;
  plan.fonts = {{3, "Geneva"}};
  hcfix::clayer bg;
  bg.id = 2000;
  hcfix::ccard c;
  c.id = 3000;
  c.background = 2000;
  c.script = "on openCard\r  play \"Boing\"\r  play stop\rend openCard";
  for (int i = 0; i < 3; ++i) {
    hcfix::cpart b;
    b.id = i + 1;
    b.type = 1;
    b.left = 10 + 60 * i;
    b.right = b.left + 50;
    b.icon = static_cast<std::int16_t>(i == 0 ? 128 : i == 1 ? 200 : 300);
    if (i == 0) b.script = "on mouseUp\r  play harp tempo 200\rend mouseUp";
    c.parts.push_back(b);
  }
  plan.cards = {c};
  plan.backgrounds = {bg};
  return hcfix::buildcontent(plan);
}

// "folder: file file ..." for each group of from_resources.
std::vector<std::string> groups(const nlohmann::json& index) {
  std::vector<std::string> got;
  if (!index.contains("from_resources")) return got;
  for (const auto& g : index["from_resources"]) {
    std::string line = g["folder"].get<std::string>() + ":";
    for (const auto& r : g["resources"]) line += " " + r["file"].get<std::string>();
    got.push_back(line);
  }
  return got;
}

TEST(Stack2resResources, WhatTheStackUsesFromTheNamedForks) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("s.stak"), buildstack());
  hctest::writeall(dir.file("bare.stak"), buildstack());
  hctest::writeall(dir.file("s.rsrc"), wrapfix::fork({{"ICON", 128, "", iconbits('\x01')},
                                                      {"snd ", 5, "Harp", sound()}}));
  // Home has another 128 and a harp (the stack's own win), icon 200, the
  // boing and a sound nothing plays; the folder a second 200 and icon 300.
  hctest::writeall(dir.file("Home.rsrc"), wrapfix::fork({{"ICON", 128, "", iconbits('\x02')},
                                                         {"ICON", 200, "", iconbits('\x03')},
                                                         {"snd ", 6, "harp", sound()},
                                                         {"snd ", 9, "boing", sound()},
                                                         {"snd ", 10, "Unused", sound()}}));
  ASSERT_EQ(::mkdir(dir.file("more").c_str(), 0777), 0);
  hctest::writeall(dir.file("more/icons"), wrapfix::fork({{"ICON", 200, "", iconbits('\x04')},
                                                          {"ICON", 300, "", iconbits('\x05')}}));
  struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> want;  // groups()
  } cases[] = {
      {"none", {"s.stak", "a"}, 0, {}},
      {"Home then folder",
       {"--resources", "Home.rsrc", "--resources", "more", "s.stak", "b"},
       0,
       {"from-Home.rsrc: ICON_200.png snd__9.wav", "from-icons: ICON_300.png"}},
      {"folder first",
       {"--resources", "more", "--resources", "Home.rsrc", "s.stak", "c"},
       0,
       {"from-icons: ICON_200.png ICON_300.png", "from-Home.rsrc: snd__9.wav"}},
      // No fork of its own: Home's are still written, the status says it.
      {"no own fork", {"--resources", "Home.rsrc", "bare.stak", "d"}, 1,
       {"from-Home.rsrc: ICON_128.png ICON_200.png snd__9.wav snd__6.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const hctest::runresult r = hctest::run(STACK2RES_PATH, c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    const std::string out = dir.file(c.args.back());
    const nlohmann::json index = nlohmann::json::parse(hctest::readall(out + "/index.json"));
    EXPECT_EQ(groups(index), c.want);
    EXPECT_EQ(index.contains("from_resources"), c.args.size() > 2);
    for (const auto& g : c.want) {
      const std::string folder = g.substr(0, g.find(':'));
      for (std::size_t at = g.find(' '); at != std::string::npos; at = g.find(' ', at + 1)) {
        const std::string file = g.substr(at + 1, g.find(' ', at + 1) - at - 1);
        EXPECT_TRUE(hctest::exists(out + "/" + folder + "/" + file)) << folder << "/" << file;
      }
    }
  }
  // The borrowed icon is Home's, not the folder's: its PNG differs from the
  // folder's 200 when the folder comes first.
  EXPECT_NE(hctest::readall(dir.file("b/from-Home.rsrc/ICON_200.png")),
            hctest::readall(dir.file("c/from-icons/ICON_200.png")));
  // A FILE that cannot be used is refused before any work.
  const hctest::runresult bad = hctest::run(STACK2RES_PATH, {"--resources", "nothing", "s.stak", "e"}, dir.path());
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("nothing"), std::string::npos) << bad.err;
  EXPECT_FALSE(hctest::exists(dir.file("e")));
}

}  // namespace
