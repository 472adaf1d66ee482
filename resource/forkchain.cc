/*
 * Looks resources up across an ordered chain of forks, the stack's own before the extra ones.
 * add() takes a file or lists a folder, gets each fork through openfork(), and push() takes over
 * the bytes and parses them. find() and findnamed() both go through first(), which asks the links
 * in order and stops at the first hit; buttonicons() merges the icons of forks() with the same
 * precedence.
 */
#include "resource/forkchain.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/text.h"
#include "resource/icons.h"
#include "resource/input.h"

namespace resource {

namespace {

char lowerascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Sizes are compared first because std::equal() is given no end for b. Only A to Z are folded,
// whatever the locale, so the bytes of longer UTF-8 characters must match exactly.
bool samename(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return lowerascii(x) == lowerascii(y); });
}

// The regular files directly in `dir`, by name; false with errno's reason
// when it cannot be listed.
bool listfolder(const std::string& dir, std::vector<std::string>& out, std::string& reason) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
    // The cap counts names of every kind, subfolders included, before the regular files are picked
    // out.
    if (names.size() >= forkchain::maxfiles) break;
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (const std::string& name : names) {
    struct stat st;
    const std::string path = prefix + name;
    // lstat() does not follow symbolic links, so links inside a folder are passed over, whereas
    // add() uses stat() and follows a link given as the path itself.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(path);
  }
  return true;
}

}  // namespace

// Replaces any earlier own fork, which ends pointers found in it. Damage in this map stays in the
// link and is not added to problems_.
void forkchain::own(base::bytes fork, std::string file) {
  own_ = std::make_unique<link>();
  own_->file = std::move(file);
  own_->fork = fork;
  own_->map = readfork(fork);
}

void forkchain::push(std::string file, std::string bytes) {
  auto l = std::make_unique<link>();
  l->file = std::move(file);
  l->bytes = std::move(bytes);
  // The view must be taken from the string in its final place, since moving a short string can
  // change where its bytes lie. Links are held by pointer, so they stay put when extra_ grows.
  l->fork = base::bytes(l->bytes);
  l->map = readfork(l->fork);
  // Works on a copy, so the problems in the link's own map keep their object without the file
  // name.
  for (base::problem p : l->map.problems) {
    p.object = l->file + (p.object.empty() ? "" : ": " + p.object);
    problems_.push_back(std::move(p));
  }
  total_ += l->bytes.size();
  extra_.push_back(std::move(l));
}

base::problem forkchain::add(const std::string& path) {
  struct stat st;
  const bool folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::vector<std::string> files;
  if (folder) {
    std::string reason;
    if (!listfolder(path, files, reason))
      return base::problemin(base::problemkind::readerror, "", reason);
  } else {
    files.push_back(path);
  }
  std::size_t added = 0;
  base::problem last;
  for (const std::string& f : files) {
    // The limit passed is what is left of maxbytes; the min() keeps it at 1 or more and stops the
    // subtraction from wrapping.
    opened o = openfork(f, maxbytes - std::min(maxbytes - 1, total_));
    if (!o.hasrsrc) {
      last = std::move(o.failure);
      continue;
    }
    // Compared by the file that holds the fork, not by f, because two paths can lead to one fork.
    // A repeat counts as added, so naming a file twice is no failure.
    const bool seen = std::any_of(extra_.begin(), extra_.end(),
                                  [&](const auto& l) { return l->file == o.rsrcfile; });
    if (seen) {
      ++added;
      continue;
    }
    for (base::problem& p : o.problems) problems_.push_back(std::move(p));
    push(o.rsrcfile, std::move(o.rsrc));
    ++added;
  }
  // One fork is enough for success; the failures of other files in a folder are then dropped.
  if (added != 0) return {};
  if (folder) {
    return base::problemin(base::problemkind::unsupported, "",
                           "holds no resource fork (a folder: nor does any file in it)");
  }
  return last;
}

template <class finder>
const entry* forkchain::first(finder look) const {
  if (own_) {
    if (const entry* e = look(*own_)) return e;
  }
  for (const auto& l : extra_) {
    if (const entry* e = look(*l)) return e;
  }
  return nullptr;
}

// *file is set only on a hit and is left as it was on a miss.
const entry* forkchain::find(const std::string& type, std::int16_t id, std::string* file) const {
  return first([&](const link& l) {
    const entry* e = l.map.find(type, id);
    if (e != nullptr && file != nullptr) *file = l.file;
    return e;
  });
}

const entry* forkchain::findnamed(const std::string& type, const std::string& name,
                                  std::string* file) const {
  return first([&](const link& l) -> const entry* {
    for (const entry& e : l.map.entries) {
      if (e.type == type && e.hasname && samename(base::macromantoutf8(e.name), name)) {
        if (file != nullptr) *file = l.file;
        return &e;
      }
    }
    return nullptr;
  });
}

std::map<int, std::array<std::uint8_t, 128>> forkchain::buttonicons() const {
  std::map<int, std::array<std::uint8_t, 128>> out;
  // The call inside is qualified because the plain name would find this member function instead of
  // the free one.
  for (const base::bytes& f : forks()) {
    // emplace keeps the first fork's icon of an id.
    for (auto& [id, bits] : resource::buttonicons(f)) out.emplace(id, bits);
  }
  return out;
}

std::vector<base::bytes> forkchain::forks() const {
  std::vector<base::bytes> out;
  // An own fork of no bytes is left out, so the first element may be an extra fork.
  if (own_ && own_->fork.size() != 0) out.push_back(own_->fork);
  for (const auto& l : extra_) out.push_back(l->fork);
  return out;
}

std::vector<std::string> forkchain::files() const {
  std::vector<std::string> out;
  for (const auto& l : extra_) out.push_back(l->file);
  return out;
}

}  // namespace resource
