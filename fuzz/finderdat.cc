// Fuzz target: the FINDER.DAT reader on any bytes. Besides what the
// sanitizers catch, it checks that no more records come out than whole
// records fit, and that each is what the reader promises: a Mac name of 1
// to 31 bytes, 4-byte type and creator, and a short name of at most 12
// printable characters with no path separator.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "resource/finderdat.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto records = resource::readfinderdat(base::bytes(data, size));
  if (records.size() > size / resource::finderrecordsize) fail(__LINE__);
  for (const resource::finderrecord& r : records) {
    if (r.macname.empty() || r.macname.size() > 31) fail(__LINE__);
    if (r.type.size() != 4 || r.creator.size() != 4) fail(__LINE__);
    if (r.shortname.empty() || r.shortname.size() > 12) fail(__LINE__);
    for (char c : r.shortname)
      if (c <= ' ' || c == '/' || c == '\\' || static_cast<unsigned char>(c) >= 0x7F) fail(__LINE__);
  }
  return 0;
}
