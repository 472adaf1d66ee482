// The two loops every reader and writer of file descriptors needs: read as
// much as asked for, write all of a buffer. Both retry on EINTR and return
// the error instead of leaving it in errno for the caller to find later.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/problem.h"

namespace base {

// An open file descriptor, closed when the object goes away.
class ownedfd {
 public:
  ownedfd() = default;
  explicit ownedfd(int fd) : fd_(fd) {}
  ~ownedfd() { reset(); }
  ownedfd(ownedfd&& other) noexcept : fd_(other.release()) {}
  ownedfd& operator=(ownedfd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ownedfd(const ownedfd&) = delete;
  ownedfd& operator=(const ownedfd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes what is held and holds fd instead.
  void reset(int fd = -1);
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Opens an input file for reading, as every program opens its input: 0 with
// `fd` holding it, or the errno value of the failure (EISDIR for a
// directory, which read(2) would only refuse later).
int openinput(const char* path, ownedfd& fd);

// Reads up to n bytes into `into`. Returns the count: short only at the end
// of the input or on an error, which then sets `error` to its errno value
// (left alone otherwise).
std::size_t readfull(int fd, void* into, std::size_t n, int& error);

// Writes all n bytes. Returns 0 when they are all written, else the errno
// value of the failure (EIO for a write that makes no progress, which would
// otherwise spin for ever).
int writeall(int fd, const void* from, std::size_t n);

// A whole input held in one buffer of its exact length.
struct wholefile {
  std::unique_ptr<char[]> bytes;
  std::size_t length = 0;
};

enum class readfail {
  none,
  error,     // a read failed: `error` holds its errno value
  toolarge,  // the input has `cap` bytes or more (`wanted`: its size, when known)
  nomemory,  // no buffer of `wanted` bytes could be had
  shrank,    // a regular file ended before the size it had when it was opened
};

struct readoutcome {
  readfail fail = readfail::none;
  int error = 0;
  std::size_t wanted = 0;   // nomemory: the buffer size; shrank: the size expected;
                            // toolarge: the file's size, 0 when not known
  std::size_t got = 0;      // shrank: the bytes there were
  bool ok() const { return fail == readfail::none; }
};

// Reads all that is left in fd into `out`: a regular file in one buffer of
// its size, a pipe, device or file without a size by doubling steps. Inputs
// of `cap` bytes or more are refused as soon as that is known, before they
// are held whole. `head`, bytes already read from fd by the caller (to look
// at a header first), goes in front and counts towards the cap.
readoutcome readwhole(int fd, std::size_t cap, wholefile& out, std::string_view head = {});
// The same into a string, the form the stack readers keep their input in.
readoutcome readwhole(int fd, std::size_t cap, std::string& out, std::string_view head = {});
// Opens `path` as openinput() does (a failure there is `error`) and reads it
// whole into `out`.
readoutcome readwholefile(const char* path, std::size_t cap, std::string& out);

// What went wrong, as a problem of the input (no object: the caller names
// the file), e.g. "too large: 3000000000 bytes (inputs of 2 GiB or more are
// refused)" or the system's reason for a failed read.
problem readproblem(const readoutcome& r, std::size_t cap);

}  // namespace base
