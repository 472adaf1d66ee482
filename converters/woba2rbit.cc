// woba2rbit: decodes the bitmap block in a block file and appends the picture
// to a raw bitmap file.
//
//   woba2rbit blockfile [rbitfile]
//
// Without rbitfile the output is the input path with a trailing ".woba"
// replaced by ".rbit", or ".rbit" appended. Exit status: 0 done, 1 the input
// could not be read or decoded in full or the output not written, 2 no
// argument.
#include <string>

#include "converters/tool.h"
#include "picture/picture.h"

namespace {

constexpr const char* program = "woba2rbit";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    convert::notenough(program, "woba2rbit blockfile [rbitfile]");
    return 2;
  }
  const char* inpath = argv[1];
  std::string outpath = argc >= 3 ? std::string(argv[2]) : convert::rbitname(inpath);

  convert::input in;
  if (!convert::readinput(program, inpath, in) || !convert::checkbitmap(program, inpath, in)) {
    return 1;
  }
  picture pict;
  convert::decoded how = convert::decode(program, inpath, in, pict);
  if (how == convert::decoded::refused) return 1;
  in.bytes.reset();

  bool written = convert::writeoutput(program, outpath, pict, &picture::writefile);
  return written && how == convert::decoded::whole ? 0 : 1;
}
