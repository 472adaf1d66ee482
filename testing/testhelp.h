// Helpers for tests: scratch directories, whole-file I/O, running a built
// program as a user would, and finding the real stacks kept beside the project.
#pragma once

// HC_ASAN is defined in builds under the address sanitizer, whose allocator
// and shadow memory defeat tests that count allocations or cap address space.
#if defined(__SANITIZE_ADDRESS__)
#define HC_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HC_ASAN 1
#endif
#endif

#include <string>
#include <vector>

namespace hctest {

// A fresh directory under the system's temporary folder, removed with all it
// holds when the object goes away.
class tempdir {
 public:
  tempdir();
  ~tempdir();
  tempdir(const tempdir&) = delete;
  tempdir& operator=(const tempdir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

struct runresult {
  int status = -1;  // exit status, or 128 + signal number when killed by one
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program args...` with `cwd` as its working directory, feeding `input`
// on standard input, and waits for it. Fails the current test when the program
// cannot be started.
runresult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& input = "");

// Whole-file helpers; readall fails the test when the file cannot be read.
std::string readall(const std::string& path);
void writeall(const std::string& path, const std::string& bytes);
bool exists(const std::string& path);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> listdir(const std::string& path);

// The folder of real stacks: the environment's HC_STACKS when it is set and
// not empty, else the folder the build was configured with (the CMake cache
// variable HC_STACKS); "" when neither names one. Read when asked, so a stack
// added to the folder is tested without a rebuild.
std::string sharedstacks();
// Every "*.stak" file in sharedstacks(), sorted. Inside a test, a folder that
// is named but holds no stack fails that test, so a real-stack test can only
// skip where no folder is named at all.
std::vector<std::string> realstacks();

// Is a program on PATH?
bool haveprogram(const std::string& name);

}  // namespace hctest
