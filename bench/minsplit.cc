// minsplit STACK [toc | replace]: the floor that blocksplit is measured
// against, doing its job with nothing around it. The stack is read in large
// chunks through one reused buffer and each block is taken out of that
// buffer (a block that spans chunks is completed by the next read; one
// larger than the buffer grows it to the block's size). `toc` gathers the
// listing and writes it in large pieces; otherwise each block goes into its
// file in the current directory (open, one write, close). `replace` writes
// each block into a new file beside its name and renames it onto the name,
// as a writer does that never leaves a partial file behind: what that way
// of writing costs by itself. No diagnostics: a malformed stack just ends it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr std::size_t chunk = std::size_t(256) << 10;

std::int32_t be32(const char* p) {
  return std::int32_t(std::uint32_t(std::uint8_t(p[0])) << 24 | std::uint32_t(std::uint8_t(p[1])) << 16 |
                      std::uint32_t(std::uint8_t(p[2])) << 8 | std::uint32_t(std::uint8_t(p[3])));
}

bool writefull(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

// The stack's bytes, a window at a time.
class window {
 public:
  explicit window(int fd) : fd_(fd), buf_(new char[chunk]), cap_(chunk) {}
  // At least n bytes from the current position in the buffer, or false at
  // the end of the file.
  bool need(std::size_t n) {
    while (end_ - at_ < n) {
      if (at_ + n > cap_) {
        if (n > cap_) {
          std::unique_ptr<char[]> bigger(new char[n]);
          std::memcpy(bigger.get(), buf_.get() + at_, end_ - at_);
          buf_ = std::move(bigger);
          cap_ = n;
        } else {
          std::memmove(buf_.get(), buf_.get() + at_, end_ - at_);
        }
        end_ -= at_;
        at_ = 0;
      }
      ssize_t r = ::read(fd_, buf_.get() + end_, cap_ - end_);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      end_ += std::size_t(r);
    }
    return true;
  }
  const char* here() const { return buf_.get() + at_; }
  void skip(std::size_t n) { at_ += n; }

 private:
  int fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_, at_ = 0, end_ = 0;
};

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
  window in(fd);
  std::string listing;
  for (;;) {
    if (!in.need(4)) break;
    std::int32_t n = be32(in.here());
    if (n < 12 || std::uint64_t(n) > left) break;
    left -= std::uint64_t(n);
    if (!in.need(std::size_t(n))) break;
    const char* block = in.here();
    char name[32];
    int len = std::snprintf(name, sizeof name, "%.4s #%d", block + 4, int(be32(block + 8)));
    if (toc) {
      listing.append(name, std::size_t(len));
      listing += '\n';
      if (listing.size() >= chunk) {
        if (!writefull(1, listing.data(), listing.size())) return 1;
        listing.clear();
      }
    } else {
      for (int i = 0; i < 4; ++i)
        if (name[i] == '/') name[i] = '_';
      char temp[48];
      std::snprintf(temp, sizeof temp, ".minsplit.%d", int(::getpid()));
      const char* into = replace ? temp : name;
      int out = ::open(into, O_WRONLY | O_CREAT | (replace ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
      if (out < 0) return 1;
      bool ok = writefull(out, block, std::size_t(n));
      if (::close(out) != 0 || !ok) return 1;
      if (replace && ::rename(temp, name) != 0) return 1;
    }
    in.skip(std::size_t(n));
  }
  if (!writefull(1, listing.data(), listing.size())) return 1;
  ::close(fd);
  return 0;
}
