// The resource fork in Apple's Resource Manager layout, read through its map
// with every offset checked against the fork.
//
//   header  0 u32 data offset | 4 u32 map offset | 8 u32 data length
//           12 u32 map length (bytes 16-255 are the system's: ignored)
//   map     0 copy of the header | 16 6 bytes for the system | 22 u16
//           attributes | 24 u16 type list offset | 26 u16 name list offset
//           (both from the map's start)
//   types   0 u16 number of types - 1 (0xFFFF: none), then 8 bytes each:
//           type, u16 number of resources - 1, u16 offset of the reference
//           list from the type list's start
//   refs    12 bytes each: s16 id, u16 name offset from the name list's
//           start (0xFFFF: no name), u8 attributes, u24 data offset from the
//           data area's start, u32 for the system
//   data    u32 length, then the resource's bytes
//   names   Pascal strings
// A reference that points outside the fork is skipped and reported; the rest
// of the map is still read.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/bytes.h"
#include "base/problem.h"

namespace resource {

struct entry {
  std::string type;  // the 4 type bytes as they are (Mac Roman)
  std::int16_t id = 0;
  bool hasname = false;
  std::string name;  // Mac Roman
  std::uint8_t attributes = 0;
  base::bytes data;  // inside the fork given to readfork()
};

struct forkmap {
  bool ok = false;  // the header and map were found (entries may still be skipped)
  std::uint16_t attributes = 0;
  std::vector<entry> entries;  // in map order: type by type, as listed
  // Damage, one each, at the offset of the fork it was found at (which the
  // sentence names too).
  std::vector<base::problem> problems;

  // The entry of that type and id (the first in map order), or nullptr; a
  // hash lookup for a map from readfork().
  const entry* find(const std::string& type, std::int16_t id) const;

  // (type, id) -> index in entries, as readfork() leaves them; a map whose
  // entries were changed since is searched in full.
  std::unordered_map<std::uint64_t, std::size_t> index;
  std::size_t indexed = 0;
};

// Reads the map of `fork`. The entries' data views point into `fork`, which
// must outlive the result.
forkmap readfork(base::bytes fork);

// What a stack needs from outside its data fork, as its resource fork tells.
struct dependencies {
  std::vector<const entry*> xcmds;  // XCMD and XFCN resources
  std::vector<const entry*> fonts;  // FONT, NFNT and FOND resources
  // Icon ids that buttons use but no ICON resource of the fork provides,
  // sorted, each once. HyperCard also found icons in the Home stack and in
  // itself, so these are missing only from this file.
  std::vector<std::int16_t> missingicons;
};

// The summary for a fork, given the icon ids the stack's buttons use (0, no
// icon, is not counted).
dependencies summarise(const forkmap& map, const std::vector<std::int16_t>& iconsused);

}  // namespace resource

namespace resource {

// "TYPE_ID" as a file name: letters, digits and '#' as they are, a space as
// '_', every other byte as %XX (so no two types share a name, and none holds
// a '/' or a NUL): 'snd ' 128 gives "snd__128", 'ICN#' -16455 "ICN#_-16455".
std::string filestem(const std::string& type, std::int16_t id);

}  // namespace resource
