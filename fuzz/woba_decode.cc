// Fuzz target: the length-taking woba_decode on any bytes, in the layout the
// lone-block rule picks (as the converters do) and then in the other one.
//
// Besides what the sanitizers catch, it checks what a caller relies on: a
// refused block leaves the picture as it was, a decoded picture's planes are
// as long as its rows say, every byte of them readable, and the rule never
// picks 1.x for a block whose 1.x sizes do not fit or that lacks the marker.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "base/bytes.h"
#include "picture/picture.h"
#include "woba/woba.h"

namespace {

// A broken promise: says which one, then aborts so the fuzzer keeps the input.
[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

// A 24 x 2 picture, so that a refusal that still touched it shows.
constexpr int oldwidth = 24;
constexpr int oldheight = 2;

unsigned touch(const char* plane, int n) {
  unsigned sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<unsigned char>(plane[i]);
  return sum;
}

std::int64_t be32(const std::uint8_t* p) { return std::int32_t(base::load32(p)); }

// What woba_blocklayout promises, worked out again here from the bytes.
void checklayout(const std::uint8_t* data, std::size_t size, wobalayout got) {
  if (got == wobalayout::v2) return;
  if (size < 64) fail(__LINE__);
  const std::int64_t blocksize = be32(data);
  const std::int64_t v1slack = blocksize - (60 + be32(data + 0x34) + be32(data + 0x38));
  const std::int64_t v2slack = blocksize - (64 + be32(data + 0x38) + be32(data + 0x3C));
  if (v1slack < 0 || v1slack >= 32 || (v2slack >= 0 && v2slack < 32)) fail(__LINE__);
  if (be32(data + 0x10) != 0x00010000) fail(__LINE__);
}

void decodeandcheck(const char* block, std::size_t size, wobalayout layout) {
  picture pict(oldwidth, oldheight, 1, false);
  pict.memfill(0x5A, 0, pict.bitmapsize());
  wobaresult r = woba_decode(pict, block, size, layout);

  if (r.refused()) {
    if (pict.gwidth() != oldwidth || pict.gheight() != oldheight ||
        pict.gbitmap()[0] != 0x5A)
      fail(__LINE__);
    return;
  }
  if (r.ok() && r.offset != 0) fail(__LINE__);
  if (r.offset < 0 || static_cast<std::size_t>(r.offset) > size) {
    std::fprintf(stderr, "problem %d at offset %d of %zu bytes\n", int(r.problem), r.offset, size);
    fail(__LINE__);
  }
  if (pict.gdepth() != 1 || pict.gmaskdepth() != 1 || pict.gwidth() > woba_maxside ||
      pict.gheight() > woba_maxside)
    fail(__LINE__);
  int rowbytes = (pict.gwidth() + 7) / 8;
  if (pict.growbytes() != rowbytes || pict.gmaskrowbytes() != rowbytes ||
      pict.bitmapsize() != rowbytes * pict.gheight() ||
      pict.masksize() != rowbytes * pict.gheight())
    fail(__LINE__);
  volatile unsigned sink = touch(pict.gbitmap(), pict.bitmapsize()) +
                           touch(pict.gmask(), pict.masksize());
  (void)sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-length copy: a read one past the end is an ASan report.
  std::unique_ptr<char[]> block(new char[size]);
  for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<char>(data[i]);

  const wobalayout layout = woba_blocklayout(block.get(), size);
  checklayout(data, size, layout);
  decodeandcheck(block.get(), size, layout);
  decodeandcheck(block.get(), size, layout == wobalayout::v1 ? wobalayout::v2 : wobalayout::v1);
  return 0;
}
