// makefinderseeds: writes the seed corpus of the finderdat fuzz target, the
// same bytes on every run: FINDER.DAT files of live records, a stale one,
// a short name without extension, and one cut short.
//
//   makefinderseeds corpusdir/finderdat
#include <cstdio>
#include <string>

#include "resource/tests/seedfile.h"
#include "testing/wrapwriters.h"

namespace {

bool save(const std::string& dir, const std::string& name, const std::string& bytes) {
  return seedfix::save("makefinderseeds", dir, name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makefinderseeds corpusdir/finderdat\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::string live = wrapfix::finderdat({{"Hypermaus 4.5", "STAK", "WILD", "HYPERM~1.5"},
                                               {"Home", "STAK", "WILD", "HOME"},
                                               {"Stacks", "fold", "MACS", "STACKS"}});
  std::string stale = wrapfix::finderdat({{"gone", "STAK", "WILD", "GONE.STK"}});
  stale[0] = char(0xBC);
  stale[0x5B] = 32;
  bool ok = save(dir, "live", live);
  ok = save(dir, "stale", live.substr(0, 92) + stale) && ok;
  ok = save(dir, "cut-short", live.substr(0, 92 + 50)) && ok;
  ok = save(dir, "empty", "") && ok;
  return ok ? 0 : 1;
}
