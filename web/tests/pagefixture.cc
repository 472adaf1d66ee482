// Writes the player's test stack and what the native player draws of it,
// for the test of the engine file in Node.js: FOLDER/fixture.stak, the
// strikes of its text FOLDER/fixture.strikes (render/strikes.h) and
// FOLDER/card1.rgba (card 1 after openCard, RGBA rows top to bottom, drawn
// by the native faces).
#include <cstdio>
#include <string>

#include "base/files.h"
#include "render/strikes.h"
#include "web/player.h"
#include "web/tests/fixture.h"

namespace {

bool write(const std::string& path, const std::string& bytes) {
  if (base::replacewith(path, base::outputkind::named, bytes) != 0) {
    std::fprintf(stderr, "pagefixture: %s: cannot write\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "pagefixture: usage: pagefixture FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  const std::string stack = playertest::fixture();
  web::player p;
  if (p.open(stack, "", "fixture.stak") != 0) return 1;
  p.start(0);
  for (double t = 0; t < 50 && p.tick(t, 1000) == web::tickstate::running; ++t) {
  }
  const std::vector<std::uint8_t>& px = p.pixels();
  const std::string strikes = render::writestrikes(*render::stackstrikes(*p.stack(), nullptr));
  return write(folder + "/fixture.stak", stack) && write(folder + "/fixture.strikes", strikes) &&
                 write(folder + "/card1.rgba", std::string(px.begin(), px.end()))
             ? 0
             : 1;
}
