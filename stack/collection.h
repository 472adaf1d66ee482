// A folder of stacks as a collection: the stacks that command-line
// arguments name, each argument a stack or a folder.
//
// A folder is searched, subfolders included, for stacks by their content,
// never by their names: every regular file that the input layer would open
// as a stack (resource::lookat: a bare data fork, or a wrapped file) is one.
// Never taken for a stack:
//   a resource fork alone (AppleDouble "._NAME", a raw "NAME.rsrc"): it is
//     the fork of the data fork beside it, found by the input layer;
//   the fork folders RESOURCE.FRK/ (PC Exchange) and __MACOSX/ (zip
//     archives made on a Mac), FINDER.DAT and the custom icon file "Icon\r"
//     (shown as "Icon_" by the file servers that cannot show a CR);
//   a symbolic link, to a folder or a file (never followed, so a walk can
//     neither loop nor read outside the folders given), a FIFO, device or
//     socket (never opened): these are listed in `skipped`.
// An argument is the user's own choice: a link named there is followed.
//
// In a folder with a FINDER.DAT, a stack whose file carries a record's long
// Mac name (or its 8.3 short name) gets that Mac name as its name (its
// fork, RESOURCE.FRK/SHORTNAME, is found by the input layer).
//
// The order is stable: the arguments in their order, and in each folder
// the names in byte order, a subfolder's stacks where its name sorts. A file
// reached twice (the same device and inode) is taken once, the first time.
// A file named as an argument is taken as it is, stack or not, so that the
// program reading it says what it is.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hcstack {

struct member {
  std::string path;   // the argument, or the argument's folder and the path below it
  std::string name;   // the Mac name FINDER.DAT gives, else the file's name
  std::string below;  // the path below the folder given; "" for a stack named itself
};

struct skippedfile {
  std::string path;
  std::string reason;
};

struct collection {
  std::vector<member> stacks;
  std::vector<skippedfile> skipped;
  std::size_t folders = 0;  // arguments that were folders
};

collection collect(const std::vector<std::string>& args);

// Whether path is a folder that holds at least one stack, as collect()
// searches it.
bool holdsstacks(const std::string& path);

// Folders nested deeper than this below an argument are skipped (and said).
constexpr int maxdepth = 64;

}  // namespace hcstack
