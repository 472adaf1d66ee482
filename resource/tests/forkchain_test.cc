// The chain of forks a stack's resources are looked up in.
#include "resource/forkchain.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/testhelp.h"
#include "testing/wrapwriters.h"

namespace {

TEST(Forkchain, TheStacksOwnForkFirstThenTheOthersInOrder) {
  hctest::tempdir dir;
  // A Home stack given by its data fork: its fork is the one beside it.
  hctest::writeall(dir.file("Home"), std::string(64, 'S'));
  hctest::writeall(dir.file("Home.rsrc"),
                   wrapfix::fork({{"ICON", 1, "", std::string(128, '\x01')},
                                  {"snd ", 2, "Boing", "home boing"}}));
  const std::string system = wrapfix::fork({{"snd ", 3, "boing", "system boing"},
                                             {"snd ", 4, "Harpsichord", "harp"},
                                             {"ICON", 1, "", std::string(128, '\x02')}});
  // The second file is wrapped in MacBinary with an empty data fork, so the chain has to unwrap it
  // to reach the resources.
  hctest::writeall(dir.file("System"), wrapfix::macbinary("System", "", system, 2));
  const std::string own =
      wrapfix::fork({{"snd ", 9, "quack", "own"}, {"ICON", 1, "", std::string(128, '\x03')}});
  resource::forkchain chain;
  EXPECT_TRUE(chain.add(dir.file("Home")).ok());
  EXPECT_TRUE(chain.add(dir.file("System")).ok());
  // Added last on purpose: the stack's own fork must still be searched before the two files.
  chain.own(base::bytes(own), "s.rsrc");
  // Names match whatever their case. "boing" is spelled exactly so in System, yet Home's "Boing"
  // wins because order in the chain counts before an exact spelling.
  struct {
    const char* name;
    std::string want;  // the data found, "" for none
    std::string file;
  } cases[] = {
      {"QUACK", "own", "s.rsrc"},
      {"boing", "home boing", dir.file("Home.rsrc")},
      {"harpsichord", "harp", dir.file("System")},
      {"beep", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file;
    const resource::entry* e = chain.findnamed("snd ", c.name, &file);
    EXPECT_EQ(e == nullptr ? "" : std::string(e->data.view()), c.want);
    // For "beep" nothing is found and the file name must stay empty.
    EXPECT_EQ(file, c.file);
  }
  std::string file;
  const resource::entry* icon = chain.find("ICON", 1, &file);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(file, "s.rsrc");
  // All three forks have an ICON 1, filled with 1, 2 and 3; the 3 shows that the own fork's icon
  // hides the others.
  EXPECT_EQ(chain.buttonicons().at(1)[0], 3);
  EXPECT_EQ(chain.forks().size(), 3u);
  // The own fork counts in forks() but not here, and Home is listed by the file its fork was read
  // from, not by the path given to add().
  EXPECT_EQ(chain.files(), (std::vector<std::string>{dir.file("Home.rsrc"), dir.file("System")}));
}

}  // namespace
