// makefontseeds: writes the seed corpus of the fonts fuzz target, the same
// bytes on every run: strikes and forks holding them, whole and damaged.
//
//   makefontseeds corpusdir/fonts
#include <cstdio>
#include <string>

#include "resource/tests/fontswriter.h"
#include "resource/tests/seedfile.h"
#include "testing/wrapwriters.h"

namespace {

bool save(const std::string& dir, const std::string& name, const std::string& bytes) {
  return seedfix::save("makefontseeds", dir, name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: makefontseeds corpusdir/fonts\n");
    return 2;
  }
  const std::string dir = argv[1];
  fontfix::strikeplan p;
  p.ascent = 5;
  p.descent = 2;
  p.leading = 1;
  p.kernmax = -1;
  p.glyphs['a'] = {{"....", ".##.", "...#", ".###", "#..#", ".###", "...."}, 5, 1};
  p.glyphs['b'] = {{"#...", "#...", "###.", "#..#", "#..#", "###.", "...."}, 5, 1};
  p.glyphs[' '] = {{"", "", "", "", "", "", ""}, 3, 0};
  p.glyphs[-1] = {{"###", "#.#", "#.#", "#.#", "#.#", "###", "..."}, 4, 0};
  const std::string font = fontfix::strike(p);
  const std::string fork = wrapfix::fork(
      {{"FOND", 400, "Seed", fontfix::fond(400, {{9, 0, 1200}, {12, 0, 1201}})},
       {"NFNT", 1200, "", font},
       {"FONT", 400 * 128, "Older", ""},
       {"FONT", 400 * 128 + 12, "", font}});
  std::string widelocation = font;
  widelocation[26 + 7 * 2 + 2] = '\x7F';  // a location past the image
  bool ok = save(dir, "strike", font);
  ok &= save(dir, "strike-cut", font.substr(0, font.size() / 2));
  ok &= save(dir, "strike-location-out", widelocation);
  ok &= save(dir, "fork", fork);
  ok &= save(dir, "fork-cut", fork.substr(0, fork.size() - 40));
  return ok ? 0 : 1;
}
