#include "base/files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "base/inputs.h"
#include "base/io.h"
#include "base/tempfiles.h"

namespace base {

namespace {

// The file is `avoid`, or one the program registered as an input: it is
// never written over, by any name.
bool isavoided(const struct stat& info, const fileid& avoid) {
  return (avoid.known && info.st_dev == avoid.dev && info.st_ino == avoid.ino) ||
         inputs::has(info);
}

std::string dirof(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Seven letters from a counter, the process id and the clock: unlike any
// name this suite writes, and short.
std::string tempname(const std::string& dir) {
  static std::atomic<std::uint64_t> counter{0};
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::uint64_t x = (std::uint64_t(::getpid()) << 32) ^ std::uint64_t(ts.tv_nsec) ^
                    (std::uint64_t(ts.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15u);
  x ^= x >> 29;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 32;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = dir + "/.hc";
  for (int i = 0; i < 7; ++i) {
    name += letters[x % 36];
    x /= 36;
  }
  return name;
}

// The handled signals held back while a temporary file is created and
// registered, so that none can fall between the two in this thread.
class holdsignals {
 public:
  holdsignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~holdsignals() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  holdsignals(const holdsignals&) = delete;
  holdsignals& operator=(const holdsignals&) = delete;

 private:
  sigset_t old_;
};

// One writev of everything, repeated for what a short write left over.
int writeparts(int fd, const part* parts, int count) {
  constexpr int most = 8;
  iovec v[most];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (parts[i].length == 0) continue;
    if (n == most) return EINVAL;
    v[n].iov_base = const_cast<void*>(parts[i].data);
    v[n].iov_len = parts[i].length;
    ++n;
  }
  iovec* at = v;
  while (n > 0) {
    ssize_t done = ::writev(fd, at, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (done == 0) return EIO;
    std::size_t left = static_cast<std::size_t>(done);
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
  return 0;
}

// The descriptor that a name such as /dev/stdout or /dev/fd/3 stands for,
// or -1. Through its link such a name would lead to the file behind the
// descriptor, which must be written into as the shell opened it (at its
// offset, appending if so opened), not replaced: replacing it would throw
// away what `>>` collected, and once replaced, the next name through the
// descriptor leads to "FILE (deleted)".
int descriptorname(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.size() <= prefix.size() || path.size() > prefix.size() + 9 ||
        path.compare(0, prefix.size(), prefix) != 0) {
      continue;
    }
    int n = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      n = n * 10 + (path[i] - '0');
    }
    return n;
  }
  return -1;
}

bool same(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string errortext(int error) {
  switch (error) {
    case 0: return "no error";
    case notregular: return "not a regular file (a FIFO, device or socket); left alone";
    case samefile: return "is one of the files being read; not written over";
    case toomanytemps: return "too many files being written at once";
    case islink:
      return "is a symbolic link, not followed at a name made from the input (name the output "
             "to write through it)";
    default: return std::strerror(error);
  }
}

replacefile::~replacefile() { discard(); }

void replacefile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  tempfiles::remove(slot_);
  slot_ = -1;
}

int replacefile::open(const std::string& path, outputkind kind, fileid avoid) {
  discard();
  final_ = path;
  // A regular file replaced keeps its permissions, as one written through
  // the shell's `>` does: a private file stays private.
  int keepmode = -1;
  struct stat info;
  if (const int n = kind == outputkind::named ? descriptorname(path) : -1; n >= 0) {
    fd_ = ::fcntl(n, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) return errno;
    int error = 0;
    if (::fstat(fd_, &info) != 0) {
      error = errno;
    } else if (S_ISDIR(info.st_mode)) {
      error = EISDIR;
    } else if (isavoided(info, avoid)) {
      error = samefile;
    }
    if (error != 0) discard();
    return error;
  }
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (S_ISLNK(info.st_mode) && kind == outputkind::named) {
      // The user named the link: what it leads to is the output.
      if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return EISDIR;
        if (S_ISREG(info.st_mode)) {
          std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr),
                                                      std::free);
          if (!real) return errno;
          final_ = real.get();
        }
      }
      // A dangling link is replaced by the file, as in a folder.
    }
    if (isavoided(info, avoid)) return samefile;
    if (S_ISREG(info.st_mode)) keepmode = static_cast<int>(info.st_mode & 0777);
    if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
      if (kind == outputkind::infolder) return notregular;
      // /dev/stdout, a FIFO, a device the user chose: written into, as is.
      fd_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      return fd_ < 0 ? errno : 0;
    }
  }
  const std::string dir = dirof(final_);
  holdsignals held;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = tempname(dir);
    // 0666 so that the umask alone decides for a new file, as for any file a
    // user creates.
    fd_ = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      if (errno != EEXIST) return errno;
      continue;
    }
    if (keepmode >= 0 && ::fchmod(fd_, static_cast<mode_t>(keepmode)) != 0) {
      // The file is still written; only its permissions are the umask's.
    }
    // Registered only once it is surely ours, so that a signal never removes
    // a file of that name that someone else made.
    slot_ = tempfiles::add(temp.c_str());
    temp_ = std::move(temp);
    if (slot_ < 0) {
      discard();
      return toomanytemps;
    }
    return 0;
  }
  return EEXIST;
}

int replacefile::write(const void* data, std::size_t n) {
  if (fd_ < 0) return EBADF;
  const int error = writeall(fd_, data, n);
  if (error != 0) discard();
  return error;
}

int replacefile::commit() {
  if (fd_ < 0) return EBADF;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int error = errno;
    discard();
    return error;
  }
  if (temp_.empty()) return 0;  // written straight into
  // A FIFO or device planted since open() is not replaced.
  struct stat info;
  if (::lstat(final_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) {
    discard();
    return S_ISDIR(info.st_mode) ? EISDIR : notregular;
  }
  if (::rename(temp_.c_str(), final_.c_str()) != 0) {
    const int error = errno;
    discard();
    return error;
  }
  temp_.clear();
  tempfiles::remove(slot_);
  slot_ = -1;
  return 0;
}

unnamedfile::~unnamedfile() { drop(); }

unnamedfile& unnamedfile::operator=(unnamedfile&& other) noexcept {
  if (this != &other) {
    drop();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void unnamedfile::drop() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int unnamedfile::make(const std::string& dir) {
  drop();
#ifdef O_TMPFILE
  // 0666 so that the umask alone decides, as for replacefile's files.
  fd_ = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  return fd_ < 0 ? errno : 0;
#else
  (void)dir;
  return EOPNOTSUPP;
#endif
}

int unnamedfile::write(const void* data, std::size_t n) {
  if (fd_ < 0) return EBADF;
  const int error = writeall(fd_, data, n);
  if (error != 0) drop();
  return error;
}

int unnamedfile::place(const std::string& path) {
  if (fd_ < 0) return EBADF;
  // A link never replaces a name that is there (EEXIST), so nothing that
  // stands at the name, an input among them, is ever written over.
  const std::string self = "/proc/self/fd/" + std::to_string(fd_);
  int error = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0
                  ? 0
                  : errno;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0 && error == 0) {
    // Named, but perhaps not whole: the name goes again.
    error = errno;
    ::unlink(path.c_str());
  }
  return error;
}

int replacewith(const std::string& path, outputkind kind, std::string_view bytes,
                fileid avoid) {
  replacefile f;
  int error = f.open(path, kind, avoid);
  if (error == 0) error = f.write(bytes.data(), bytes.size());
  if (error == 0) error = f.commit();
  return error;
}

int writeinfolder(const std::string& dir, std::string_view name, std::string_view bytes,
                  fileid avoid) {
  return writeinfolder(dir, name, {bytes}, avoid);
}

int writeinfolder(const std::string& dir, std::string_view name,
                  std::initializer_list<std::string_view> pieces, fileid avoid) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
    return EINVAL;
  }
  std::string path = dir;
  path += '/';
  path += name;
  replacefile f;
  int error = f.open(path, outputkind::infolder, avoid);
  for (std::string_view piece : pieces)
    if (error == 0) error = f.write(piece.data(), piece.size());
  if (error == 0) error = f.commit();
  return error;
}

int makefolder(const std::string& path, outputkind kind) {
  if (path.empty()) return ENOENT;
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) {
      if (kind == outputkind::infolder) return islink;
      if (::stat(path.c_str(), &info) != 0) return errno;
    }
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
  }
  if (errno != ENOENT) return errno;
  // The folders above first, as `mkdir -p` makes them.
  const std::size_t slash = path.find_last_of('/', path.size() - 1);
  if (slash != std::string::npos && slash > 0) {
    std::size_t end = slash;
    while (end > 0 && path[end - 1] == '/') --end;
    if (end > 0) {
      const int error = makefolder(path.substr(0, end), outputkind::named);
      if (error != 0) return error;
    }
  }
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return errno;
  return 0;
}

fileid idof(int fd) {
  fileid id;
  struct stat info;
  if (::fstat(fd, &info) == 0) {
    id.dev = info.st_dev;
    id.ino = info.st_ino;
    id.known = true;
  }
  return id;
}

int append(const char* path, const part* parts, int count, const appendrule& rule) {
  if (path == nullptr) return EINVAL;
  const bool infolder = rule.kind == outputkind::infolder;
  // O_NONBLOCK: a FIFO in the way is not waited on, only refused below.
  const int guarded = infolder ? O_NOFOLLOW | O_NONBLOCK : 0;
  bool created = false;
  int fd = -1;
  for (;;) {
    fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC | guarded);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    if (errno == ELOOP && infolder) return islink;
    if (errno == ENXIO && infolder) return notregular;  // a FIFO with no reader
    if (errno != ENOENT) return errno;
    // O_EXCL tells us that the file is ours, and so ours to remove on failure.
    fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      created = true;
      break;
    }
    if (errno != EINTR && errno != EEXIST) return errno;
  }
  struct stat before;
  if (::fstat(fd, &before) != 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  if (isavoided(before, rule.avoid)) {
    ::close(fd);
    return samefile;
  }
  if (infolder && !S_ISREG(before.st_mode)) {
    ::close(fd);
    return notregular;
  }
  const bool regular = S_ISREG(before.st_mode);
  int error = writeparts(fd, parts, count);
  if (error != 0) {
    if (regular && ::ftruncate(fd, before.st_size) != 0) {
      // Nothing more can be done; the caller is told the write failed.
    }
    ::close(fd);
    fd = -1;
  } else {
    // A failing close may mean the data never reached the file (NFS,
    // quotas); a second descriptor keeps the file in hand to cut it back.
    const int keep = regular ? ::dup(fd) : -1;
    if (::close(fd) != 0) {
      error = errno;
      if (keep >= 0 && ::ftruncate(keep, before.st_size) != 0) {
        // As above.
      }
    }
    fd = keep;
  }
  if (error != 0 && created) {
    struct stat now;
    if (::lstat(path, &now) == 0 && same(now, before)) ::unlink(path);
  }
  if (fd >= 0) ::close(fd);
  return error;
}

}  // namespace base
