// Which files of a folder are stacks: by content, forks beside their data
// forks, PC Exchange folders (their Mac names; the forks are the input
// layer's, tested with it), links and special files, and a stable order.
#include "stack/collection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "stack/tests/fixture.h"
#include "testing/testhelp.h"
#include "testing/wrapwriters.h"

namespace {

std::string shown(const hcstack::collection& c, const std::string& root) {
  std::string out;
  for (const hcstack::member& m : c.stacks) {
    out += m.below + " [" + m.name + "]\n";
  }
  for (const hcstack::skippedfile& s : c.skipped)
    out += "skipped " + s.path.substr(root.size()) + ": " + s.reason + "\n";
  return out;
}

struct tree {
  hctest::tempdir dir;
  std::string root;
  tree() {
    root = dir.path() + "/";
    const std::string v2 = hcfix::buildcontent(stacktest::sampleplan(10));
    const std::string v1 = hcfix::buildcontent(stacktest::sampleplan(8));
    const std::string fork = wrapfix::fork({{"XCMD", 200, "Beep", "code"}});
    for (const char* d : {"sub", "sub/deeper", "pcx", "pcx/RESOURCE.FRK", "__MACOSX"})
      ::mkdir((root + d).c_str(), 0777);
    hctest::writeall(root + "b.stak", v2);
    hctest::writeall(root + "b.stak.rsrc", fork);            // its fork, raw
    hctest::writeall(root + "._b.stak", wrapfix::appledouble(fork));
    hctest::writeall(root + "__MACOSX/._b.stak", wrapfix::appledouble(fork));
    hctest::writeall(root + "a stack with no name", v1);      // no extension needed
    hctest::writeall(root + "notes.txt", "not a stack at all, though long enough to look at");
    hctest::writeall(root + "sub/c.bin", wrapfix::macbinary("c", v1, fork, 2));
    hctest::writeall(root + "sub/deeper/d.hqx", wrapfix::binhex("d", v2, ""));
    hctest::writeall(root + "sub/Z.STAK", v2);
    // PC Exchange: one data fork under its long name, one under its short name.
    hctest::writeall(root + "pcx/FINDER.DAT",
                     wrapfix::finderdat({{"Hypermaus 4.5", "STAK", "WILD", "HYPERM~1.5"},
                                         {"Other stack", "STAK", "WILD", "OTHERS~1.STK"},
                                         {"Stacks", "fold", "MACS", "STACKS"}}));
    hctest::writeall(root + "pcx/Hypermaus 4.5", v2);
    hctest::writeall(root + "pcx/RESOURCE.FRK/HYPERM~1.5", fork);
    hctest::writeall(root + "pcx/OTHERS~1.STK", v1);
    hctest::writeall(root + "pcx/RESOURCE.FRK/OTHERS~1.STK", fork);
    hctest::writeall(root + "pcx/RESOURCE.FRK/STRAY", v2);  // a fork folder is never searched
    hctest::writeall(root + "pcx/Icon_", v2);
    hctest::writeall(root + "pcx/Icon\r", v2);
    EXPECT_EQ(::symlink("sub", (root + "loop").c_str()), 0);
    EXPECT_EQ(::symlink(".", (root + "sub/up").c_str()), 0);
    EXPECT_EQ(::symlink("b.stak", (root + "b again").c_str()), 0);
    EXPECT_EQ(::symlink("nowhere", (root + "dangling").c_str()), 0);
    EXPECT_EQ(::mkfifo((root + "fifo").c_str(), 0666), 0);
  }
};

TEST(Collection, FolderWalk) {
  tree t;
  const hcstack::collection c = hcstack::collect({t.dir.path()});
  EXPECT_EQ(c.folders, 1u);
  EXPECT_EQ(shown(c, t.root),
            "a stack with no name [a stack with no name]\n"
            "b.stak [b.stak]\n"
            "pcx/Hypermaus 4.5 [Hypermaus 4.5]\n"
            "pcx/OTHERS~1.STK [Other stack]\n"
            "sub/Z.STAK [Z.STAK]\n"
            "sub/c.bin [c.bin]\n"
            "sub/deeper/d.hqx [d.hqx]\n"
            "skipped b again: a symbolic link; not followed (name the file itself)\n"
            "skipped dangling: a symbolic link that leads to no file; not followed\n"
            "skipped fifo: not a regular file; not read\n"
            "skipped loop: a symbolic link to a folder; not followed\n"
            "skipped sub/up: a symbolic link to a folder; not followed\n");
  // Each member's path is the folder given and the path below it.
  for (const hcstack::member& m : c.stacks) EXPECT_EQ(m.path, t.dir.path() + "/" + m.below);
  // The same every time.
  EXPECT_EQ(shown(hcstack::collect({t.dir.path()}), t.root), shown(c, t.root));
}

TEST(Collection, Arguments) {
  tree t;
  const std::string missing = t.root + "missing.stak";
  const hcstack::collection c =
      hcstack::collect({t.root + "notes.txt", t.root + "sub", missing, t.root + "b.stak",
                        t.root + "b again", t.root + "sub/Z.STAK"});
  std::vector<std::string> paths;
  for (const hcstack::member& m : c.stacks) paths.push_back(m.path.substr(t.root.size()));
  // A file named is taken as it is (stack or not, there or not), in the
  // order given; a file reached twice is taken once.
  EXPECT_EQ(paths, (std::vector<std::string>{"notes.txt", "sub/Z.STAK", "sub/c.bin",
                                             "sub/deeper/d.hqx", "missing.stak", "b.stak"}));
  EXPECT_EQ(c.stacks[0].below, "");
  EXPECT_EQ(c.stacks[1].below, "Z.STAK");
  EXPECT_TRUE(hcstack::holdsstacks(t.root + "sub"));
  EXPECT_FALSE(hcstack::holdsstacks(t.root + "__MACOSX"));
  EXPECT_FALSE(hcstack::holdsstacks(t.root + "b.stak"));
  EXPECT_FALSE(hcstack::holdsstacks(missing));
}

}  // namespace
