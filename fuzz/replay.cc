// Runs saved fuzz inputs through a fuzz target without libFuzzer, so that
// every corpus file is an ordinary test in every build: each argument is a
// file or a directory of files (not descended into further).
//
//   replay_<target> path...
//
// Exit status: 0 when every input ran (a fault aborts the process), 1 when an
// input could not be read or no input was found.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

bool runfile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.eof() && in.fail()) {
    std::fprintf(stderr, "replay: %s: cannot read\n", path.c_str());
    return false;
  }
  // Named first, so that the input behind a crash is the last line shown.
  std::printf("%s (%zu bytes)\n", path.c_str(), bytes.size());
  std::fflush(stdout);
  // An exact-length copy: the fuzzer's own buffer ends where the input does.
  std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  exact.shrink_to_fit();
  LLVMFuzzerTestOneInput(exact.data(), exact.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t ran = 0;
  bool ok = true;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    struct stat st;
    if (::stat(arg.c_str(), &st) != 0) {
      std::fprintf(stderr, "replay: %s: not found\n", arg.c_str());
      ok = false;
      continue;
    }
    std::vector<std::string> files;
    if (S_ISDIR(st.st_mode)) {
      DIR* d = ::opendir(arg.c_str());
      while (dirent* e = d ? ::readdir(d) : nullptr) {
        std::string path = arg + "/" + e->d_name;
        struct stat f;
        if (e->d_name[0] != '.' && ::stat(path.c_str(), &f) == 0 && S_ISREG(f.st_mode))
          files.push_back(path);
      }
      if (d) ::closedir(d);
      std::sort(files.begin(), files.end());
    } else {
      files.push_back(arg);
    }
    for (const std::string& f : files) {
      if (runfile(f)) ++ran; else ok = false;
    }
  }
  if (ran == 0) {
    std::fprintf(stderr, "replay: no input found\n");
    return 1;
  }
  std::printf("%zu inputs ran\n", ran);
  return ok ? 0 : 1;
}
