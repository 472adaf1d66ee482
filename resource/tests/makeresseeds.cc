// makeresseeds: writes the seed corpus of the resource fuzz target, the same
// bytes on every run: every wrapped form of a small stack with a fork that
// holds each icon type and each kind of sound, damaged copies, and the
// archive and disk image signatures that are refused; with --wrapper, the
// seeds of the wrapper target: each wrapped form of a small stack, BinHex
// after a page of text and beyond its run-length ratio, and streams that are
// plainly no stack.
//
//   makeresseeds corpusdir/resource
//   makeresseeds --wrapper corpusdir/wrapper
#include <cstdio>
#include <string>

#include "resource/tests/seedfile.h"
#include "testing/wrapwriters.h"

namespace {

bool save(const std::string& dir, const std::string& name, const std::string& bytes) {
  return seedfix::save("makeresseeds", dir, name, bytes);
}

std::string pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = char((i * 37 + seed) % 256);
  return s;
}

}  // namespace

bool wrapperseeds(const std::string& dir) {
  std::string data = pattern(300, 21);
  data.replace(4, 4, "STAK");
  const std::string fork = wrapfix::fork({{"ICON", 128, "icon", pattern(128, 22)}});
  const std::string hqx = wrapfix::binhex("Stack", data, fork);
  std::string runs = pattern(200, 23) + std::string(20000, '\0');
  runs.replace(4, 4, "STAK");
  return save(dir, "macbinary1", wrapfix::macbinary("Stack", data, fork, 1)) &&
         save(dir, "macbinary2", wrapfix::macbinary("Stack", data, fork, 2)) &&
         save(dir, "macbinary3", wrapfix::macbinary("Stack", data, "", 3)) &&
         save(dir, "applesingle", wrapfix::applesingle("Stack", data, fork)) &&
         save(dir, "appledouble", wrapfix::appledouble(fork)) && save(dir, "binhex", hqx) &&
         save(dir, "binhex-after-text", std::string(5000, 'm') + "\n" + hqx) &&
         save(dir, "binhex-runs", wrapfix::binhex("Runs", runs, "")) &&
         save(dir, "binhex-past-ratio", wrapfix::binhex("Bomb", std::string(200000, '\0'), "")) &&
         save(dir, "fork", fork) && save(dir, "bare", data) && save(dir, "zeros", std::string(64, '\0'));
}

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--wrapper") return wrapperseeds(argv[2]) ? 0 : 1;
  if (argc != 2) {
    std::fprintf(stderr, "usage: makeresseeds [--wrapper] corpusdir/TARGET\n");
    return 2;
  }
  const std::string dir = argv[1];
  std::string data = pattern(600, 1);
  data.replace(4, 4, "STAK");
  const std::string fork = wrapfix::fork(
      {{"ICON", 128, "icon", pattern(128, 2)},
       {"ICN#", -16455, "", pattern(256, 3)},
       {"icl4", -16455, "", pattern(512, 4)},
       {"icl8", -16455, "", pattern(1024, 5)},
       {"ics#", -16455, "", pattern(64, 6)},
       {"CURS", 1, "", pattern(68, 7)},
       {"snd ", 1, "eight", wrapfix::snd(1, wrapfix::standard(pattern(200, 8), 0x56220000u))},
       {"snd ", 2, "mace3", wrapfix::snd(1, wrapfix::compressed(1, 20, std::string(4, '\0'), 3, pattern(40, 9)))},
       {"snd ", 3, "mace6", wrapfix::snd(2, wrapfix::compressed(1, 20, "MAC6", -1, pattern(20, 10)))},
       {"snd ", 4, "ima4", wrapfix::snd(1, wrapfix::compressed(2, 2, "ima4", -1, pattern(136, 11)))},
       {"XCMD", 5, "xcmd", "code"},
       {"PICT", 6, "", pattern(30, 12)}});
  std::string mb = wrapfix::macbinary("Stack", data, fork, 2);
  std::string hqx = wrapfix::binhex("Stack", data, fork);
  std::string badhqx = hqx;
  badhqx[hqx.size() / 2] = badhqx[hqx.size() / 2] == '!' ? '"' : '!';
  bool ok = save(dir, "fork", fork) && save(dir, "macbinary1", wrapfix::macbinary("Stack", data, fork, 1)) &&
            save(dir, "macbinary2", mb) && save(dir, "macbinary3", wrapfix::macbinary("Stack", data, fork, 3)) &&
            save(dir, "applesingle", wrapfix::applesingle("Stack", data, fork)) &&
            save(dir, "appledouble", wrapfix::appledouble(fork)) && save(dir, "binhex", hqx) &&
            save(dir, "binhex-bad-crc", badhqx) && save(dir, "macbinary-cut", mb.substr(0, mb.size() - 700)) &&
            save(dir, "stuffit", std::string("SIT!\0\0\0\0\0\0rLau", 14) + pattern(40, 13)) &&
            save(dir, "hfs", std::string(1024, '\0') + "BD" + pattern(100, 14)) && save(dir, "bare", data);
  return ok ? 0 : 1;
}
