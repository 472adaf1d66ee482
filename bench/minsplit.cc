// minsplit STACK [toc | replace]: the floor that blocksplit is measured
// against. The same reads and writes as blocksplit, with nothing around
// them: per block one read(2) of the size, one of the rest, then one
// write(2) of the name to standard output (toc), or open, one write of the
// block, close (every block into the current directory). `replace` writes
// each block into a new file beside its name and renames it onto the name,
// as a writer does that never leaves a partial file behind: what that way of
// writing costs by itself. No diagnostics: a malformed stack just ends it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Reads up to n bytes; short only at the end of the file or on an error.
std::size_t readfull(int fd, char* into, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, into + got, n - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += std::size_t(r);
  }
  return got;
}

std::int32_t be32(const char* p) {
  return std::int32_t(std::uint32_t(std::uint8_t(p[0])) << 24 | std::uint32_t(std::uint8_t(p[1])) << 16 |
                      std::uint32_t(std::uint8_t(p[2])) << 8 | std::uint32_t(std::uint8_t(p[3])));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("Usage: minsplit stack [toc | replace]\n", stderr);
    return 2;
  }
  const bool toc = argc >= 3 && std::strcmp(argv[2], "toc") == 0;
  const bool replace = argc >= 3 && std::strcmp(argv[2], "replace") == 0;
  int fd = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return 1;
  std::uint64_t left = std::uint64_t(st.st_size);
  for (;;) {
    char size[4];
    if (readfull(fd, size, 4) < 4) break;
    std::int32_t n = be32(size);
    if (n < 12 || std::uint64_t(n) > left) break;
    left -= std::uint64_t(n);
    std::unique_ptr<char[]> block(new char[std::size_t(n)]);
    std::memcpy(block.get(), size, 4);
    if (readfull(fd, block.get() + 4, std::size_t(n) - 4) < std::size_t(n) - 4) break;
    char name[32];
    int len = std::snprintf(name, sizeof name, "%.4s #%d", block.get() + 4, int(be32(block.get() + 8)));
    for (int i = 0; i < 4; ++i)
      if (name[i] == '/') name[i] = '_';
    if (toc) {
      name[len] = '\n';
      if (::write(1, name, std::size_t(len) + 1) < 0) return 1;
    } else {
      char temp[48];
      std::snprintf(temp, sizeof temp, ".minsplit.%d", int(::getpid()));
      const char* into = replace ? temp : name;
      int out = ::open(into, O_WRONLY | O_CREAT | (replace ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
      if (out < 0) return 1;
      bool ok = ::write(out, block.get(), std::size_t(n)) == n;
      if (::close(out) != 0 || !ok) return 1;
      if (replace && ::rename(temp, name) != 0) return 1;
    }
  }
  ::close(fd);
  return 0;
}
