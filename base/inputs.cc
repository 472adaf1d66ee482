#include "base/inputs.h"

#include <mutex>
#include <vector>

namespace base::inputs {

namespace {

std::mutex lock;
// A program reads a handful of files: a list is all it takes.
std::vector<fileid>& registered() {
  static std::vector<fileid> ids;
  return ids;
}

bool addinfo(const struct stat& info) {
  // Only a regular file can be written over; a pipe or a device read as
  // the input is not one of the files kept from harm.
  if (!S_ISREG(info.st_mode)) return false;
  std::lock_guard<std::mutex> hold(lock);
  for (const fileid& id : registered())
    if (id.dev == info.st_dev && id.ino == info.st_ino) return true;
  registered().push_back({info.st_dev, info.st_ino, true});
  return true;
}

}  // namespace

bool add(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && addinfo(info);
}

bool add(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && addinfo(info);
}

void clear() {
  std::lock_guard<std::mutex> hold(lock);
  registered().clear();
}

bool has(fileid id) {
  if (!id.known) return false;
  std::lock_guard<std::mutex> hold(lock);
  for (const fileid& r : registered())
    if (r.dev == id.dev && r.ino == id.ino) return true;
  return false;
}

bool has(const struct stat& info) { return has(fileid{info.st_dev, info.st_ino, true}); }

bool isinput(int fd) {
  struct stat info;
  return ::fstat(fd, &info) == 0 && has(info);
}

bool reaches(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && has(info);
}

}  // namespace base::inputs
