/*
 * Sorts paths into stacks to read and entries passed over. collect() takes the arguments in turn:
 * a folder goes to the walker, which descends depth first and tests what it finds, while anything
 * else is listed untested. One walker serves the whole call, so its set of device and inode pairs
 * catches repeats across arguments as well as within a folder.
 */
#include "stack/collection.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "base/io.h"
#include "base/text.h"
#include "resource/finderdat.h"
#include "resource/input.h"

namespace hcstack {

namespace {

// Folds ASCII a to z only ('a', 97, becomes 65, 'A'); other bytes must match exactly.
bool sameletters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    char x = a[k], y = b[k];
    if (x >= 'a' && x <= 'z') x = char(x - 32);
    if (y >= 'a' && y <= 'z') y = char(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Trailing slashes go first, so "disk/Games/" gives "Games"; "/" alone gives an empty name.
std::string basename(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// The Mac names FINDER.DAT gives the files of one folder: file name
// (long or short) -> Mac name.
std::vector<std::pair<std::string, std::string>> macnames(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const resource::finderrecord& r : resource::readfinderfolder(dir)) {
    const std::string macname = base::macromantoutf8(r.macname);
    out.push_back({macname, macname});
    out.push_back({r.shortname, macname});
  }
  return out;
}

struct walker {
  collection& out;
  std::set<std::pair<dev_t, ino_t>> seen;

  // Asking also records: a second call for the same file returns false.
  bool first(const struct stat& st) { return seen.insert({st.st_dev, st.st_ino}).second; }

  void folder(const std::string& dir, const std::string& below, int depth) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) {
      out.skipped.push_back({dir, std::string("cannot be read: ") + std::strerror(errno)});
      return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
    // readdir promises no order; sorting makes the result repeatable. The folder is already
    // closed, so recursion does not pile up open directories.
    std::sort(names.begin(), names.end());
    const auto finder = macnames(dir);
    for (const std::string& n : names) {
      const std::string path = join(dir, n);
      // For the argument "disk", the file "disk/Games/Chess" gets "Games/Chess".
      const std::string sub = below.empty() ? n : below + "/" + n;
      struct stat st;
      if (::lstat(path.c_str(), &st) != 0) continue;  // gone since it was listed
      if (S_ISLNK(st.st_mode)) {
        // Only what is in the folder itself: a link (that an archive may
        // have brought) is never followed, so a walk neither loops nor
        // reads outside the folders given.
        struct stat target;
        const bool there = ::stat(path.c_str(), &target) == 0;
        out.skipped.push_back(
            {path, !there                      ? "a symbolic link that leads to no file; not followed"
                   : S_ISDIR(target.st_mode) ? "a symbolic link to a folder; not followed"
                                             : "a symbolic link; not followed (name the file itself)"});
        continue;
      }
      if (S_ISDIR(st.st_mode)) {
        if (sameletters(n, "RESOURCE.FRK") || n == "__MACOSX") continue;
        // The argument itself is depth 0, so a folder 64 levels down is still read and its
        // subfolders are reported instead.
        if (depth >= maxdepth) {
          out.skipped.push_back({path, "folders nested too deep; not searched"});
          continue;
        }
        if (first(st)) folder(path, sub, depth + 1);
        continue;
      }
      if (!S_ISREG(st.st_mode)) {
        out.skipped.push_back({path, "not a regular file; not read"});
        continue;
      }
      if (sameletters(n, "FINDER.DAT") || n == "Icon\r" || n == "Icon_" || n.rfind("._", 0) == 0)
        continue;
      // The content test comes before first(): a file that is no stack stays unrecorded, and a
      // later argument naming it is still listed.
      if (resource::lookat(path) != resource::filelook::stack || !first(st)) continue;
      member m{path, n, sub};
      // The first matching entry wins, compared byte for byte; with none, the file's own name
      // stays.
      for (const auto& [file, macname] : finder)
        if (file == n) {
          m.name = macname;
          break;
        }
      out.stacks.push_back(std::move(m));
    }
  }
};

}  // namespace

collection collect(const std::vector<std::string>& args) {
  collection out;
  walker w{out, {}};
  for (const std::string& a : args) {
    struct stat st;
    // An argument is the user's own: a link to a folder they named is
    // searched.
    if (::stat(a.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      // Counted before the repeat check, so a folder given twice counts twice but is walked once.
      ++out.folders;
      if (w.first(st)) w.folder(a, "", 0);
      continue;
    }
    // A path that stat fails on is still listed; only a file already taken is dropped.
    if (::stat(a.c_str(), &st) == 0 && !w.first(st)) continue;
    out.stacks.push_back({a, basename(a), ""});
  }
  return out;
}

bool holdsstacks(const std::string& path) {
  struct stat st;
  // collect() lists a non-folder argument untested, so without this check a plain file would yield
  // true.
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return !collect({path}).stacks.empty();
}

}  // namespace hcstack
