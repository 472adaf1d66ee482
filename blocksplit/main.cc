// blocksplit stackname [blocktype [id]]: list the blocks of a stack file
// ("toc"), or write them, all or those of one type (and id), to block files.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/cli.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/inputs.h"
#include "base/io.h"
#include "blocksplit/extract.h"
#include "blocksplit/listing.h"
#include "resource/input.h"
#include "stack/stack.h"

namespace {

void diagnose(const std::string& what, const std::string& reason) {
  base::diag("blocksplit", what, reason);
}

void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// After the first block file that could not be written, the others are
// counted, not listed: a full disk or a read-only folder would otherwise
// give one line for each of hundreds of blocks.
struct writefailures {
  std::size_t more = 0;
  bool first = true;
};

// `said`: the block reader's problems told so far, which the stack's own
// check then finds again.
void describe(const char* stackname, const splitproblem& p, writefailures& failed,
              std::vector<std::string>& said) {
  const std::string stack = stackname;
  const std::string block =
      "block \"" + base::showcontrol(p.name) + "\" at offset " + std::to_string(p.offset);
  switch (p.kind) {
    case problemkind::cutshort:
    case problemkind::leftover:
    case problemkind::badsize:
    case problemkind::readerror:
      said.push_back(base::problemtext(p.what));  // in the words every program uses
      diagnose(stack, said.back());
      break;
    case problemkind::badname:
      diagnose(stack, block + " has a name that cannot be a file name; not written");
      break;
    case problemkind::writefailed:
      // Something planted in the way, or the stack itself, is named every time.
      if (failed.first || p.error == base::notregular || p.error == base::samefile) {
        diagnose(p.file, base::errortext(p.error));
        if (p.error != base::notregular && p.error != base::samefile) failed.first = false;
      } else {
        ++failed.more;
      }
      break;
  }
}

constexpr const char* usage =
    "Usage: blocksplit stackname toc\n"
    "       blocksplit stackname [blocktype [id]]\n"
    "Lists the blocks of a HyperCard stack file (toc), or writes them to block files\n"
    "in the current directory: all of them, those of one four-letter type, or the\n"
    "one of that type and id.\n"
    "Exit status: 0 done; 1 the stack was damaged or a file was not\n"
    "written; 2 the command line cannot be run. See blocksplit(1).\n";

// The mode, type and id the arguments after the stack name ask for; false
// (said so) when they cannot be run.
bool chosen(const std::vector<std::string>& args, splitoptions& options) {
  if (args.size() >= 2) {
    const char* type = args[1].c_str();
    if (std::strcmp(type, "toc") == 0) {
      options.mode = splitmode::list;
    } else if (std::strlen(type) == 4) {
      options.type = typefilter(type);
    } else {
      say(std::string("Invalid block type ") + type);
      return false;
    }
  }
  if (options.mode == splitmode::extract && args.size() >= 3 &&
      !parseid(args[2].c_str(), options.id)) {
    diagnose("id " + args[2], "outside the range -2147483648 to 2147483647");
    return false;
  }
  return true;
}

}  // namespace

int run(const base::commandline& cl) {
  const std::vector<std::string>& args = cl.operands;
  const char* stackname = args[0].c_str();
  // Nothing, not even a message on standard output, is ever written over
  // the stack: standard output leading to it is refused first.
  base::inputs::add(args[0]);
  if (auto status = base::refuseinputs("blocksplit")) return *status;
  splitoptions options;
  if (!chosen(args, options)) return 2;

  // A wrapped stack (MacBinary, AppleSingle, BinHex) is split as its data fork.
  resource::opened input;
  resource::openoptions lookup;
  lookup.lookbeside = false;
  base::ownedfd stack(resource::datafork(stackname, input, lookup));
  for (const auto& p : input.problems) diagnose(p.object, "warning: " + p.sentence);
  if (!stack.valid()) {
    diagnose(stackname, input.failure.sentence);
    return 1;
  }
  // No block file is ever written over the stack (nor over its data fork,
  // for a wrapped one).
  base::inputs::add(stack.get());

  // The listing goes out in large pieces; a diagnostic waits for the names
  // before it, so that the two still come in stack order. Once the listing
  // cannot be written, nothing else is said but that.
  listing out(STDOUT_FILENO);
  splitsink sink;
  sink.listed = [&out](const char* name) { return out.add(name); };
  writefailures failed;
  std::vector<std::string> said;
  sink.problem = [&out, stackname, &failed, &said](const splitproblem& p) {
    if (out.flush()) describe(stackname, p, failed, said);
  };
  // The stack's contents are checked as every other program checks them,
  // from the same blocks as they go by: what the blocks hold, block by block,
  // never a second read.
  hcstack::options check;
  check.keepraw = false;
  check.keepcards = false;  // only the problems are wanted
  hcstack::blockfeed feed(check);
  splitresult result =
      splitstack(stack.get(), options, sink, [&feed](stackblock& b) { feed.add(b); });
  stack.reset();
  const bool listed = out.flush();
  if (result.stopped || !listed) {
    diagnose("standard output", std::strerror(out.error()));
    return 1;
  }
  const hcstack::stack content = feed.finish();
  // What the block reader said already (also as the reason the stack is
  // not one) is not said again.
  for (const base::problem& p : content.problems) {
    const std::string text = base::problemtext(p);
    auto told = std::find_if(said.begin(), said.end(), [&text](const std::string& s) {
      return text == s || text == "not a stack: " + s;
    });
    if (told != said.end()) {
      said.erase(told);
      continue;
    }
    diagnose(stackname, text);
  }
  if (failed.more != 0) {
    diagnose(stackname, std::to_string(failed.more) + " more block file" +
                            (failed.more == 1 ? "" : "s") + " could not be written");
  }
  // A type (and id) that chose nothing is an answer of its own, as grep's.
  if (options.mode == splitmode::extract && options.type != 0 && result.selected == 0) {
    diagnose(stackname, "no block matches type " + base::showcontrol(args[1]) +
                            (options.id != 0 ? " id " + std::to_string(options.id) : ""));
    return 1;
  }
  return result.ok() && input.problems.empty() && content.problems.empty() ? 0 : 1;
}

int main(int argc, char** argv) {
  const base::programinfo info = {.name = "blocksplit",
                                  .usage = "blocksplit stackname [blocktype [id]]",
                                  .help = usage,
                                  .maxoperands = 0,  // those after the id are ignored
                                  .operandsonly = true,
                                  .noargument = "Usage: blocksplit stackname [blocktype [id]]"};
  return base::runmain(info, argc, argv, run);
}
