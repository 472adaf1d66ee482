// Writers of resource forks and of the wrapped forms, test-only fixture code:
// they make MacBinary, AppleSingle, AppleDouble and BinHex files from forks so
// that the readers can be checked to give the same forks back, and the bundled
// sample's resource fork.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wrapfix {

// version 1, 2 or 3.
std::string macbinary(const std::string& name, const std::string& data, const std::string& rsrc,
                      int version);
// AppleSingle with both forks and the real name.
std::string applesingle(const std::string& name, const std::string& data, const std::string& rsrc);
// AppleDouble with the resource fork only.
std::string appledouble(const std::string& rsrc);
// BinHex 4.0 text, run-length coded, 64 characters a line.
std::string binhex(const std::string& name, const std::string& data, const std::string& rsrc);

// A resource fork in the Resource Manager layout from (type, id, name, bytes)
// records, names optional ("" for none).
struct res {
  std::string type;
  int id;
  std::string name;
  std::string bytes;
};
std::string fork(const std::vector<res>& resources);

// 'snd ' resources: format 1 (one sampled-sound synth) or 2, with one
// bufferCmd pointing at `header`, which is one of the two below.
std::string snd(int format, const std::string& header);
// A standard header with 8-bit samples.
std::string standard(const std::string& samples, std::uint32_t rate);
// A compressed (0xFE) header for `frames` packets of the given format and
// compression id, at 22050 Hz.
std::string compressed(int channels, std::uint32_t frames, const std::string& format, int id,
                       const std::string& samples);

// A PC Exchange FINDER.DAT: one 92-byte record for each (Mac name, type,
// creator, short name as "NAME.EXT" or "NAME"), the live flag set.
struct finderentry {
  std::string macname, type, creator, shortname;
};
std::string finderdat(const std::vector<finderentry>& entries);

}  // namespace wrapfix
