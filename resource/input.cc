#include "resource/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/inputs.h"
#include "base/io.h"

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

bool regularfile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The file at `path` whole; false with the reason in `error`.
bool readwhole(const std::string& path, std::size_t limit, std::string& out, std::string& error) {
  const base::readoutcome r = base::readwholefile(path.c_str(), limit, out);
  if (!r.ok()) error = base::problemtext(base::readproblem(r, limit));
  return r.ok();
}

// The resource fork in a file found beside the data fork, or given for it.
bool forkfrom(const std::string& path, std::size_t limit, opened& out, bool named) {
  std::string bytes, error;
  if (!readwhole(path, limit, bytes, error)) {
    if (named) out.problems.push_back({path, error});
    return false;
  }
  unwrapped u = unwrap(base::bytes(bytes));
  if (u.kind == wrapper::rawfork || (u.kind == wrapper::bare && named && looksrawfork(base::bytes(bytes)))) {
    out.rsrc = std::move(bytes);
  } else if (u.hasrsrc && u.refused.empty()) {
    out.rsrc = std::move(u.rsrc);
    for (const std::string& p : u.problems) out.problems.push_back({path, p});
  } else {
    if (named) out.problems.push_back({path, "holds no resource fork"});
    return false;
  }
  out.hasrsrc = true;
  out.rsrcfile = path;
  out.rsrcform = u.kind == wrapper::bare ? wrapper::rawfork : u.kind;
  return true;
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
  return out;
}

opened openstack(const std::string& path, const openoptions& options) {
  opened out;
  std::string bytes;
  if (!readwhole(path, options.limit, bytes, out.error)) return out;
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
    out.refused = u.refused;
    return out;
  }
  out.name = u.name;
  for (const std::string& p : u.problems) out.problems.push_back({path, p});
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
      std::string error;
      if (regularfile(datafile) && readwhole(datafile, options.limit, out.data, error)) {
        out.hasdata = true;
        out.datafile = datafile;
        out.dataform = wrapper::bare;
      }
    }
    if (!options.rsrcpath.empty()) {
      out.hasrsrc = false;
      out.rsrc.clear();
      forkfrom(options.rsrcpath, options.limit, out, true);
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
    forkfrom(options.rsrcpath, options.limit, out, true);
  } else if (!out.hasrsrc && options.lookbeside) {
    for (const std::string& c : besidecandidates(path))
      if (regularfile(c) && forkfrom(c, options.limit, out, false)) break;
  }
  return out;
}

int datafork(const std::string& path, opened& info, const openoptions& options) {
  info = opened();
  base::ownedfd owned;
  if (const int error = base::openinput(path.c_str(), owned); error != 0) {
    info.error = std::strerror(error);
    return -1;
  }
  struct stat st;
  if (::fstat(owned.get(), &st) != 0) {
    info.error = std::strerror(errno);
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
    if (fd < 0) info.error = std::strerror(errno);
    info.hasdata = fd >= 0;
    return fd;
  }
  ::close(fd);
  info = openstack(path, options);
  if (!info.error.empty() || !info.refused.empty()) return -1;
  if (!info.hasdata) {
    info.error = std::string(wrappername(info.rsrcform)) + " with no data fork beside it";
    return -1;
  }
  int mem = ::memfd_create("data fork", MFD_CLOEXEC);
  if (mem < 0) {
    info.error = std::strerror(errno);
    return -1;
  }
  if (int e = base::writeall(mem, info.data.data(), info.data.size()); e != 0 ||
      ::lseek(mem, 0, SEEK_SET) != 0) {
    info.error = std::strerror(e ? e : errno);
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

bool looksstack(const std::string& path) {
  base::ownedfd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8) {
    return false;
  }
  unsigned char head[4096];
  int error = 0;
  const std::size_t n = base::readfull(fd.get(), head, sizeof head, error);
  if (n >= 8 && std::memcmp(head + 4, "STAK", 4) == 0) return true;
  return wrappedhead(base::bytes(head, n), std::size_t(st.st_size));
}

}  // namespace resource
