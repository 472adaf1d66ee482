// Fuzz target: the card reader on any bytes. Each block goes from the block
// reader into stackcards::stack, as stack2png hands them over.
//
// Besides what the sanitizers catch, it checks what the reader promises its
// callers: every card id once, every reference left on a readable card or
// background leads to a block that is there, a card size within the cap,
// and no name longer than the block it came from.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "base/io.h"
#include "blocksplit/stackblocks.h"
#include "stack/stackcards.h"

namespace {

[[noreturn]] void fail(int line) {
  std::fprintf(stderr, "%s:%d: check failed\n", __FILE__, line);
  std::abort();
}

constexpr int maxside = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = ::memfd_create("stack", MFD_CLOEXEC);
  if (fd < 0 || base::writeall(fd, data, size) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
    std::abort();
  }
  stackcards::stack st(maxside);
  {
    stackreader reader(fd);
    for (stackblock b = reader.next(); b.status != blockstatus::end; b = reader.next()) st.add(b);
  }
  ::close(fd);
  st.finish();
  if (st.cardwidth() > maxside || st.cardheight() > maxside) fail(__LINE__);
  std::unordered_set<std::int32_t> ids;
  for (const stackcards::card& c : st.cards()) {
    if (!ids.insert(c.id).second) fail(__LINE__);
    if (c.name.size() >= size) fail(__LINE__);
    if (!c.readable) continue;
    if (c.bitmap != 0 && st.findbitmap(c.bitmap) < 0) fail(__LINE__);
    if (c.background != 0 && st.findbackground(c.background) < 0) fail(__LINE__);
  }
  for (const stackcards::background& g : st.backgrounds()) {
    if (g.readable && g.bitmap != 0 && st.findbitmap(g.bitmap) < 0) fail(__LINE__);
  }
  return 0;
}
