// Fuzz target: reading a raw bitmap record with picture::bread (from a
// stream) and picture::readfile (from a file), on any bytes.
//
// Besides what the sanitizers catch, it checks that a refused record leaves
// the picture as it was, that both readers agree, and that an accepted one
// has planes at least as long as its rows need, every byte readable.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstdlib>
#include <sstream>
#include <string>

#include "picture/picture.h"

namespace {

// A broken promise: says which one, then aborts so the fuzzer keeps the input.
[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

unsigned touch(const char* plane, int n) {
  unsigned sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<unsigned char>(plane[i]);
  return sum;
}

// Fails unless p is as a fresh 8 x 1 picture filled with 0x33 was.
void unchanged(const picture& p) {
  if (p.gwidth() != 8 || p.gheight() != 1 || p.gdepth() != 1 || p.bitmapsize() != 1 ||
      p.gbitmap()[0] != 0x33)
    fail(__LINE__);
}

void sound(const picture& p) {
  if (p.gwidth() < 0 || p.gheight() < 0) fail(__LINE__);
  long long rows = (static_cast<long long>(p.gwidth()) * p.gdepth() + 7) / 8;
  long long maskrows = (static_cast<long long>(p.gwidth()) * p.gmaskdepth() + 7) / 8;
  if (p.growbytes() != rows || p.gmaskrowbytes() != maskrows) fail(__LINE__);
  if (p.bitmapsize() < rows * p.gheight() || p.masksize() < maskrows * p.gheight())
    fail(__LINE__);
  volatile unsigned sink = touch(p.gbitmap(), p.bitmapsize()) + touch(p.gmask(), p.masksize());
  (void)sink;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);

  picture fromstream(8, 1, 1, false);
  fromstream.memfill(0x33, 0, 1);
  std::istringstream in(bytes);
  const base::problem instream = fromstream.bread(in);
  const bool streamed = instream.ok();
  if (streamed) sound(fromstream); else unchanged(fromstream);

  static const int fd = ::memfd_create("rbit", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, bytes.data(), size, 0) != static_cast<ssize_t>(size))
    std::abort();
  picture fromfile(8, 1, 1, false);
  fromfile.memfill(0x33, 0, 1);
  const base::problem infile = fromfile.readfile(path.c_str());
  const bool read = infile.ok();
  // A file and a stream of the same bytes are refused alike.
  if (read != streamed || infile.kind != instream.kind || infile.offset != instream.offset)
    fail(__LINE__);
  if (!read && (infile.sentence.empty() || infile.offset > size)) fail(__LINE__);
  if (!read) {
    unchanged(fromfile);
    return 0;
  }
  sound(fromfile);
  if (fromfile.gwidth() != fromstream.gwidth() || fromfile.gheight() != fromstream.gheight() ||
      fromfile.gdepth() != fromstream.gdepth() ||
      fromfile.gmaskdepth() != fromstream.gmaskdepth() ||
      fromfile.bitmapsize() != fromstream.bitmapsize() ||
      fromfile.masksize() != fromstream.masksize())
    fail(__LINE__);
  for (int i = 0; i < fromfile.bitmapsize(); ++i)
    if (fromfile.gbitmap()[i] != fromstream.gbitmap()[i]) fail(__LINE__);
  for (int i = 0; i < fromfile.masksize(); ++i)
    if (fromfile.gmask()[i] != fromstream.gmask()[i]) fail(__LINE__);
  return 0;
}
