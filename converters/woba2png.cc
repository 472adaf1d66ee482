// woba2png: decodes the bitmap block in a block file into one PNG image:
// black and white where the mask is set, transparent where it is clear.
//
//   woba2png blockfile [image.png]
//
// Without image.png the image is the input path with ".png" appended. An
// existing image is replaced, never appended to. Exit status: 0 done, 1 the
// input could not be read or decoded in full or the image not written, 2 no
// argument.
#include <string>
#include <vector>

#include "base/cli.h"
#include "base/inputs.h"
#include "picture/png.h"
#include "converters/tool.h"
#include "picture/picture.h"

namespace {

constexpr const char* program = "woba2png";

int run(const base::commandline& cl) {
  const std::vector<std::string>& args = cl.operands;
  const char* inpath = args[0].c_str();
  const std::string outpath = args.size() >= 2 ? args[1] : std::string(inpath) + ".png";

  base::inputs::add(args[0]);
  if (auto status = convert::refuseoutput(program, outpath)) return *status;
  picture pict;
  base::fileid input;
  convert::decoded how = convert::load(program, inpath, pict, &input);
  if (how == convert::decoded::refused) return 1;
  if (pict.gwidth() <= 0 || pict.gheight() <= 0) {
    convert::report(program, inpath,
                    "its picture has no pixels (" + std::to_string(pict.gwidth()) + "x" +
                        std::to_string(pict.gheight()) + "), which a PNG cannot hold");
    return 1;
  }
  // A name the user gave may be /dev/stdout, a FIFO or a link to follow; one
  // made from the input's name follows the folder rule (see base/files.h).
  // Neither ever replaces the input itself.
  convert::pngwriter writer(args.size() >= 2 ? base::outputkind::named : base::outputkind::infolder,
                            input);
  if (const base::problem p = writer.write(pict, outpath, false); !p.ok()) {
    convert::report(program, outpath, "cannot write: " + p.sentence);
    return 1;
  }
  return how == convert::decoded::whole ? 0 : 1;
}

constexpr const char* usage =
    "Usage: woba2png blockfile [image.png]\n"
    "Decodes the HyperCard bitmap block (BMAP) in blockfile into one PNG image,\n"
    "transparent where the mask is clear: image.png, or blockfile.png.\n"
    "Exit status: 0 done; 1 the input was damaged or the image not written;\n"
    "2 the command line cannot be run. See woba2png(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const base::programinfo info = {.name = program,
                                  .usage = "woba2png blockfile [image.png]",
                                  .help = usage,
                                  .maxoperands = 0,  // those after the second are ignored
                                  .operandsonly = true,
                                  .noargument = "Not enough parameters."};
  return base::runmain(info, argc, argv, run);
}
