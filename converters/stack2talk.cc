// stack2talk: every script of a stack parsed, for people who audit stacks:
// objects, handlers, the messages each sends and which handlers of the
// stack receive them, externals, globals, diagnostics; --print writes the
// scripts back in canonical form (see stack2talk(1)).
#include <unistd.h>

#include <string>

#include "base/cli.h"
#include "base/files.h"
#include "base/io.h"
#include "base/problem.h"
#include "base/text.h"
#include "converters/tool.h"
#include "resource/input.h"
#include "stack/stack.h"
#include "talk/report.h"

namespace {

// Turns one script, or every script of a stack, into a report. run fills a single
// talk::stackreport from either source, so the audit and the three renderers after it need not
// know which it was. The input is read and the output path checked before the audit, and the
// finished text goes out in one piece through writeout. Failures are told through convert::report,
// and run's return value is the exit status.
constexpr const char* program = "stack2talk";

const char* const help =
    "Usage: stack2talk [--json] [--tree] [--print] [--encoding NAME] [--rsrc FILE] STACK [OUT]\n"
    "       stack2talk [--json] [--tree] [--print] --script FILE [OUT]\n"
    "Parses every script of the HyperCard stack STACK and writes, for each, its\n"
    "object, its handlers, the messages and functions each handler calls and\n"
    "the objects of the stack that handle them, its globals, whether it writes\n"
    "the scripts of other objects, and what the parser noted; then the\n"
    "externals the stack calls and whether its resource fork holds them.\n"
    "Writes to OUT, or to standard output when OUT is absent or \"-\".\n"
    "  --json           the same as one JSON document\n"
    "  --tree           with --json, each script's syntax tree too\n"
    "  --print          every script in canonical HyperTalk, each after a line\n"
    "                   naming its object\n"
    "  --script         FILE is one script (UTF-8 text), not a stack\n"
    "  --encoding NAME  the stack's text encoding, any name iconv knows\n"
    "  --rsrc FILE      the stack's resource fork, when it is not beside it\n"
    "  --help           this text\n"
    "  --version        the program's version\n"
    "Exit status: 0 every script parsed without a diagnostic; 1 the input could\n"
    "not be read or is not a stack, or a script has a diagnostic; 2 a bad\n"
    "command line.\n";

// The whole text to OUT ("-": standard output), a named file replaced
// whole or not at all.
bool writeout(const std::string& out, const std::string& text) {
  int error = 0;
  if (out == "-") {
    error = base::writeall(STDOUT_FILENO, text.data(), text.size());
  } else {
    base::replacefile file;
    error = file.open(out, base::outputkind::named);
    // Each step runs only while error is 0, so commit is never reached after a failed open or
    // write, and the first error is the one reported.
    if (!error) error = file.write(text.data(), text.size());
    if (!error) error = file.commit();
  }
  if (error) {
    convert::report(program, out == "-" ? "standard output" : out, "cannot write: " + base::errortext(error));
    return false;
  }
  return true;
}

// Expects at least one operand. Returns 2 for an unknown encoding, 1 for unreadable input, a
// failed write or a diagnosed script, else 0; refuseoutput may supply a status of its own.
int run(const base::commandline& cl) {
  talk::stackreport r;
  r.script = cl.has("--script");
  const std::string& path = cl.operands[0];
  const std::string outarg = cl.operands.size() > 1 ? cl.operands[1] : "-";
  if (r.script) {
    std::string text;
    // Reads at most 2 to the 30th bytes (1 GiB); readproblem gets the same limit so that its
    // message agrees with it.
    base::readoutcome got = base::readwholefile(path.c_str(), std::size_t(1) << 30, text);
    if (!got.ok()) {
      convert::report(program, path, base::problemtext(base::readproblem(got, std::size_t(1) << 30)));
      return 1;
    }
    r.scripts.push_back({"script", "", text, {}, {}});
  } else {
    hcstack::options opts;
    if (!cl.encoding.empty()) {
      opts.encoding = cl.encoding;
      // Checked before the stack is opened, so that a bad name counts as a command line error (2)
      // and not as an unreadable input (1).
      if (!base::knownencoding(opts.encoding)) {
        convert::report(program, "--encoding",
                        "iconv does not know the encoding \"" + opts.encoding + "\"");
        return 2;
      }
    }
    resource::openoptions lookup;
    lookup.rsrcpath = cl.rsrc;
    resource::opened in = resource::openstack(path, lookup);
    if (!in.failure.ok()) {
      convert::report(program, path, in.failure.sentence);
      return 1;
    }
    // Has to come before refuseoutput below, which checks OUT against the inputs registered here.
    resource::registerinputs(path, lookup, in);
    // These warnings, like the stack's own problems below, are only printed; the exit status rests
    // on what the audit finds in the scripts.
    for (const auto& p : in.problems) convert::report(program, p.object, "warning: " + p.sentence);
    opts.keepraw = false;
    hcstack::stack s = hcstack::read(base::bytes(in.data), opts);
    if (!s.isstack) {
      convert::report(program, path, s.problems.empty() ? "not a stack" : s.problems.front().sentence);
      return 1;
    }
    for (const auto& p : s.problems) convert::report(program, path, base::problemtext(p));
    r.hasfork = in.hasrsrc;
    if (in.hasrsrc) r.fork = talk::externalsinfork(in.rsrc);
    r.scripts = talk::scriptsofstack(s);
  }
  if (auto status = convert::refuseoutput(program, outarg)) return *status;
  const bool diagnosed = talk::auditscripts(r);
  // --json wins when --print is given too, and --tree has an effect only with --json.
  const std::string text = cl.has("--json")    ? talk::reportjson(r, cl.has("--tree"))
                           : cl.has("--print") ? talk::reportprinted(r)
                                               : talk::reporttext(r);
  if (!writeout(outarg, text)) return 1;
  // A diagnosed script gives 1 although the report has been written in full.
  return diagnosed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --script is a plain flag without a value: its FILE arrives as the first operand, in the place
  // STACK has otherwise.
  const base::programinfo info = {
      "stack2talk",
      "stack2talk [--json] [--tree] [--print] [--script] [--encoding NAME] [--rsrc FILE] STACK [OUT]",
      help, base::rsrcoption | base::encodingoption, {"--json", "--tree", "--print", "--script"}};
  return base::runmain(info, argc, argv, run);
}
