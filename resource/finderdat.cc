/*
 * Finds the resource fork of a file through the folder's FINDER.DAT. Control runs from
 * pcexchangefork() to readfinderfolder(), which loads the file whole, and on to readfinderdat(),
 * which cuts it into records. Nothing is cached, so each lookup reads the file again. Failures
 * come back as an empty list or string, with no reason given.
 */
#include "resource/finderdat.h"

#include <sys/stat.h>

#include "base/io.h"
#include "base/text.h"

namespace resource {

namespace {

// Space-padded characters at [at, at + n) with the padding taken off; false
// when one is not printable ASCII, or is a path separator or a dot.
bool padded(base::bytes b, std::size_t at, std::size_t n, std::string& out) {
  out.clear();
  std::size_t end = n;
  while (end > 0 && b.u8(at + end - 1) == ' ') --end;
  // Only trailing spaces were taken off, so a space inside or in front fails here: "A B" is
  // refused. An all-space field passes as empty, which the caller allows for the extension but not
  // for the name. Refusing dots and separators keeps the short name one path component, never
  // "..".
  for (std::size_t k = 0; k < end; ++k) {
    const unsigned char c = b.u8(at + k);
    if (c <= 0x20 || c >= 0x7F || c == '/' || c == '\\' || c == '.' || c == ':') return false;
    out.push_back(char(c));
  }
  return true;
}

}  // namespace

std::vector<finderrecord> readfinderdat(base::bytes file) {
  std::vector<finderrecord> out;
  // has() covers the whole record, so the fixed offsets below, the last being 0x5A, need no checks
  // of their own.
  for (std::size_t at = 0; file.has(at, finderrecordsize); at += finderrecordsize) {
    const std::uint8_t length = file.u8(at);
    if (length == 0 || length > 31) continue;
    finderrecord r;
    std::string name, ext;
    if (!padded(file, at + 0x50, 8, name) || name.empty() || !padded(file, at + 0x58, 3, ext))
      continue;
    r.shortname = ext.empty() ? name : name + "." + ext;
    r.macname.assign(reinterpret_cast<const char*>(file.data() + at + 1), length);
    r.type.assign(reinterpret_cast<const char*>(file.data() + at + 0x20), 4);
    r.creator.assign(reinterpret_cast<const char*>(file.data() + at + 0x24), 4);
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<finderrecord> readfinderfolder(const std::string& dir) {
  // 92 bytes a file: 4 MiB is a folder of 45,000 files.
  constexpr std::size_t limit = std::size_t(4) << 20;
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (const char* name : {"FINDER.DAT", "finder.dat"}) {
    const std::string path = prefix + name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string bytes;
    // A failed read ends the search; the other spelling is tried only when this one is no regular
    // file.
    if (!base::readwholefile(path.c_str(), limit, bytes).ok()) return {};
    return readfinderdat(base::bytes(bytes));
  }
  return {};
}

std::string pcexchangefork(const std::string& dir, const std::string& name) {
  for (const finderrecord& r : readfinderfolder(dir)) {
    if (r.shortname == name) continue;  // RESOURCE.FRK/NAME is looked at anyway
    if (r.macname != name && base::macromantoutf8(r.macname) != name) continue;
    for (const char* frk : {"RESOURCE.FRK/", "resource.frk/"}) {
      const std::string path = dir + frk + r.shortname;
      struct stat st;
      // A matching record whose fork file is absent doesn't end the search, as a later record may
      // bear the same Mac name.
      if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
  }
  return "";
}

}  // namespace resource
