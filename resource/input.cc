#include "resource/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "base/inputs.h"
#include "base/io.h"
#include "resource/finderdat.h"

namespace resource {

namespace {

std::string dirof(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string baseof(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The failure of a file that could not be read, for the reason given.
base::problem unreadable(std::string reason, const std::string& file = "") {
  return base::problemin(base::problemkind::readerror, file, std::move(reason));
}

// A problem found in `file`.
base::problem infile(const std::string& file, base::problem p) {
  p.object = file;
  return p;
}

// The file at `path` whole; false with what went wrong in `failure`. With
// `stack`, a stream that shows on its first bytes that it is no stack nor
// any wrapped form is refused there (/dev/zero would otherwise be read to
// the limit).
bool readwhole(const std::string& path, std::size_t limit, std::string& out,
               base::problem& failure, bool stack = false) {
  if (!stack) {
    const base::readoutcome r = base::readwholefile(path.c_str(), limit, out);
    if (!r.ok()) failure = base::readproblem(r, limit);
    return r.ok();
  }
  base::ownedfd fd;
  if (const int e = base::openinput(path.c_str(), fd); e != 0) {
    failure = unreadable(std::strerror(e));
    return false;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && std::uint64_t(st.st_size) >= limit) {
    base::readoutcome big;
    big.fail = base::readfail::toolarge;
    big.wanted = std::size_t(st.st_size);
    failure = base::readproblem(big, limit);
    return false;
  }
  std::string head(65536, '\0');
  int err = 0;
  head.resize(base::readfull(fd.get(), head.data(), head.size(), err));
  if (err != 0) {
    failure = unreadable(std::strerror(err));
    return false;
  }
  if (nostack(base::bytes(head))) {
    failure = base::problemin(base::problemkind::unsupported, "",
                              "not a stack: it starts with no STAK block and no wrapper's header");
    return false;
  }
  const base::readoutcome r = base::readwhole(fd.get(), limit, out, head);
  if (!r.ok()) failure = base::readproblem(r, limit);
  return r.ok();
}

enum class beside { read, missing, refused };

// A file found beside the data fork, never named by the user: opened without
// following a link and without waiting (a FIFO swapped in cannot stall the
// program), then checked on the open descriptor: a regular file below
// `limit` whose reading ends where its size says (a /proc file says 0 and
// reads on).
// A file the user named is opened as named (a link followed); it is read the
// same way when it is a regular file, and `stream` is set instead when it is
// not, for the caller to read it as a stream.
beside readbeside(const std::string& path, std::size_t limit, std::string& out,
                  std::string& reason, bool named = false, bool* stream = nullptr) {
  base::ownedfd fd(::open(path.c_str(), named ? O_RDONLY | O_CLOEXEC
                                              : O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) {
    if (!named && (errno == ENOENT || errno == ENOTDIR)) return beside::missing;
    reason = errno == ELOOP ? "a symbolic link, not followed (name it with --rsrc)"
                            : std::string(std::strerror(errno));
    return beside::refused;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    reason = std::strerror(errno);
    return beside::refused;
  }
  if (S_ISDIR(st.st_mode) && !named) return beside::missing;
  if (!S_ISREG(st.st_mode) && named && stream && !S_ISDIR(st.st_mode)) {
    *stream = true;
    return beside::missing;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file; not read";
    return beside::refused;
  }
  if (st.st_size < 0 || std::uint64_t(st.st_size) >= limit) {
    base::readoutcome big;
    big.fail = base::readfail::toolarge;
    big.wanted = std::size_t(st.st_size);
    reason = base::problemtext(base::readproblem(big, limit));
    return beside::refused;
  }
  const std::size_t size = std::size_t(st.st_size);
  out.assign(size, '\0');
  int err = 0;
  const std::size_t got = base::readfull(fd.get(), out.data(), size, err);
  char more[8];  // (pagemap reads in eights)
  if (err == 0 && got == size) {
    ssize_t extra = ::read(fd.get(), more, sizeof more);
    if (extra == 0) return beside::read;
    if (extra < 0) err = errno;
  }
  out.clear();
  reason = err ? std::string(std::strerror(err == EAGAIN ? EIO : err))
               : got < size ? "holds fewer bytes than its size (" + std::to_string(size) + ")"
                            : "holds more bytes than its size (" + std::to_string(size) +
                                  "), as a /proc file does; not read";
  return beside::refused;
}

// The resource fork in the bytes of a file found beside the data fork, or
// given for it.
bool forkin(const std::string& path, std::string& bytes, opened& out, bool named) {
  unwrapped u = unwrap(base::bytes(bytes));
  if (u.kind == wrapper::rawfork || (u.kind == wrapper::bare && named && looksrawfork(base::bytes(bytes)))) {
    out.rsrc = std::move(bytes);
  } else if (u.hasrsrc && u.refused.empty()) {
    out.rsrc = std::move(u.rsrc);
    for (const base::problem& p : u.problems) out.problems.push_back(infile(path, p));
  } else {
    if (named)
      out.problems.push_back(
          base::problemin(base::problemkind::unsupported, path, "holds no resource fork"));
    return false;
  }
  out.hasrsrc = true;
  out.rsrcfile = path;
  out.rsrcform = u.kind == wrapper::bare ? wrapper::rawfork : u.kind;
  return true;
}

// The file given with --rsrc: the user's choice, read as it is named.
bool forkfrom(const std::string& path, std::size_t limit, opened& out) {
  std::string bytes, reason;
  bool stream = false;
  const beside got = readbeside(path, limit, bytes, reason, true, &stream);
  if (stream) {
    base::problem failure;
    if (!readwhole(path, limit, bytes, failure)) {
      out.problems.push_back(infile(path, std::move(failure)));
      return false;
    }
  } else if (got != beside::read) {
    out.problems.push_back(unreadable(reason, path));
    return false;
  }
  return forkin(path, bytes, out, true);
}

// A candidate beside the data fork; one that is there but cannot be read
// safely is reported by name and passed over.
bool forkbeside(const std::string& path, std::size_t limit, opened& out) {
  std::string bytes, reason;
  switch (readbeside(path, limit, bytes, reason)) {
    case beside::missing: return false;
    case beside::refused: out.problems.push_back(unreadable(reason, path)); return false;
    case beside::read: break;
  }
  return forkin(path, bytes, out, false);
}

}  // namespace

std::vector<std::string> besidecandidates(const std::string& path) {
  std::vector<std::string> out;
  std::string dir = dirof(path), name = baseof(path);
  out.push_back(dir + "._" + name);
  // __MACOSX mirrors the archive's folders: look in this folder and up to
  // three above it.
  std::string rel = "", up = dir;
  for (int level = 0; level < 4; ++level) {
    out.push_back(up + "__MACOSX/" + rel + "._" + name);
    if (up.empty() || up == "/") break;
    std::string trimmed = up.substr(0, up.size() - 1);
    std::size_t slash = trimmed.rfind('/');
    std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (last == "." || last == "..") break;
    rel = last + "/" + rel;
    up = slash == std::string::npos ? "" : trimmed.substr(0, slash + 1);
  }
  out.push_back(dir + name + ".rsrc");
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) out.push_back(dir + name.substr(0, dot) + ".rsrc");
  out.push_back(dir + "RESOURCE.FRK/" + name);
  // PC Exchange kept the fork under the short name FINDER.DAT gives.
  if (std::string frk = pcexchangefork(dir, name); !frk.empty()) out.push_back(frk);
  return out;
}

opened openstack(const std::string& path, const openoptions& options) {
  opened out;
  std::string bytes;
  if (!readwhole(path, options.limit, bytes, out.failure, true)) return out;
  unwrapped u;
  if (wrappedhead(base::bytes(bytes), bytes.size())) {
    u = unwrap(base::bytes(bytes));
    std::string().swap(bytes);
  } else {
    // A bare data fork, the usual case: its buffer is kept, never copied.
    u.hasdata = true;
    u.data = std::move(bytes);
  }
  if (!u.refused.empty()) {
    out.failure = base::problemin(base::problemkind::unsupported, "", u.refused);
    return out;
  }
  out.name = u.name;
  for (const base::problem& p : u.problems) out.problems.push_back(infile(path, p));
  if (u.kind == wrapper::appledouble || u.kind == wrapper::rawfork) {
    // The resource fork alone: the data fork is the file it belongs to.
    out.rsrc = std::move(u.rsrc);
    out.hasrsrc = true;
    out.rsrcfile = path;
    out.rsrcform = u.kind;
    std::string dir = dirof(path), name = baseof(path);
    if (u.kind == wrapper::appledouble && name.size() > 2 && name.compare(0, 2, "._") == 0) {
      std::string datafile = dir + name.substr(2);
      // __MACOSX/a/._NAME belongs to a/NAME beside __MACOSX.
      std::size_t mac = dir.rfind("__MACOSX/");
      if (mac != std::string::npos && (mac == 0 || dir[mac - 1] == '/'))
        datafile = dir.substr(0, mac) + dir.substr(mac + 9) + name.substr(2);
      std::string reason;
      beside got = readbeside(datafile, options.limit, out.data, reason);
      if (got == beside::refused) out.problems.push_back(unreadable(reason, datafile));
      if (got == beside::read) {
        out.hasdata = true;
        out.datafile = datafile;
        out.dataform = wrapper::bare;
      }
    }
    if (!options.rsrcpath.empty()) {
      out.hasrsrc = false;
      out.rsrc.clear();
      forkfrom(options.rsrcpath, options.limit, out);
    }
    return out;
  }
  out.data = std::move(u.data);
  out.hasdata = true;
  out.datafile = path;
  out.dataform = u.kind;
  if (u.hasrsrc) {
    out.rsrc = std::move(u.rsrc);
    out.hasrsrc = true;
    out.rsrcfile = path;
    out.rsrcform = u.kind;
  }
  if (!options.rsrcpath.empty()) {
    out.hasrsrc = false;
    out.rsrc.clear();
    out.rsrcfile.clear();
    forkfrom(options.rsrcpath, options.limit, out);
  } else if (!out.hasrsrc && options.lookbeside) {
    for (const std::string& c : besidecandidates(path))
      if (forkbeside(c, options.limit, out)) break;
  }
  return out;
}

opened openfork(const std::string& path, std::size_t limit) {
  opened out;
  if (forkfrom(path, limit, out)) return out;
  // forkfrom() said why last; a file that was read but holds no fork may be
  // a data fork whose fork is kept beside it.
  base::problem why = std::move(out.problems.back());
  out.problems.pop_back();
  if (why.kind == base::problemkind::unsupported) {
    for (const std::string& c : besidecandidates(path))
      if (forkbeside(c, limit, out)) return out;
  }
  why.object.clear();
  out.failure = std::move(why);
  return out;
}

int datafork(const std::string& path, opened& info, const openoptions& options) {
  info = opened();
  base::ownedfd owned;
  if (const int error = base::openinput(path.c_str(), owned); error != 0) {
    info.failure = unreadable(std::strerror(error));
    return -1;
  }
  struct stat st;
  if (::fstat(owned.get(), &st) != 0) {
    info.failure = unreadable(std::strerror(errno));
    return -1;
  }
  int fd = owned.release();
  info.datafile = path;
  if (!S_ISREG(st.st_mode)) {
    info.hasdata = true;
    return fd;
  }
  unsigned char head[4096];
  int err = 0;
  std::size_t n = base::readfull(fd, head, sizeof head, err);
  if (err != 0 || !wrappedhead(base::bytes(head, n), std::size_t(st.st_size))) {
    if (::lseek(fd, 0, SEEK_SET) == 0) {
      info.hasdata = true;
      return fd;
    }
    // A regular file that cannot be rewound: read it again from the start.
    ::close(fd);
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) info.failure = unreadable(std::strerror(errno));
    info.hasdata = fd >= 0;
    return fd;
  }
  ::close(fd);
  info = openstack(path, options);
  if (!info.failure.ok()) return -1;
  if (!info.hasdata) {
    info.failure = base::problemin(base::problemkind::unsupported, "",
                                   std::string(wrappername(info.rsrcform)) +
                                       " with no data fork beside it");
    return -1;
  }
  int mem = ::memfd_create("data fork", MFD_CLOEXEC);
  if (mem < 0) {
    info.failure = unreadable(std::strerror(errno));
    return -1;
  }
  if (int e = base::writeall(mem, info.data.data(), info.data.size()); e != 0 ||
      ::lseek(mem, 0, SEEK_SET) != 0) {
    info.failure = unreadable(std::strerror(e ? e : errno));
    ::close(mem);
    return -1;
  }
  // The bytes now live in the memory file; the copy here is not needed.
  std::string().swap(info.data);
  return mem;
}

void registerinputs(const std::string& path, const openoptions& options, const opened& in) {
  base::inputs::add(path);
  base::inputs::add(in.datafile);
  base::inputs::add(in.rsrcfile);
  base::inputs::add(options.rsrcpath);
  // The files looked at beside the stack were read too, whether or not one
  // held the fork.
  if (options.lookbeside && options.rsrcpath.empty()) {
    for (const std::string& c : besidecandidates(path)) base::inputs::add(c);
  }
}

bool looksstack(const std::string& path) { return lookat(path) != filelook::other; }

filelook lookat(const std::string& path) {
  base::ownedfd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8) {
    return filelook::other;
  }
  unsigned char head[4096];
  int error = 0;
  const std::size_t n = base::readfull(fd.get(), head, sizeof head, error);
  if (n >= 8 && std::memcmp(head + 4, "STAK", 4) == 0) return filelook::stack;
  const base::bytes b(head, n);
  const std::size_t total = std::size_t(st.st_size);
  bool wrapped = wrappedhead(b, total);
  if (wrapped && n != total) {
    // Text that may hold a BinHex line further in: the rest of the file
    // decides, read on a piece at a time only while it may (never held
    // whole: an output of text as large as a stack is written over).
    wrapped = wrappedfile(b, total, [&](char* into, std::size_t size) -> long {
      int e = 0;
      const std::size_t got = base::readfull(fd.get(), into, size, e);
      return e != 0 ? -1 : long(got);
    });
  }
  if (!wrapped) return filelook::other;
  return forkonlyhead(b, total) ? filelook::fork : filelook::stack;
}

}  // namespace resource
