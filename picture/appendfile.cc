#include "picture/appendfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace picturefile {

namespace {

int openappend(const char* path, bool& created) {
  created = false;
  for (;;) {
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno == EINTR) continue;
    if (errno != ENOENT) return -1;
    // O_EXCL tells us that the file is ours, and so ours to remove on failure.
    fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = true;
      return fd;
    }
    if (errno != EINTR && errno != EEXIST) return -1;
  }
}

// One writev of everything, repeated only for what a short write left over.
bool writeall(int fd, const part* parts, int count) {
  iovec v[8];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (parts[i].length == 0) continue;
    if (n == 8) return false;
    v[n].iov_base = const_cast<char*>(parts[i].data);
    v[n].iov_len = parts[i].length;
    ++n;
  }
  iovec* at = v;
  while (n > 0) {
    ssize_t done = ::writev(fd, at, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) return false;
    size_t left = static_cast<size_t>(done);
    while (n > 0 && left >= at->iov_len) {
      left -= at->iov_len;
      ++at;
      --n;
    }
    if (n > 0) {
      at->iov_base = static_cast<char*>(at->iov_base) + left;
      at->iov_len -= left;
    }
  }
  return true;
}

}  // namespace

bool append(const char* path, const part* parts, int count) {
  if (path == nullptr) return false;
  bool created = false;
  int fd = openappend(path, created);
  if (fd < 0) return false;
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  bool regular = ok && S_ISREG(st.st_mode);
  off_t oldlength = regular ? st.st_size : 0;
  if (ok) ok = writeall(fd, parts, count);
  if (!ok && regular && ::ftruncate(fd, oldlength) != 0) {
    // Nothing more can be done; the caller is told the write failed.
  }
  // A failing close may mean the data never reached the file (NFS, quotas).
  if (::close(fd) != 0 && ok) {
    ok = false;
    if (regular && ::truncate(path, oldlength) != 0) {
      // As above.
    }
  }
  if (!ok && created) ::unlink(path);
  return ok;
}

}  // namespace picturefile
