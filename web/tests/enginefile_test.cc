#include "web/enginefile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/testhelp.h"

namespace {

// The engine file is found installed beside the programs and in the build
// tree, and a program with neither finds none.
TEST(EngineFile, FoundFromTheProgram) {
  hctest::tempdir d;
  const std::string root = d.path();
  for (const char* dir : {"/bin", "/share", "/share/hcstack", "/build", "/build/converters",
                          "/build/web", "/build/web/page"})
    std::filesystem::create_directory(root + dir);
  hctest::writeall(root + "/share/hcstack/hcplay.js", "x");
  hctest::writeall(root + "/build/web/page/hcplay.js", "x");
  EXPECT_EQ(web::enginefilefrom(root + "/bin/stack2html"), root + "/share/hcstack/hcplay.js");
  EXPECT_EQ(web::enginefilefrom(root + "/build/converters/stack2html"),
            root + "/build/web/page/hcplay.js");
  EXPECT_EQ(web::enginefilefrom(root + "/build/web/web_tests"), root + "/build/web/page/hcplay.js");
  hctest::tempdir empty;
  std::filesystem::create_directory(empty.path() + "/bin");
  EXPECT_EQ(web::enginefilefrom(empty.path() + "/bin/stack2html"), "");
}

}  // namespace
