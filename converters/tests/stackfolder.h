// A folder of built stacks for the programs that take folders: 2.x and 1.x,
// bare and wrapped, one damaged, one private, one with an external in its
// fork, and a game of two stacks that go to each other by name.
#pragma once

#include <sys/stat.h>

#include <string>

#include "stack/tests/fixture.h"
#include "testing/contentbuilder.h"
#include "testing/testhelp.h"
#include "testing/wrapwriters.h"

namespace foldertest {

// A stack whose "Go" button runs `script`.
inline std::string withgo(int format, const std::string& script) {
  hcfix::contentplan p = stacktest::sampleplan(format);
  p.backgrounds[0].parts[2].script = script;
  return hcfix::buildcontent(p);
}

struct stackfolder {
  hctest::tempdir dir;
  std::string root;
  stackfolder() {
    root = dir.file("stacks");
    for (const char* d : {"", "/old", "/game"}) ::mkdir((root + d).c_str(), 0777);
    const std::string v2 = hcfix::buildcontent(stacktest::sampleplan(10));
    const std::string v1 = hcfix::buildcontent(stacktest::sampleplan(8));
    hctest::writeall(root + "/Home.stak", v2);
    hctest::writeall(root + "/Home.rsrc", wrapfix::fork({{"XCMD", 300, "Flash", "code"}}));
    std::string damaged = v2;
    damaged[0x70] ^= 1;  // the header checksum
    hctest::writeall(root + "/damaged.stak", damaged);
    hcfix::contentplan p = stacktest::sampleplan(10);
    p.flags |= 0x2000;  // private access
    hctest::writeall(root + "/private.stak", hcfix::buildcontent(p));
    hctest::writeall(root + "/old/bare", v1);
    hctest::writeall(root + "/old/wrapped.bin", wrapfix::macbinary("wrapped", v1, "", 2));
    hctest::writeall(root + "/game/Start.stak",
                     withgo(10, "on mouseUp\r  go to card \"Last\" of stack \"end\"\rend mouseUp"));
    hctest::writeall(root + "/game/End.stak",
                     withgo(8, "on mouseUp\r  go stack \"Disk:Game:Start.stak\"\rend mouseUp"));
  }
};

}  // namespace foldertest
