/*
 * Reads a whole input from a descriptor into memory under a size limit, and puts a failure into
 * words. Both readwhole overloads wrap their output in a store and pass it to readinto, which asks
 * the store for buffers, fills them through readfull and calls finish only on success, so a failed
 * read leaves the caller's output as it was. The outcome can then go to readproblem, which needs
 * the same cap to name the limit.
 */
#include "base/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace base {

// fd must not be the descriptor already held: it would be closed first and its dead number kept.
void ownedfd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int openinput(const char* path, ownedfd& fd) {
  fd.reset(::open(path, O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) {
    // Saved first, since the close inside reset may overwrite errno.
    const int error = errno;
    fd.reset();
    return error;
  }
  if (S_ISDIR(info.st_mode)) {
    fd.reset();
    return EISDIR;
  }
  return 0;
}

// A pipe may hand over 3 bytes of 8 asked for, so the loop goes on from p + got. error is written
// only on failure: callers set it to 0 beforehand to tell an error from the end.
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

namespace {

readoutcome failed(readfail fail, int error = 0, std::size_t wanted = 0, std::size_t got = 0) {
  readoutcome r;
  r.fail = fail;
  r.error = error;
  r.wanted = wanted;
  r.got = got;
  return r;
}

// The one whole-input loop, over a store that gives a buffer of a capacity
// (keeping the bytes already in it; nullptr when there is no memory for it)
// and takes the final length.
template <class Store>
readoutcome readinto(int fd, std::size_t cap, std::string_view head, Store& store) {
  if (head.size() >= cap) return failed(readfail::toolarge);
  struct stat info;
  if (::fstat(fd, &info) != 0) return failed(readfail::error, errno);
  // Files that report no size (those of /proc, for one) are read like pipes.
  const bool sized = S_ISREG(info.st_mode) && info.st_size > 0;
  if (sized && static_cast<unsigned long long>(info.st_size) >= cap) {
    return failed(readfail::toolarge, 0, static_cast<std::size_t>(info.st_size));
  }
  const auto size = sized ? static_cast<std::size_t>(info.st_size) : 0;
  // head counts as the file's first bytes. Were it longer than the file, size - length below would
  // wrap to a huge count.
  if (sized && size < head.size()) return failed(readfail::shrank, 0, size, head.size());
  // A sized file in one buffer of its size; anything else from 64 KiB on,
  // each further step doubling what is held, up to the cap.
  std::size_t capacity =
      sized ? size : std::min(std::max<std::size_t>(std::size_t(64) << 10, head.size() * 2), cap);
  char* bytes = store.buffer(capacity, 0);
  if (!bytes) return failed(readfail::nomemory, 0, capacity);
  if (!head.empty()) std::memcpy(bytes, head.data(), head.size());
  std::size_t length = head.size();
  if (sized) {
    int error = 0;
    // Asks for no more than the size fstat gave, so bytes added to the file meanwhile are not
    // read.
    length += readfull(fd, bytes + length, size - length, error);
    if (error != 0) return failed(readfail::error, error);
    if (length != size) return failed(readfail::shrank, 0, size, length);
  } else {
    for (;;) {
      if (length == capacity) {
        // A full buffer at the cap means at least cap bytes came: with a cap of 100, 99 bytes pass
        // and 100 are refused.
        if (capacity >= cap) return failed(readfail::toolarge);
        // Comparing with half the cap keeps the doubling from overflowing. With a cap of 100 KiB,
        // 64 is more than 50, so the next step is 100 KiB, not 128.
        const std::size_t grown = capacity > cap / 2 ? cap : capacity * 2;
        bytes = store.buffer(grown, length);
        if (!bytes) return failed(readfail::nomemory, 0, grown);
        capacity = grown;
      }
      int error = 0;
      const std::size_t n = readfull(fd, bytes + length, capacity - length, error);
      if (error != 0) return failed(readfail::error, error);
      length += n;
      if (length < capacity) break;  // readfull stops short only at the end
    }
  }
  store.finish(length);
  return {};
}

// Each step allocates a new array and copies the first keep bytes over, so old and new are both
// held for a moment.
struct arraystore {
  wholefile& out;
  std::unique_ptr<char[]> bytes;
  char* buffer(std::size_t n, std::size_t keep) {
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[n]);
    if (!bigger) return nullptr;
    if (keep) std::memcpy(bigger.get(), bytes.get(), keep);
    bytes = std::move(bigger);
    return bytes.get();
  }
  void finish(std::size_t length) {
    out.bytes = std::move(bytes);
    out.length = length;
  }
};

// resize keeps the bytes already there, so the second argument goes unused. The data may move,
// which is why readinto takes the pointer anew after each call.
struct stringstore {
  std::string& out;
  std::string bytes;
  char* buffer(std::size_t n, std::size_t) {
    try {
      bytes.resize(n);
    } catch (const std::bad_alloc&) {
      return nullptr;
    } catch (const std::length_error&) {
      return nullptr;
    }
    return bytes.data();
  }
  void finish(std::size_t length) {
    bytes.resize(length);
    out = std::move(bytes);
  }
};

std::string sizetext(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

readoutcome readwhole(int fd, std::size_t cap, wholefile& out, std::string_view head) {
  arraystore store{out, nullptr};
  return readinto(fd, cap, head, store);
}

readoutcome readwhole(int fd, std::size_t cap, std::string& out, std::string_view head) {
  stringstore store{out, {}};
  return readinto(fd, cap, head, store);
}

readoutcome readwholefile(const char* path, std::size_t cap, std::string& out) {
  ownedfd fd;
  if (const int error = openinput(path, fd); error != 0) return failed(readfail::error, error);
  return readwhole(fd.get(), cap, out);
}

problem readproblem(const readoutcome& r, std::size_t cap) {
  problem p;
  switch (r.fail) {
    case readfail::none:
      return p;
    case readfail::error:
      p.kind = problemkind::readerror;
      p.sentence = std::strerror(r.error);
      break;
    case readfail::toolarge: {
      // A 32-bit length would wrap on such inputs, and no stack comes near.
      constexpr std::size_t gib = std::size_t(1) << 30;
      // A cap of 2147483648 reads as 2 GiB, one of 65536 as 65536 bytes.
      const std::string captext =
          cap % gib == 0 ? std::to_string(cap / gib) + " GiB" : sizetext(cap);
      p.kind = problemkind::toolarge;
      p.sentence = "too large" + (r.wanted ? ": " + sizetext(r.wanted) : std::string()) +
                   " (inputs of " + captext + " or more are refused)";
      break;
    }
    case readfail::nomemory:
      p.kind = problemkind::toolarge;
      p.sentence = "not enough memory to hold " + sizetext(r.wanted);
      break;
    case readfail::shrank:
      p.kind = problemkind::cutshort;
      p.sentence = "file shrank while being read (" + sizetext(r.wanted) + " expected, " +
                   sizetext(r.got) + " read)";
      break;
  }
  return p;
}

}  // namespace base
