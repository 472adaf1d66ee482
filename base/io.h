// The two loops every reader and writer of file descriptors needs: read as
// much as asked for, write all of a buffer. Both retry on EINTR and return
// the error instead of leaving it in errno for the caller to find later.
#pragma once

#include <cstddef>

namespace base {

// Reads up to n bytes into `into`. Returns the count: short only at the end
// of the input or on an error, which then sets `error` to its errno value
// (left alone otherwise).
std::size_t readfull(int fd, void* into, std::size_t n, int& error);

// Writes all n bytes. Returns 0 when they are all written, else the errno
// value of the failure (EIO for a write that makes no progress, which would
// otherwise spin for ever).
int writeall(int fd, const void* from, std::size_t n);

}  // namespace base
