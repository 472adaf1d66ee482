// rbitprobe: reads the first raw bitmap record of a file with
// picture::readfile, so that tests can watch what that costs from outside.
//
//   rbitprobe path
//
// Prints "width height depth bitmaplength masklength" and exits 0 when the
// record was read; exits 1 when it was refused, 2 without a path.
#include <cstdio>

#include "picture/picture.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: rbitprobe path\n");
    return 2;
  }
  picture pict;
  if (const base::problem p = pict.readfile(argv[1]); !p.ok()) {
    std::fprintf(stderr, "rbitprobe: %s: record refused: %s\n", argv[1],
                 base::problemtext(p).c_str());
    return 1;
  }
  std::printf("%d %d %d %d %d\n", pict.gwidth(), pict.gheight(), pict.gdepth(), pict.bitmapsize(),
              pict.masksize());
  return 0;
}
