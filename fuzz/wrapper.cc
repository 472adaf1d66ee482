// Fuzz target: the wrapper layer on any bytes (MacBinary, AppleSingle,
// AppleDouble, BinHex, a raw fork, the archives refused).
//
// Besides what the sanitizers catch, it checks that what comes out stays in
// proportion to what went in (no fork of a MacBinary, AppleSingle or
// AppleDouble file larger than the file, no BinHex fork past its run-length
// ratio), that a bare data fork comes back byte for byte, that the look at
// a file's start the streaming readers take never lets a wrapped file pass
// for a bare one, that the look at a file a piece at a time says what the
// look at it whole says, and that a start refused as no stack is one unwrap() also
// takes for no wrapper.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "resource/wrapper.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const base::bytes file(data, size);
  const resource::unwrapped u = resource::unwrap(file);
  const bool wrapped = u.kind != resource::wrapper::bare || !u.refused.empty();
  if (u.kind == resource::wrapper::binhex) {
    if (u.data.size() + u.rsrc.size() > size * resource::binhexratio + resource::binhexslack)
      fail(__LINE__);
  } else if (u.data.size() > size || u.rsrc.size() > size) {
    fail(__LINE__);
  }
  if (!u.refused.empty() && (!u.data.empty() || !u.rsrc.empty())) fail(__LINE__);
  if (u.kind == resource::wrapper::bare && u.refused.empty() &&
      (!u.hasdata || u.data != file.view()))
    fail(__LINE__);
  // The start as the streaming readers see it: a file it calls bare is bare.
  const base::bytes head = file.first(4096);
  if (!resource::wrappedhead(head, size) && wrapped) fail(__LINE__);
  if (size <= 4096 && resource::wrappedhead(file, size) != wrapped) fail(__LINE__);
  // The look at the whole file a piece at a time says what the look at it
  // whole says, reading no byte twice and none past its end.
  std::size_t at = head.size();
  const bool pieces = resource::wrappedfile(head, size, [&](char* into, std::size_t n) -> long {
    n = std::min(n, size - at);
    for (std::size_t k = 0; k < n; ++k) into[k] = char(data[at + k]);
    at += n;
    return long(n);
  });
  if (pieces != resource::wrappedhead(file, size) || at > size) fail(__LINE__);
  // Every start that nostack() refuses is one unwrap() would leave bare.
  for (std::size_t n : {resource::nostackhead, std::size_t(4096), std::size_t(65536)}) {
    if (n > size) break;
    if (resource::nostack(file.first(n)) && wrapped) fail(__LINE__);
  }
  if (resource::nostack(file) && wrapped) fail(__LINE__);
  return 0;
}
