#include "base/io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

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

readoutcome readwhole(int fd, std::size_t cap, wholefile& out, std::string_view head) {
  readoutcome r;
  if (head.size() >= cap) {
    r.fail = readfail::toolarge;
    return r;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    r.fail = readfail::error;
    r.error = errno;
    return r;
  }
  // Files that report no size (those of /proc, for one) are read like pipes.
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    if (static_cast<unsigned long long>(info.st_size) >= cap) {
      r.fail = readfail::toolarge;
      return r;
    }
    const auto length = static_cast<std::size_t>(info.st_size);
    if (length < head.size()) {
      r.fail = readfail::shrank;
      r.wanted = length;
      r.got = head.size();
      return r;
    }
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[length]);
    if (!bytes) {
      r.fail = readfail::nomemory;
      r.wanted = length;
      return r;
    }
    std::memcpy(bytes.get(), head.data(), head.size());
    int error = 0;
    const std::size_t got =
        head.size() + readfull(fd, bytes.get() + head.size(), length - head.size(), error);
    if (error != 0) {
      r.fail = readfail::error;
      r.error = error;
      return r;
    }
    if (got != length) {
      r.fail = readfail::shrank;
      r.wanted = length;
      r.got = got;
      return r;
    }
    out.bytes = std::move(bytes);
    out.length = length;
    return r;
  }
  // First step 64 KiB; each further step doubles what is held, up to the cap.
  std::size_t capacity = std::min(std::max<std::size_t>(std::size_t(64) << 10, head.size() * 2), cap);
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[capacity]);
  if (!bytes) {
    r.fail = readfail::nomemory;
    r.wanted = capacity;
    return r;
  }
  std::memcpy(bytes.get(), head.data(), head.size());
  std::size_t length = head.size();
  for (;;) {
    if (length == capacity) {
      if (capacity >= cap) {
        r.fail = readfail::toolarge;
        return r;
      }
      const std::size_t grown = capacity > cap / 2 ? cap : capacity * 2;
      std::unique_ptr<char[]> bigger(new (std::nothrow) char[grown]);
      if (!bigger) {
        r.fail = readfail::nomemory;
        r.wanted = grown;
        return r;
      }
      std::memcpy(bigger.get(), bytes.get(), length);
      bytes = std::move(bigger);
      capacity = grown;
    }
    ssize_t n = ::read(fd, bytes.get() + length, capacity - length);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.fail = readfail::error;
      r.error = errno;
      return r;
    }
    if (n == 0) break;
    length += static_cast<std::size_t>(n);
  }
  out.bytes = std::move(bytes);
  out.length = length;
  return r;
}

}  // namespace base
