// woba2pbm: decodes the bitmap block in a block file and appends its bitmap
// plane and its mask plane to two PBM (P4) images.
//
//   woba2pbm blockfile [bitmap.pbm]
//
// Without bitmap.pbm the images are the input path with ".pbm" and
// "_mask.pbm" appended. With it, the mask image is that name with a trailing
// ".pbm" taken off and "_mask.pbm" added. Exit status: 0 done, 1 the input
// could not be read or decoded in full or an image not written, 2 no argument.
#include <string>
#include <vector>

#include "base/cli.h"
#include "base/inputs.h"
#include "converters/tool.h"
#include "picture/picture.h"

namespace {

constexpr const char* program = "woba2pbm";

int run(const base::commandline& cl) {
  const std::vector<std::string>& args = cl.operands;
  const char* inpath = args[0].c_str();
  std::string bitmappath, maskpath;
  if (args.size() >= 2) {
    bitmappath = args[1];
    maskpath = convert::masknamefor(bitmappath);
  } else {
    bitmappath = convert::pbmname(inpath);
    maskpath = convert::pbmmaskname(inpath);
  }

  // A name the user gave is followed as the shell's >> does; one made from
  // another name is not (see base::append). Neither image is ever appended
  // onto the input itself.
  base::appendrule bitmaprule, maskrule;
  bitmaprule.kind = args.size() >= 2 ? base::outputkind::named : base::outputkind::infolder;
  maskrule.kind = base::outputkind::infolder;

  base::inputs::add(args[0]);
  for (const std::string& out : {bitmappath, maskpath}) {
    if (auto status = convert::refuseoutput(program, out)) return *status;
  }
  picture pict;
  convert::decoded how = convert::load(program, inpath, pict, &bitmaprule.avoid);
  if (how == convert::decoded::refused) return 1;
  maskrule.avoid = bitmaprule.avoid;
  // A failed bitmap image does not keep the mask image from being written.
  bool bitmapok =
      convert::writeoutput(program, bitmappath, pict, &picture::appendbitmappbm, bitmaprule);
  bool maskok = convert::writeoutput(program, maskpath, pict, &picture::appendmaskpbm, maskrule);
  return bitmapok && maskok && how == convert::decoded::whole ? 0 : 1;
}

constexpr const char* usage =
    "Usage: woba2pbm blockfile [bitmap.pbm]\n"
    "Decodes the HyperCard bitmap block (BMAP) in blockfile into two PBM images,\n"
    "appended to bitmap.pbm and bitmap_mask.pbm (blockfile.pbm and\n"
    "blockfile_mask.pbm when no name is given).\n"
    "Exit status: 0 done; 1 the input was damaged or an image not written;\n"
    "2 the command line cannot be run. See woba2pbm(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const base::programinfo info = {.name = program,
                                  .usage = "woba2pbm blockfile [bitmap.pbm]",
                                  .help = usage,
                                  .maxoperands = 0,  // those after the second are ignored
                                  .operandsonly = true,
                                  .noargument = "Not enough parameters."};
  return base::runmain(info, argc, argv, run);
}
