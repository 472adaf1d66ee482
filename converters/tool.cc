#include "converters/tool.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "woba/woba.h"

namespace convert {

namespace {

// Bitmap block header: 0 size, 4 type, 8 id, ... 56 mask data size,
// 60 image data size; the WOBA streams begin at 64.
constexpr std::size_t bitmapheader = 64;

constexpr char hexdigits[] = "0123456789abcdef";

// First step for inputs of unknown length (pipes, devices); each further
// step doubles what is held, up to the cap.
constexpr std::size_t firststep = std::size_t(64) << 10;

std::string sizetext(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// A 32-bit length would wrap on such inputs, and no bitmap block comes near.
std::string capreason(std::size_t limit, const std::string& size = "") {
  std::string cap = limit == maxinput ? "2 GiB" : sizetext(limit);
  return "too large" + (size.empty() ? "" : ": " + size) + " (inputs of " + cap +
         " or more are refused)";
}

std::string nomemory(std::size_t n) { return "not enough memory to hold " + sizetext(n); }

// Closes fd on every path out of readinput.
class fdcloser {
 public:
  explicit fdcloser(int fd) : fd_(fd) {}
  ~fdcloser() { ::close(fd_); }
  fdcloser(const fdcloser&) = delete;
  fdcloser& operator=(const fdcloser&) = delete;

 private:
  int fd_;
};

// Reads until `want` bytes are in or the input ends; returns the count read,
// or -1 with errno set.
long long readfully(int fd, char* to, std::size_t want) {
  std::size_t got = 0;
  while (got < want) {
    ssize_t r = ::read(fd, to + got, want - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<long long>(got);
}

bool readregular(const char* program, const char* path, int fd, const struct stat& st, input& in,
                 std::size_t limit) {
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) >= limit) {
    report(program, path, capreason(limit, std::to_string(st.st_size) + " bytes"));
    return false;
  }
  std::size_t length = static_cast<std::size_t>(st.st_size);
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[length]);
  if (!bytes) {
    report(program, path, nomemory(length));
    return false;
  }
  long long got = readfully(fd, bytes.get(), length);
  if (got < 0) {
    report(program, path, std::strerror(errno));
    return false;
  }
  if (static_cast<std::size_t>(got) != length) {
    // Decoding what is left would give a picture without saying it is cut.
    report(program, path,
           "file shrank while being read (" + sizetext(length) + " expected, " +
               sizetext(static_cast<std::size_t>(got)) + " read)");
    return false;
  }
  in.bytes = std::move(bytes);
  in.length = length;
  return true;
}

bool readstream(const char* program, const char* path, int fd, input& in, std::size_t limit) {
  std::size_t capacity = std::min(firststep, limit);
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[capacity]);
  if (!bytes) {
    report(program, path, nomemory(capacity));
    return false;
  }
  std::size_t length = 0;
  for (;;) {
    if (length == capacity) {
      if (capacity >= limit) {
        report(program, path, capreason(limit));
        return false;
      }
      std::size_t grown = capacity > limit / 2 ? limit : capacity * 2;
      std::unique_ptr<char[]> bigger(new (std::nothrow) char[grown]);
      if (!bigger) {
        report(program, path, nomemory(grown));
        return false;
      }
      std::memcpy(bigger.get(), bytes.get(), length);
      bytes = std::move(bigger);
      capacity = grown;
    }
    ssize_t r = ::read(fd, bytes.get() + length, capacity - length);
    if (r < 0) {
      if (errno == EINTR) continue;
      report(program, path, std::strerror(errno));
      return false;
    }
    if (r == 0) break;
    length += static_cast<std::size_t>(r);
  }
  in.bytes = std::move(bytes);
  in.length = length;
  return true;
}

}  // namespace

void report(const char* program, const std::string& what, const std::string& reason) {
  // Control bytes in a path would break the one-line shape of the message.
  std::string line = std::string(program) + ": ";
  for (char ch : what) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      line += "\\x";
      line += hexdigits[c >> 4];
      line += hexdigits[c & 15];
    } else {
      line += ch;
    }
  }
  line += ": " + reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool readinput(const char* program, const char* path, input& in) {
  return readinput(program, path, in, maxinput);
}

bool readinput(const char* program, const char* path, input& in, std::size_t limit) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    report(program, path, std::strerror(errno));
    return false;
  }
  fdcloser closer(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    report(program, path, std::strerror(errno));
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    report(program, path, std::strerror(EISDIR));
    return false;
  }
  // Files that report no size (those of /proc, for one) are read like pipes.
  if (S_ISREG(st.st_mode) && st.st_size > 0) return readregular(program, path, fd, st, in, limit);
  return readstream(program, path, fd, in, limit);
}

std::string showtype(const char* type) {
  std::string shown;
  for (int i = 0; i < 4; i++) {
    unsigned char c = static_cast<unsigned char>(type[i]);
    if (c == '\\' || c == '"') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      shown += static_cast<char>(c);
    } else {
      shown += "\\x";
      shown += hexdigits[c >> 4];
      shown += hexdigits[c & 15];
    }
  }
  return shown;
}

bool checkbitmap(const char* program, const char* path, const input& in) {
  if (in.length >= 8 && std::memcmp(in.bytes.get() + 4, "BMAP", 4) != 0) {
    report(program, path,
           "not a bitmap block (its block type is \"" + showtype(in.bytes.get() + 4) + "\")");
    return false;
  }
  if (in.length < bitmapheader) {
    report(program, path,
           "too short for a bitmap block (" + sizetext(in.length) + ", its header alone is 64)");
    return false;
  }
  return true;
}

std::string rbitname(const std::string& inputpath) {
  static const std::string woba = ".woba";
  std::size_t n = inputpath.size();
  if (n >= woba.size() && inputpath.compare(n - woba.size(), woba.size(), woba) == 0) {
    return inputpath.substr(0, n - woba.size()) + ".rbit";
  }
  return inputpath + ".rbit";
}

std::string pbmname(const std::string& inputpath) { return inputpath + ".pbm"; }

std::string pbmmaskname(const std::string& inputpath) { return inputpath + "_mask.pbm"; }

std::string masknamefor(const std::string& bitmappath) {
  static const std::string pbm = ".pbm";
  std::size_t n = bitmappath.size();
  if (n >= pbm.size() && bitmappath.compare(n - pbm.size(), pbm.size(), pbm) == 0) {
    return bitmappath.substr(0, n - pbm.size()) + "_mask.pbm";
  }
  return bitmappath + "_mask.pbm";
}

decoded decode(const char* program, const char* path, const input& in, picture& pict) {
  // A block file carries no stack format: its declared sizes tell the layout.
  const wobalayout layout = woba_blocklayout(in.bytes.get(), in.length);
  wobaresult result = woba_decode(pict, in.bytes.get(), in.length, layout);
  std::string where =
      std::string(wobaproblemtext(result.problem)) + " at offset " + std::to_string(result.offset);
  switch (result.problem) {
    case wobaproblem::none:
      return decoded::whole;
    // The decoder leaves the picture as it was for these: there is nothing
    // sound to write.
    case wobaproblem::notbitmap:
    case wobaproblem::short_header:
    case wobaproblem::badcard:
    case wobaproblem::toolarge:
    case wobaproblem::badrect:
      report(program, path, where);
      return decoded::refused;
    case wobaproblem::rowoutside:
    case wobaproblem::rowoverflow:
    case wobaproblem::cutshort:
    case wobaproblem::trailingdata:
      break;
  }
  report(program, path, "warning: " + where);
  return decoded::damaged;
}

decoded load(const char* program, const char* path, picture& pict) {
  input in;
  if (!readinput(program, path, in) || !checkbitmap(program, path, in)) return decoded::refused;
  return decode(program, path, in, pict);
}

bool writeoutput(const char* program, const std::string& path, const picture& pict, writer write) {
  errno = 0;
  if ((pict.*write)(path.c_str())) return true;
  int error = errno;
  report(program, path,
         std::string("cannot write: ") + (error != 0 ? std::strerror(error) : "write failed"));
  return false;
}

void notenough(const char* program, const char* usage) {
  std::fputs("Not enough parameters.\n", stdout);
  std::fflush(stdout);
  report(program, "usage", usage);
}

int runmain(const char* program, int argc, char** argv, int (*body)(int, char**)) {
  std::signal(SIGXFSZ, SIG_IGN);
  const char* what = argc >= 2 ? argv[1] : program;
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    report(program, what, "not enough memory");
  } catch (const std::exception& e) {
    report(program, what, e.what());
  }
  return 1;
}

}  // namespace convert
