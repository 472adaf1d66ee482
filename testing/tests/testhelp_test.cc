/*
 * Points HC_STACKS at scratch folders and checks that the search for real stacks follows it at run
 * time, fails the calling test when the folder has none, and returns sorted full paths.
 */
#include "testing/testhelp.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets HC_STACKS for the life of the object, then puts back what was there.
class stacksenv {
 public:
  explicit stacksenv(const std::string& value) {
    if (const char* old = std::getenv("HC_STACKS")) old_ = old;
    ::setenv("HC_STACKS", value.c_str(), 1);
  }
  ~stacksenv() {
    if (old_) ::setenv("HC_STACKS", old_->c_str(), 1);
    else ::unsetenv("HC_STACKS");
  }

 private:
  // Empty when the variable was not set at all, which the destructor must tell apart from one set
  // to an empty string.
  std::optional<std::string> old_;
};

TEST(RealStackFolder, NamedButWithoutStacksFailsTheTest) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("notes.txt"), "no stack here");
  for (const std::string& folder : {dir.path(), dir.file("missing")}) {
    SCOPED_TRACE(folder);
    stacksenv env(folder);
    EXPECT_EQ(hctest::sharedstacks(), folder);
    EXPECT_NONFATAL_FAILURE(hctest::realstacks(), "holds no .stak file");
  }
}

TEST(RealStackFolder, FindsStacksAddedAtRunTime) {
  hctest::tempdir dir;
  hctest::writeall(dir.file("b.stak"), "");
  hctest::writeall(dir.file("a.stak"), "");
  hctest::writeall(dir.file("a.stak.rsrc"), "");
  stacksenv env(dir.path());
  // The files were written as b, then a, and a.stak.rsrc must not match.
  EXPECT_EQ(hctest::realstacks(),
            (std::vector<std::string>{dir.file("a.stak"), dir.file("b.stak")}));
}

}  // namespace
