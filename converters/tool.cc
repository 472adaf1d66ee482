/*
 * Takes a bitmap block from a path to a decoded picture, and a picture out to a file, reporting a
 * failure where it is found so that callers need not print it again. load runs the input side in
 * order: readfrom fills the buffer, checkbitmap makes sure a full header is there, decode turns
 * the bytes into the picture. On the output side refuseoutput relies on inputs already registered,
 * which openresources does for the resource files, so it has to be asked after that and before
 * writeoutput.
 */
#include "converters/tool.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/cli.h"
#include "base/diag.h"
#include "base/inputs.h"
#include "base/io.h"
#include "resource/input.h"
#include "woba/woba.h"

namespace convert {

namespace {

// Bitmap block header: 0 size, 4 type, 8 id, ... 56 mask data size,
// 60 image data size; the WOBA streams begin at 64.
constexpr std::size_t bitmapheader = 64;

std::string sizetext(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

std::string notbitmap(const char* header) {
  return "not a bitmap block (its block type is \"" + showtype(header + 4) + "\")";
}

// Reads the file at path whole. With `bitmaponly`, the first 8 bytes are
// looked at before anything more is read, so a stream that is plainly no
// bitmap block (/dev/zero, say) is refused at once.
bool readfrom(const char* program, const char* path, input& in, std::size_t limit,
              bool bitmaponly, base::fileid* id) {
  base::ownedfd file;
  if (const int error = base::openinput(path, file); error != 0) {
    report(program, path, std::strerror(error));
    return false;
  }
  const int fd = file.get();
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    report(program, path, std::strerror(errno));
    return false;
  }
  // Taken from the open descriptor, so it belongs to the file being read even if the path is
  // renamed meanwhile; it is set even when the input is refused further down.
  if (id != nullptr) *id = base::idof(fd);
  // Pipes and devices have no useful st_size, and some regular files give 0 yet have content, so
  // those are left to readwhole and its limit.
  const bool sized = S_ISREG(st.st_mode) && st.st_size > 0;
  // A limit of 100 refuses a file of 100 bytes and lets one of 99 through.
  if (sized && static_cast<unsigned long long>(st.st_size) >= limit) {
    base::readoutcome big;
    big.fail = base::readfail::toolarge;
    big.wanted = static_cast<std::size_t>(st.st_size);
    report(program, path, base::problemtext(base::readproblem(big, limit)));
    return false;
  }
  char head[8];
  std::size_t headlength = 0;
  if (bitmaponly) {
    int error = 0;
    headlength = base::readfull(fd, head, sizeof head, error);
    if (error != 0) {
      report(program, path, std::strerror(error));
      return false;
    }
    // Fewer than 8 bytes pass here; in load, checkbitmap then reports them as too short.
    if (headlength == sizeof head && std::memcmp(head + 4, "BMAP", 4) != 0) {
      report(program, path, notbitmap(head));
      return false;
    }
  }
  // A pipe cannot be rewound, so the bytes already taken go along as the start of the input;
  // without bitmaponly that view is empty.
  const base::readoutcome r = base::readwhole(fd, limit, in, std::string_view(head, headlength));
  if (r.ok()) return true;
  report(program, path, base::problemtext(base::readproblem(r, limit)));
  return false;
}

}  // namespace

void report(const char* program, const std::string& what, const std::string& reason) {
  base::diag(program, what, reason);
}

bool readinput(const char* program, const char* path, input& in) {
  return readinput(program, path, in, maxinput);
}

bool readinput(const char* program, const char* path, input& in, std::size_t limit) {
  return readfrom(program, path, in, limit, false, nullptr);
}

std::string showtype(const char* type) { return base::showbytes(std::string_view(type, 4), true); }

bool checkbitmap(const char* program, const char* path, const input& in) {
  // The type is tested before the length: 20 bytes of another type are named by that type, while
  // 20 bytes marked BMAP, or 5 of whatever kind, are called too short.
  if (in.length >= 8 && std::memcmp(in.bytes.get() + 4, "BMAP", 4) != 0) {
    report(program, path, notbitmap(in.bytes.get()));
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
  // The size test comes first because n - woba.size() would wrap for a shorter path. For
  // "a/pic.woba", n is 10, the last 5 characters match and the result is "a/pic.rbit"; "pic.WOBA"
  // does not match and becomes "pic.WOBA.rbit".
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
  const wobaresult result = woba_decode(pict, in.bytes.get(), in.length, layout);
  if (result.ok()) return decoded::whole;
  const base::problem problem = result.asproblem();
  // A refused block leaves the picture as it was: there is nothing sound to
  // write.
  if (result.refused()) {
    base::diag(program, path, problem);
    return decoded::refused;
  }
  report(program, path, "warning: " + base::problemtext(problem));
  return decoded::damaged;
}

decoded load(const char* program, const char* path, picture& pict, base::fileid* id) {
  input in;
  if (!readfrom(program, path, in, maxinput, true, id) || !checkbitmap(program, path, in)) {
    return decoded::refused;
  }
  return decode(program, path, in, pict);
}

bool writeoutput(const char* program, const std::string& path, const picture& pict, writer write,
                 const base::appendrule& rule) {
  const int error = (pict.*write)(path.c_str(), rule);
  if (error == 0) return true;
  report(program, path, "cannot write: " + base::errortext(error));
  return false;
}

std::optional<int> refuseoutput(const char* program, const std::string& out) {
  // Tests whether a status is there, not its value; nullopt is the go-ahead.
  if (auto status = base::refuseinputs(program, out)) return status;
  if (out != "-" && resource::looksstack(out)) {
    report(program, out, "is a stack; it is not written over (name another output)");
    return 2;
  }
  return std::nullopt;
}

std::optional<int> openresources(const char* program, const std::vector<std::string>& files,
                                 resource::forkchain& chain, bool& damaged) {
  for (const std::string& f : files) {
    // Stops at the first file that fails; those before it stay in the chain and registered.
    if (const base::problem p = chain.add(f); !p.ok()) {
      report(program, f, p.sentence);
      return 2;
    }
    base::inputs::add(f);
  }
  for (const std::string& f : chain.files()) base::inputs::add(f);
  for (const base::problem& p : chain.problems()) {
    report(program, p.object, "warning: " + p.sentence);
    // Never cleared here, so the caller has to start it at false.
    damaged = true;
  }
  return std::nullopt;
}

}  // namespace convert
