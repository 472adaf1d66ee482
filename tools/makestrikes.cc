// makestrikes: the strikes of a stack's faces (render/strikes.h), as the
// page player reads them, for measuring their size and for fuzz seeds.
//
//   makestrikes STACK FORK|- OUTFILE
//
// Tells the number of strikes and glyphs and the bytes written.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/io.h"
#include "render/bitmapfont.h"
#include "render/card.h"
#include "render/compose.h"
#include "render/strikes.h"
#include "stack/stack.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: makestrikes STACK FORK|- OUTFILE\n");
    return 2;
  }
  constexpr std::size_t cap = std::size_t{1} << 30;
  std::string data, fork;
  if (!base::readwholefile(argv[1], cap, data).ok() ||
      (std::string(argv[2]) != "-" && !base::readwholefile(argv[2], cap, fork).ok())) {
    std::fprintf(stderr, "makestrikes: cannot read the stack or its fork\n");
    return 1;
  }
  const hcstack::stack st = hcstack::read(base::bytes(data));
  auto own = fork.empty() ? nullptr : render::bitmapfaces::fromfork(base::bytes(fork));
  auto set = render::stackstrikes(st, own);
  const std::string out = render::writestrikes(*set);
  if (base::replacewith(argv[3], base::outputkind::named, out) != 0) {
    std::fprintf(stderr, "makestrikes: %s: cannot be written\n", argv[3]);
    return 1;
  }
  // The cards drawn again from the strikes read back: whatever they did not
  // answer went to the faces and is counted (a page would have missed it).
  base::problem why;
  auto back = render::readstrikes(base::bytes(out), why);
  if (!back) {
    std::fprintf(stderr, "makestrikes: %s: %s\n", argv[3], base::problemtext(why).c_str());
    return 1;
  }
  auto missed = std::make_shared<render::strikeset>();
  render::fonts f;
  f.usestrikes(back);
  f.record(missed);
  render::carddrawer drawer(st, f);
  int width = 0, height = 0;
  render::cardsize(st.head, nullptr, nullptr, width, height);
  std::vector<render::missingicon> icons;
  for (const auto& c : st.cards) {
    picture p(width, height, 1, false);
    drawer.backgroundparts(p, c, icons);
    drawer.cardparts(p, c, icons);
  }
  std::printf("%zu strikes, %zu glyphs, %zu bytes; drawn again, %zu answers not in them\n",
              set->strikes().size(), set->glyphcount(), out.size(), missed->glyphcount());
  return 0;
}
