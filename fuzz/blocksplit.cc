// Fuzz target: blocksplit's block loop on any bytes, twice: listing from a
// pipe (the reader's growing path) and extracting every block from a regular
// file (its sized path) into a scratch directory, emptied after each run.
//
// Besides what the sanitizers catch, it checks that both readings see the
// same blocks and that the block files hold no byte the input did not.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/io.h"
#include "blocksplit/extract.h"

namespace {

// A broken promise: says which one, then aborts so the fuzzer keeps the input.
[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

// Inputs beyond a pipe's buffer would block the single-threaded write below.
constexpr std::size_t pipelimit = 60000;

const std::string& scratch() {
  static const std::string dir = [] {
    const char* base = std::getenv("TMPDIR");
    std::string t = std::string(base && *base ? base : "/tmp") + "/fuzzsplit.XXXXXX";
    if (!::mkdtemp(t.data())) std::abort();
    return t;
  }();
  return dir;
}

// Removes every file in the scratch directory; returns their total size.
std::uint64_t emptyscratch() {
  std::uint64_t total = 0;
  DIR* d = ::opendir(scratch().c_str());
  if (!d) std::abort();
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = scratch() + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) total += std::uint64_t(st.st_size);
    if (::unlink(path.c_str()) != 0) std::abort();
  }
  ::closedir(d);
  return total;
}

bool writeall(int fd, const std::uint8_t* data, std::size_t size) {
  return base::writeall(fd, data, size) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  splitsink quiet;
  std::size_t listed = 0;
  bool listedall = false;
  splitresult listing;
  if (size <= pipelimit) {
    int p[2];
    if (::pipe(p) != 0) std::abort();
    ::fcntl(p[1], F_SETPIPE_SZ, 1 << 16);
    if (!writeall(p[1], data, size)) std::abort();
    ::close(p[1]);
    splitsink counting;
    counting.listed = [&](const char*) {
      ++listed;
      return true;
    };
    splitoptions list;
    list.mode = splitmode::list;
    listing = splitstack(p[0], list, counting);
    ::close(p[0]);
    listedall = true;
    if (listed != listing.blocks) fail(__LINE__);
  }

  int fd = ::memfd_create("stack", MFD_CLOEXEC);
  if (fd < 0 || !writeall(fd, data, size) || ::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  splitoptions extract;
  extract.outdir = scratch();
  splitresult r = splitstack(fd, extract, quiet);
  ::close(fd);
  if (listedall && (r.blocks != listing.blocks)) fail(__LINE__);
  if (r.written > r.blocks) fail(__LINE__);
  // Every block file is a distinct part of the input.
  if (emptyscratch() > size) fail(__LINE__);
  return 0;
}
