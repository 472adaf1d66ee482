#include "converters/stackout.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/cli.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/text.h"
#include "base/workers.h"
#include "converters/outputfile.h"
#include "converters/stackdescribe.h"
#include "converters/tool.h"
#include "converters/toolstacks.h"
#include "resource/input.h"
#include "stack/collection.h"
#include "stack/summary.h"

namespace convert {

std::string stackhelp(const char* program, const char* what, const char* several,
                      const char* more) {
  return std::string("Usage: ") + program +
         " [options] [-o OUT] STACK...\n"
         "       " + program + " [options] STACK OUT\n"
         "Writes " + what + " of each HyperCard stack STACK to OUT, or to standard\n"
         "output when OUT is absent or \"-\". A STACK may be a bare data fork,\n"
         "MacBinary, AppleSingle or BinHex (its resource fork is found beside it),\n"
         "or a folder, searched with its subfolders for stacks by their content.\n"
         "Several stacks give " + several + ".\n"
         "The second form, for one stack, holds when OUT is not there, or is neither\n"
         "a stack nor a folder holding stacks; else OUT is a stack too.\n"
         "  -o OUT           where the output goes (\"-\": standard output)\n"
         "  -j N             how many stacks are read at once (default: one per core);\n"
         "                   the output is the same for any N\n" +
         more +
         "  --encoding NAME  the stack's text encoding, any name iconv knows\n"
         "                   (default MACINTOSH, that is MacRoman; Shift_JIS for\n"
         "                   Japanese stacks)\n"
         "  --rsrc FILE      the stack's resource fork, when it is not in the stack's\n"
         "                   wrapper nor beside it\n"
         "  --help           this text\n"
         "  --version        the program's version\n"
         "Exit status: 0 read without a problem; 1 the input could not be read or\n"
         "is not a stack, or problems were reported; 2 a bad command line.\n";
}

// One stack, streamed to its output as it is written: the run of one stack
// given as a file, as the programs always had it.
int onestack(const char* program, const base::commandline& cl, stackrender render,
             hcstack::options opts, const std::string& path, const std::string& outarg,
             const resource::forkchain* extras) {
  resource::openoptions lookup;
  lookup.rsrcpath = cl.rsrc;
  resource::opened in = resource::openstack(path, lookup);
  if (!in.failure.ok()) {
    report(program, path, in.failure.sentence);
    return 1;
  }
  // Writing the output over what is being rescued would destroy it: over
  // the stack, its resource fork, or another stack (a shell glob gives
  // `stack2json A.stak B.stak`).
  resource::registerinputs(path, lookup, in);
  if (auto status = refuseoutput(program, outarg)) return *status;
  bool damaged = false;
  for (const auto& p : in.problems) {
    report(program, p.object, "warning: " + p.sentence);
    damaged = true;
  }
  opts.keepraw = false;  // only the UTF-8 is written
  // The pages of a card or background the reader is done with go back to
  // the system at once: the converted text then takes the input's place,
  // and a text-heavy stack never needs its size twice over.
  opts.done = givesback(in.data);
  hcstack::stack s = hcstack::read(base::bytes(in.data), opts);
  if (!s.isstack) {
    report(program, path, s.problems.empty() ? "not a stack" : s.problems.front().sentence);
    return 1;
  }
  std::string().swap(in.data);  // the stack's values hold copies of all they need
  const hcstack::extras more = describe(in, s, extras);
  for (const hcstack::problem& p : s.problems) report(program, path, base::problemtext(p));
  const bool tostdout = outarg == "-";
  const std::string outname = tostdout ? "standard output" : outarg;
  base::replacefile file;
  if (!openoutput(program, outarg, file)) return 1;
  outputfile out(tostdout ? nullptr : &file);
  render(s, path, [&](std::string_view v) { out.add(v); }, more);
  out.flush();
  int error = out.error();
  if (!tostdout && !error) error = file.commit();
  if (error) {
    report(program, outname, "cannot write: " + base::errortext(error));
    return 1;
  }
  return s.problems.empty() && !damaged ? 0 : 1;
}

namespace {

using console = stackconsole;

// One stack of several: read and written out on a worker, its output and
// diagnostics kept until its turn comes.
struct stackjob {
  const hcstack::member* m = nullptr;
  std::string text;
  std::vector<std::pair<std::string, std::string>> said;  // (what, reason)
  int status = 0;
  std::size_t cards = 0, problems = 0;
};

enum class shape { document, summaryjson, summarycsv };

void readone(stackjob& job, const std::string& rsrc, const hcstack::options& opts,
             stackrender render, shape form, const resource::forkchain* extras) {
  const hcstack::member& m = *job.m;
  resource::openoptions lookup;
  lookup.rsrcpath = rsrc;
  hcstack::summaryfacts facts;
  facts.name = m.name;
  auto summarised = [&](const hcstack::stack& s, const std::string& error) {
    if (form == shape::summaryjson) job.text = hcstack::summaryjson(s, m.path, facts, error) + "\n";
    if (form == shape::summarycsv) job.text = hcstack::summarycsv(s, m.path, facts, error);
  };
  resource::opened in = resource::openstack(m.path, lookup);
  if (!in.failure.ok()) {
    const std::string why = in.failure.sentence;
    job.said.push_back({m.path, why});
    job.status = 1;
    summarised(hcstack::stack{}, why);
    return;
  }
  resource::registerinputs(m.path, lookup, in);
  for (const auto& p : in.problems) {
    job.said.push_back({p.object, "warning: " + p.sentence});
    job.status = 1;
    ++job.problems;
  }
  facts.otherproblems = in.problems.size();
  hcstack::options o = opts;
  o.keepraw = false;
  hcstack::stack s = hcstack::read(base::bytes(in.data), o);
  if (!s.isstack) {
    const std::string why = s.problems.empty() ? "not a stack" : s.problems.front().sentence;
    job.said.push_back({m.path, why});
    job.status = 1;
    summarised(s, why);
    return;
  }
  std::string().swap(in.data);
  const hcstack::extras more = describe(in, s, extras, &facts);
  for (const base::problem& p : s.problems) job.said.push_back({m.path, base::problemtext(p)});
  if (!s.problems.empty()) job.status = 1;
  job.problems += s.problems.size();
  job.cards = s.cards.size();
  if (form != shape::document) {
    summarised(s, "");
    return;
  }
  std::string doc;
  render(s, m.path, [&](std::string_view v) { doc.append(v); }, more);
  if (render == static_cast<stackrender>(hcstack::writejson)) {
    // JSON Lines: the same document on one line.
    using nlohmann::ordered_json;
    job.text = ordered_json::parse(doc).dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    job.text.push_back('\n');
  } else {
    job.text = std::move(doc);
  }
}

// Several stacks (or a folder of them) into one output, read on -j threads
// and written in their order, with a progress line and a summary.
int severalstacks(const char* program, const base::commandline& cl, stackrender render,
                  const hcstack::options& opts, shape form, const hcstack::collection& found,
                  const std::vector<std::string>& args, const std::string& outarg,
                  const resource::forkchain* extras) {
  console con(program);
  for (const hcstack::skippedfile& f : found.skipped) con.say(f.path, f.reason);
  // Every stack's files are inputs before anything is written, so that no
  // output, standard output included, lands on one of them.
  for (const hcstack::member& m : found.stacks) {
    resource::openoptions lookup;
    lookup.rsrcpath = cl.rsrc;
    resource::registerinputs(m.path, lookup, resource::opened{});
  }
  if (auto status = refuseoutput(program, outarg)) return *status;
  int worst = 0;
  if (found.stacks.empty()) {
    con.say(args.size() == 1 ? args.front() : std::string(), "no stack found");
    worst = 1;
  }
  const bool tostdout = outarg == "-";
  const std::string outname = tostdout ? "standard output" : outarg;
  base::replacefile file;
  if (!openoutput(program, outarg, file)) return 1;
  outputfile out(tostdout ? nullptr : &file);
  if (form == shape::summarycsv) out.add(hcstack::summarycsvheader());
  std::vector<stackjob> jobs(found.stacks.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) jobs[k].m = &found.stacks[k];
  const unsigned threads = cl.threads != 0 ? cl.threads : base::corecount();
  std::size_t done = 0, cards = 0, problems = 0;
  struct nostate {};
  base::runjobs(
      jobs, threads, [] { return std::make_unique<nostate>(); },
      [&](stackjob& j, nostate&) { readone(j, cl.rsrc, opts, render, form, extras); },
      [&](stackjob& j) {
        for (const auto& [what, reason] : j.said) con.say(what, reason);
        out.add(j.text);
        worst = std::max(worst, j.status);
        cards += j.cards;
        problems += j.problems;
        ++done;
        con.progress(done, jobs.size(), j.m->path, problems);
      });
  out.flush();
  int error = out.error();
  if (!tostdout && !error) error = file.commit();
  con.wipe();
  if (error) {
    report(program, outname, "cannot write: " + base::errortext(error));
    return 1;
  }
  con.summary(counted(done, "stack", "stacks") + ", " + counted(cards, "card", "cards") + ", " +
              counted(problems, "problem", "problems") + ", " +
              counted(tostdout ? 0 : 1, "file", "files") + " written");
  return worst;
}

}  // namespace

int stackexport(const char* program, const base::commandline& cl, stackrender render) {
  // The --resources forks, opened before anything is written; only read
  // after, by every stack's worker.
  resource::forkchain chain;
  bool extradamage = false;
  if (auto status = openresources(program, cl.resources, chain, extradamage)) return *status;
  const resource::forkchain* extras = cl.resources.empty() ? nullptr : &chain;
  hcstack::options opts;
  if (!cl.encoding.empty()) {
    opts.encoding = cl.encoding;
    if (!base::knownencoding(opts.encoding)) {
      report(program, "--encoding", "iconv does not know the encoding \"" + opts.encoding + "\"");
      return 2;
    }
  }
  shape form = shape::document;
  if (cl.has("--summary")) form = shape::summaryjson;
  if (cl.has("--summary=csv")) form = shape::summarycsv;
  // Where the output goes: -o OUT; else the second of two operands when it
  // is no stack and no folder of stacks (the form of one stack and its
  // output); else standard output.
  std::vector<std::string> args = cl.operands;
  std::string outarg = splitoutput(cl, args);
  if (outarg.empty()) outarg = "-";
  const hcstack::collection found = hcstack::collect(args);
  if (found.stacks.size() == 1 && found.folders == 0 && form == shape::document)
    return std::max(extradamage ? 1 : 0,
                    onestack(program, cl, render, opts, found.stacks.front().path, outarg, extras));
  if (!cl.rsrc.empty() && found.stacks.size() != 1) {
    report(program, "--rsrc", "names the fork of one stack; " +
                                  counted(found.stacks.size(), "stack was", "stacks were") + " given");
    return 2;
  }
  const int worst = severalstacks(program, cl, render, opts, form, found, args, outarg, extras);
  return worst == 2 ? 2 : std::max(worst, extradamage ? 1 : 0);
}

}  // namespace convert
