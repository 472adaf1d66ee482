// The command line every program of the suite reads the same way, and the
// main around each program's work.
//
// `program --help` prints its usage on standard output and `program
// --version` prints "program VERSION", both exiting 0. Only when the option
// is the one argument: `./--help` and `program --help more` still name
// files, so a stack called "--help" can always be reached.
//
// The options the stack programs share, each taken by the programs that
// name it:
//   --rsrc FILE      the stack's resource fork; a FILE that cannot be opened
//                    is refused before any work
//   --resources FILE more resource forks (or a folder of them) to find icons,
//                    fonts and sounds in after the stack's own; repeatable,
//                    kept in the order given (resource/forkchain.h opens them)
//   --encoding NAME  (or --encoding=NAME) the stack's text encoding
//   -j N             (or -jN) the number of threads, 1 to 1024
//   -o OUT           (or -oOUT) where the output goes ("-": standard output)
//   --               every argument after it is an operand
// Any other argument that starts with '-' (but "-" alone) is an unknown
// option. Every refusal is one line, "program: what: reason", and status 2:
//   program: usage: LINE                        no operand
//   program: -x: unknown option (see --help)
//   program: --rsrc: needs a file               an option without its value
//   program: -j 0: not a number of threads from 1 to 1024
//   program: too many arguments (see --help)
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// Called first in main. When argv is exactly {program, "--help"} or
// {program, "--version"}, writes the answer to `out` and gives the exit
// status: 0, or 1 (with a diagnostic) when it could not be written. Otherwise
// gives nothing and the program goes on. `usage` is the whole help text,
// ending in a newline.
std::optional<int> helporversion(int argc, const char* const* argv, std::string_view program,
                                 std::string_view usage, int out = 1);

// The shared options a program takes (bits of programinfo::options).
enum sharedoption : unsigned {
  rsrcoption = 1,
  encodingoption = 2,
  threadsoption = 4,
  outputoption = 8,
  resourcesoption = 16,
};

// What a program's command line is.
struct programinfo {
  const char* name = "";
  const char* usage = "";  // the synopsis after "Usage: ", e.g. "stack2res [--rsrc FILE] STACK [DIR]"
  std::string_view help = {};  // the whole --help text, ending in a newline
  unsigned options = 0;                 // sharedoption bits
  std::vector<std::string_view> flags = {};  // its own options that take no value
  std::size_t maxoperands = 2;          // more is refused; 0: any number
  // Every argument is an operand, none an option (blocksplit and the block
  // converters, whose block types and file names may start with '-').
  bool operandsonly = false;
  // A line the program has always printed on standard output when it is
  // given no argument, before the usage line on standard error; or nullptr.
  const char* noargument = nullptr;
};

// The command line as read.
struct commandline {
  std::vector<std::string> operands;
  std::vector<std::string> flags;  // the program's own options given
  std::string rsrc;                // --rsrc FILE; "" when not given
  std::vector<std::string> resources;  // every --resources FILE, in order
  std::string encoding;            // --encoding NAME; "" when not given
  unsigned threads = 0;            // -j N; 0 when not given
  std::string output;              // -o OUT; "" when not given
  bool has(std::string_view flag) const;
};

// Reads argv[1..] by p's rules into `out`. Nothing when the program can go
// on; otherwise the exit status (2) after the one-line message.
std::optional<int> parse(const programinfo& p, int argc, const char* const* argv,
                         commandline& out);

// The whole main of every program: --help and --version, the command line
// read by parse(), then body's status. SIGXFSZ is ignored first, so a
// file-size limit fails a write with EFBIG (the writers then remove their
// temporary files or cut a file back) instead of killing the program part way
// through a file; memory that runs out, or any other exception, is reported
// as "program: STACK: reason" with status 1 instead of aborting.
int runmain(const programinfo& p, int argc, char** argv,
            const std::function<int(const commandline&)>& body);

// Before anything is written, for a program that writes `out` (a named
// output; "" or "-" for standard output) and may write standard output:
// status 2 with a message when `out`, or standard output, is one of the
// files the program registered as its inputs (base/inputs.h). Nothing
// otherwise.
std::optional<int> refuseinputs(std::string_view program, const std::string& out = "");

}  // namespace base
