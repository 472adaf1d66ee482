// What the programs that write a folder per stack share (stack2png,
// stack2html, stack2res): the command lines
//   program [options] [-o OUT] STACK...
//   program [options] STACK OUT
// each STACK a stack or a folder of them (hcstack::collect), and the run
// over them: one stack's folder beside it (STACK.pictures, ...) or OUT
// itself for one stack, OUT/BELOW.pictures for several (BELOW the stack's
// path below the folder given, so that two stacks of one name in different
// subfolders never meet); the stacks spread over -j N threads, each stack's
// diagnostics and lines kept until its turn so that everything comes out
// in the stacks' order for any N; on a terminal a progress line and one
// summary line at the end; the exit status the worst of the stacks'.
//
// The same second-operand rule serves stack2json and stack2text
// (splitoutput), and the same console (stackconsole).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/cli.h"
#include "resource/forkchain.h"
#include "resource/input.h"
#include "stack/collection.h"
#include "stack/summary.h"

namespace convert {

// Where the output goes when the command line names it: -o OUT, else the
// second of two operands when it is "-", is not there, or is neither a stack
// nor a folder holding stacks (then it is taken off `args`). "" when none is
// named.
std::string splitoutput(const base::commandline& cl, std::vector<std::string>& args);

// Standard error of a run over several stacks: diagnostics, and on a
// terminal only a progress line redrawn in place (wiped before anything
// else is written, so the two never mix) and one summary line at the end.
class stackconsole {
 public:
  explicit stackconsole(const char* program);
  void say(const std::string& what, const std::string& reason);
  void progress(std::size_t done, std::size_t total, const std::string& stack,
                std::size_t problems);
  void summary(const std::string& line);
  void wipe();
  bool terminal() const { return tty_; }

 private:
  const char* program_;
  bool tty_;
  bool shown_ = false;
};

// "1 stack", "3 stacks".
std::string counted(std::size_t n, const char* one, const char* many);

// The --resources forks (see openresources in tool.h) for the stack this
// thread works on: each thread opens them once, as the run goes (the stack's
// own fork is put first with forkchain::own before each use).
resource::forkchain& threadresources(const std::vector<std::string>& files);
// Opens them on this thread first, before any stack: openresources with its
// diagnostics and status 2 for a FILE that cannot be used.
std::optional<int> openthreadresources(const char* program, const std::vector<std::string>& files,
                                       bool& damaged);

// One stack's work and what it tells, kept until its turn comes (or, for
// the run of one stack, said at once).
struct stackreport {
  // A diagnostic, "program: what: reason".
  void say(const std::string& what, const std::string& reason);
  // A line for standard output (ends in a newline); only the run of one
  // stack prints them.
  void print(std::string line);
  // A progress line within the stack, on a terminal, for the run of one
  // stack only.
  void progress(const char* what, std::size_t done, std::size_t total);
  void endprogress();

  int status = 0;  // 0 done, 1 damaged or not all written
  std::size_t cards = 0, problems = 0, files = 0;
  std::vector<std::string> kept;  // what the program keeps of the stack for its commit

  // Filled by the run.
  stackconsole* live = nullptr;  // set for the run of one stack
  std::vector<std::pair<std::string, std::string>> said;
  std::string printed;
  bool progressshown = false;
};

// One stack to work on.
struct stacktarget {
  const hcstack::member* member = nullptr;
  std::size_t index = 0;  // its place among the stacks found
  std::string out;      // its output folder
  bool named = false;   // OUT itself, as the user gave it (a link there is followed)
  unsigned threads = 1;  // threads for the stack's own work
};

struct folderprogram {
  const char* name = "";
  const char* suffix = "";  // of the folder beside the stack: ".pictures"
  // The work on one stack. Called on worker threads for several stacks.
  std::function<void(const stacktarget&, stackreport&)> work;
  // Called on the main thread in the stacks' order after each stack's
  // work (optional): what a program gathers over the stacks.
  std::function<void(const stacktarget&, stackreport&)> commit = nullptr;
  // A lone folder and no OUT: OUT is the folder's name + suffix, beside it
  // (stack2html's collection), instead of a folder beside each stack.
  bool folderout = false;
  // Several stacks written below one OUT (optional): before any work, with
  // the stacks and each one's folder below OUT; after all, giving a status.
  std::function<void(const hcstack::collection&, const std::vector<std::string>& below)> prepare =
      nullptr;
  std::function<int(const std::string& out)> finish = nullptr;
};

// The summary's facts of a stack that was read (hcstack::summaryjson): the
// wrapper, its fork's externals and fonts, and the icons its buttons use
// that the fork lacks.
hcstack::summaryfacts stackfacts(const resource::opened& in, const hcstack::stack& s,
                                 const std::string& name);

// The output folders of the stacks found, in their order: beside each stack
// when `out` is "", else `out` itself for a lone stack named as itself, else
// OUT/BELOW + suffix (a name met twice gets "-2", "-3" before the suffix).
std::vector<std::string> outputfolders(const hcstack::collection& found, const std::string& out,
                                       const char* suffix);

// The whole program after its command line. 2 for a command line that cannot
// be run (--rsrc with several stacks, an output that is one of the inputs).
int eachstack(const folderprogram& p, const base::commandline& cl);

// A reader's `done` over data: the whole pages of data[offset, offset +
// length) go back to the system (they read as zeros after).
std::function<void(std::size_t, std::size_t)> givesback(std::string& data);

// The icons the stack's buttons show (popups aside), as the fork's ids.
std::vector<std::int16_t> usedicons(const hcstack::stack& s);

}  // namespace convert
