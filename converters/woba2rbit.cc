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
#include <vector>

#include "base/cli.h"
#include "base/inputs.h"
#include "converters/tool.h"
#include "picture/picture.h"

namespace {

constexpr const char* program = "woba2rbit";

int run(const base::commandline& cl) {
  const std::vector<std::string>& args = cl.operands;
  const char* inpath = args[0].c_str();
  std::string outpath = args.size() >= 2 ? args[1] : convert::rbitname(inpath);
  // A name the user gave is followed as the shell's >> does; one made from the
  // input's name is not (see base::append).
  base::appendrule rule;
  rule.kind = args.size() >= 2 ? base::outputkind::named : base::outputkind::infolder;

  base::inputs::add(args[0]);
  if (auto status = convert::refuseoutput(program, outpath)) return *status;
  picture pict;
  // The record is never appended onto the input itself (the same name, or a
  // hard link to it).
  convert::decoded how = convert::load(program, inpath, pict, &rule.avoid);
  if (how == convert::decoded::refused) return 1;
  bool written = convert::writeoutput(program, outpath, pict, &picture::appendrecord, rule);
  return written && how == convert::decoded::whole ? 0 : 1;
}

constexpr const char* usage =
    "Usage: woba2rbit blockfile [rbitfile]\n"
    "Decodes the HyperCard bitmap block (BMAP) in blockfile and appends the picture\n"
    "to a raw bitmap file: rbitfile, or blockfile with a trailing \".woba\" replaced\n"
    "by \".rbit\" (or \".rbit\" added).\n"
    "Exit status: 0 done; 1 the input was damaged or the output not written;\n"
    "2 the command line cannot be run. See woba2rbit(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const base::programinfo info = {.name = program,
                                  .usage = "woba2rbit blockfile [rbitfile]",
                                  .help = usage,
                                  .maxoperands = 0,  // those after the second are ignored
                                  .operandsonly = true,
                                  .noargument = "Not enough parameters."};
  return base::runmain(info, argc, argv, run);
}
