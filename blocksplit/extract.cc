#include "blocksplit/extract.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace {

void report(const splitsink& sink, splitresult& result, const splitproblem& p) {
  ++result.problems;
  if (sink.problem) sink.problem(p);
}

// A name for the file being written, unlike any block name: those have at
// most 17 characters.
std::string tempname(const std::string& dir) {
  static std::uint64_t counter = 0;
  static const std::uint64_t pid = std::uint64_t(::getpid());
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::uint64_t x = (pid << 32) ^ std::uint64_t(ts.tv_nsec) ^
                    (std::uint64_t(ts.tv_sec) << 20) ^ (++counter * 0x9E3779B97F4A7C15u);
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = dir + "/.blocksplit.";
  for (int i = 0; i < 8; ++i) {
    name += digits[x % 36];
    x /= 36;
  }
  return name;
}

}  // namespace

bool writeblockfile(const std::string& dir, const char* file, const char* bytes, std::size_t n,
                    int& error) {
  const std::string target = dir + "/" + file;
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = tempname(dir);
    // 0666 so that the umask alone decides, as for any file a user creates.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = errno;
    return false;
  }
  std::size_t done = 0;
  error = 0;
  while (done < n) {
    ssize_t w = ::write(fd, bytes + done, n - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
    } else if (w == 0) {
      error = ENOSPC;
    } else if (errno != EINTR) {
      error = errno;
    }
    if (error != 0) break;
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  // rename replaces a file or symbolic link at the name, and refuses a
  // directory there (EISDIR).
  if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

splitresult splitstack(int fd, const splitoptions& options, const splitsink& sink) {
  splitresult result;
  stackreader reader(fd);
  for (;;) {
    stackblock b = reader.nextview();
    if (b.status == blockstatus::end) break;

    splitproblem p;
    p.offset = b.offset;
    p.declared = b.declared;
    p.present = b.present;
    if (b.status == blockstatus::badsize) {
      p.kind = problemkind::badsize;
      report(sink, result, p);
      break;
    }

    char name[blocknamesize];
    blockname(b.header, name);
    p.name = name;
    if (b.data) {
      ++result.blocks;
      if (options.mode == splitmode::list) {
        if (sink.listed && !sink.listed(name)) {
          result.stopped = true;
          break;
        }
      } else if ((options.type == 0 || b.type() == options.type) &&
                 (options.id == 0 || b.id() == options.id)) {
        char file[blocknamesize];
        int error = 0;
        if (!blockfilename(name, file)) {
          p.kind = problemkind::badname;
          report(sink, result, p);
        } else if (const std::string path = options.outdir + "/" + file;
                   !writeblockfile(options.outdir, file, b.data, b.present, error)) {
          p.kind = problemkind::writefailed;
          p.file = options.outdir == "." ? file : path.c_str();
          p.error = error;
          report(sink, result, p);
          p.file = "";
        } else {
          ++result.written;
        }
      }
    }
    // The block is released here, before the next one is read.
    if (b.status == blockstatus::cutshort) {
      p.kind = problemkind::cutshort;
      report(sink, result, p);
    } else if (b.status == blockstatus::readerror) {
      p.kind = problemkind::readerror;
      p.error = b.error;
      p.offset = b.offset + b.present;
      report(sink, result, p);
    }
    if (b.status != blockstatus::whole) break;
  }
  return result;
}

std::int32_t typefilter(const char* arg) {
  char type[4];
  for (int i = 0; i < 4; ++i) type[i] = upper(arg[i]);
  return typecode(type);
}

bool parseid(const char* arg, std::int32_t& id) {
  const char* p = arg;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::int64_t v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    if (v > std::int64_t(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return false;
  id = static_cast<std::int32_t>(v);
  return true;
}
