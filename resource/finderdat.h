// FINDER.DAT, the file PC Exchange keeps in a folder copied to a DOS disk:
// one 92-byte record for each file (and folder) of the folder, mapping its
// long Mac name to the 8.3 short name its resource fork has in RESOURCE.FRK/.
//
//   0x00  Pascal string, 32 bytes: the Mac name (1 to 31 bytes, MacRoman)
//   0x20  file type and creator, 4 bytes each ("STAK" "WILD" for a stack)
//   0x50  the short name: 8 name and 3 extension characters, space-padded,
//         without the dot ("HYPERM~1" "5  " is the file HYPERM~1.5)
//
// A record is taken only when its name length is 1 to 31 and its short name
// is printable ASCII with no path separator; others (a stale record's bytes
// of no meaning) are skipped, and so are bytes after the last whole record.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/bytes.h"

namespace resource {

struct finderrecord {
  std::string macname;    // raw MacRoman bytes
  std::string type, creator;
  std::string shortname;  // "HYPERM~1.5", or "NAME" with no extension
};

constexpr std::size_t finderrecordsize = 92;

// The records of a FINDER.DAT, in file order.
std::vector<finderrecord> readfinderdat(base::bytes file);

// The records of the FINDER.DAT in folder `dir` ("" for the current one;
// "FINDER.DAT" or "finder.dat", a regular file of at most 4 MiB): none when
// there is none.
std::vector<finderrecord> readfinderfolder(const std::string& dir);

// Where PC Exchange kept the resource fork of the file `name` in folder
// `dir` (with its trailing '/', or ""): RESOURCE.FRK/SHORTNAME for the
// FINDER.DAT record whose Mac name (as UTF-8, or as the raw bytes) is
// `name` and whose short name differs from it; "" when there is none.
std::string pcexchangefork(const std::string& dir, const std::string& name);

}  // namespace resource
