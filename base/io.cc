#include "base/io.h"

#include <unistd.h>

#include <cerrno>

namespace base {

std::size_t readfull(int fd, void* into, std::size_t n, int& error) {
  auto* p = static_cast<char*>(into);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd, p + got, n - got);
    if (r > 0) {
      got += static_cast<std::size_t>(r);
    } else if (r == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  return got;
}

int writeall(int fd, const void* from, std::size_t n) {
  const auto* p = static_cast<const char*>(from);
  std::size_t done = 0;
  while (done < n) {
    ssize_t w = ::write(fd, p + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w == 0) {
      return EIO;
    } else if (errno != EINTR) {
      return errno;
    }
  }
  return 0;
}

}  // namespace base
