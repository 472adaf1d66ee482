// benchdriver: the whole-suite benchmark table. Makes seeded inputs with
// makestack, runs every program side by side with its floor (runs
// interleaved, order reversed every other round, medians taken), reads the
// decoder's own Google Benchmark report, and prints one Markdown table.
//
//   benchdriver --build DIR [--stacks DIR] [--work DIR] [--runs N] [--quick] [--verbose]
//               [--only SETS]
//
// --only takes some of the sets of rows, by name, comma-separated: split,
// pipe, scale, decode, convert, stack2png, stack2json, stack2html, player,
// series (all of them without it). The player's rows need node,
// playwright-core (web/browser) and chromium.
// DIR is a build tree (programs at blocksplit/, converters/, bench/). Inputs
// go into a fresh folder under --work (default: the system's temporary
// folder), removed at the end. Progress goes to standard error, the table to
// standard output. Exit 0 when every row was measured, 1 when any failed or
// a program was missing, 2 for a bad command line.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/workers.h"
#include "bench/minijson.h"
#include "bench/runner.h"

namespace {

using benchrun::command;
using benchrun::outcome;

constexpr double mib = 1024.0 * 1024.0;

void note(const std::string& s) {
  std::fprintf(stderr, "benchdriver: %s\n", s.c_str());
  std::fflush(stderr);
}

double now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

std::string fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// Three significant figures or so, in the unit that fits.
std::string showtime(double s) {
  if (s >= 1) return fixed(s, 2) + " s";
  if (s >= 0.1) return fixed(s * 1e3, 0) + " ms";
  if (s >= 0.01) return fixed(s * 1e3, 1) + " ms";
  return fixed(s * 1e3, 2) + " ms";
}
std::string showratio(double r) {
  if (r > 0 && r < 0.5) return "1/" + (1 / r >= 100 ? fixed(1 / r, 0) : fixed(1 / r, 1));
  return r >= 100 ? fixed(r, 0) : r >= 10 ? fixed(r, 1) : fixed(r, 2);
}
// The cores the programs may run on, which is how many threads they start
// when -j gives none.
long cores() { return long(base::corecount()); }

std::string showkb(double kb) { return fixed(kb / 1024.0, 1) + " MiB"; }
std::string showrate(double bytespersec) {
  if (bytespersec >= 1e9) return fixed(bytespersec / 1e9, 2) + " GB/s";
  return fixed(bytespersec / 1e6, 0) + " MB/s";
}

// One thing that is timed: a program, or several run one after another.
struct job {
  std::string name;
  std::vector<std::string> inputs;  // files placed into the fresh working dir first
  std::function<outcome(const std::string& cwd, const std::string& errfile)> body;
};

job program(std::string name, command c, std::vector<std::string> inputs = {}) {
  job j;
  j.name = std::move(name);
  j.inputs = std::move(inputs);
  j.body = [c](const std::string& cwd, const std::string& errfile) {
    return benchrun::run(c, cwd, errfile);
  };
  return j;
}

// Commands one after another as one job: their times added, the largest
// peak; the first that fails ends it.
// `upto`: the highest exit status that still counts as done (stack2res
// says 1 for a stack with no resource fork, in a loop as in one run).
job sequence(std::string name, std::vector<command> cs, int upto = 0) {
  job j;
  j.name = std::move(name);
  j.body = [cs, upto](const std::string& cwd, const std::string& errfile) {
    outcome all;
    all.status = 0;
    for (const command& c : cs) {
      outcome o = benchrun::run(c, cwd, errfile);
      if (o.status > 0 && o.status <= upto) {
        o.status = 0;
        o.error.clear();
      }
      if (o.status != 0 || !o.error.empty()) return o;
      all.seconds += o.seconds;
      all.cpu += o.cpu;
      all.maxrsskb = std::max(all.maxrsskb, o.maxrsskb);
    }
    return all;
  };
  return j;
}

struct samples {
  std::vector<double> seconds;
  std::vector<double> maxrsskb;
  std::string error;  // the first failure, if any
  double time() const { return benchrun::median(seconds); }
  // Peak memory hardly varies; the worst run is the one that counts.
  double rss() const { return maxrsskb.empty() ? 0 : *std::max_element(maxrsskb.begin(), maxrsskb.end()); }
  bool ok() const { return error.empty() && !seconds.empty(); }
};

std::string basename(const std::string& p) {
  auto at = p.rfind('/');
  return at == std::string::npos ? p : p.substr(at + 1);
}

// The largest .stak file in `dir` (of those the same size, the first by
// name), with its size in `size`; "" and -1 when there is none.
std::string largeststack(const std::string& dir, long& size) {
  std::string stack;
  size = -1;
  for (const auto& n : dir.empty() ? std::vector<std::string>{} : benchrun::listdir(dir)) {
    if (n.size() < 5 || n.compare(n.size() - 5, 5, ".stak") != 0) continue;
    long bytes = benchrun::filesize(dir + "/" + n);
    if (bytes > size) size = bytes, stack = dir + "/" + n;
  }
  return stack;
}

// What a user would run without stack2png: every bitmap block of `stack`
// out with blocksplit (`bs`), then each one decoded to PBM by woba2pbm
// (`w2p`) and that turned into PNG, one process at a time; the number of
// bitmap blocks goes to `bitmaps`, which must outlive the job.
job pipelinejob(const std::string& bs, const std::string& w2p, const std::string& stack,
                std::size_t& bitmaps) {
  job by;
  by.name = "blocksplit + woba2pbm + pnmtopng";
  by.body = [&bitmaps, bs, w2p, stack](const std::string& cwd, const std::string& errfile) {
    const double start = now();
    outcome total = benchrun::run({{bs, stack, "bmap"}}, cwd, errfile);
    std::size_t n = 0;
    for (const auto& f : benchrun::listdir(cwd)) {
      if (total.status != 0) break;
      if (f.rfind("BMAP #", 0) != 0 || f.find('.') != std::string::npos) continue;
      ++n;
      for (const command& c : {command{{w2p, f}}, command{{"pnmtopng", f + ".pbm"}, f + ".png"}}) {
        outcome o = benchrun::run(c, cwd, errfile);
        total.maxrsskb = std::max(total.maxrsskb, o.maxrsskb);
        if (o.status != 0) {
          total.status = o.status;
          total.error = basename(c.argv[0]) + " " + f + ": " + o.error;
          break;
        }
      }
    }
    bitmaps = n;
    total.seconds = now() - start;
    return total;
  };
  return by;
}

class driver {
 public:
  std::string build, stacks, work;
  int runs = 7;
  bool quick = false;
  bool verbose = false;  // every sample on standard error
  bool failed = false;

  // Runs every job `rounds` times, interleaved: in each round each job once,
  // in reverse order every other round, each in a fresh empty working dir
  // (made and removed outside the timing). One untimed round first warms
  // the page cache and the loader.
  std::vector<samples> measure(const std::vector<job>& jobs, int rounds) {
    std::vector<samples> out(jobs.size());
    const std::string cwd = work + "/run", errfile = work + "/stderr";
    for (int r = -1; r < rounds; ++r) {
      for (std::size_t k = 0; k < jobs.size(); ++k) {
        std::size_t i = r % 2 == 0 ? k : jobs.size() - 1 - k;
        benchrun::removetree(cwd);
        benchrun::makedir(cwd);
        for (const auto& in : jobs[i].inputs) benchrun::placefile(in, cwd + "/" + basename(in));
        outcome o = jobs[i].body(cwd, errfile);
        benchrun::removetree(cwd);
        if (o.status != 0 || !o.error.empty()) {
          if (out[i].error.empty())
            out[i].error = "status " + std::to_string(o.status) + (o.error.empty() ? "" : ": " + o.error);
          continue;
        }
        if (r < 0) continue;
        out[i].seconds.push_back(o.seconds);
        out[i].maxrsskb.push_back(double(o.maxrsskb));
      }
    }
    for (std::size_t i = 0; i < jobs.size() && verbose; ++i) {
      std::vector<double> v = out[i].seconds;
      std::sort(v.begin(), v.end());
      std::string line = jobs[i].name + ":";
      for (double x : v) {
        line += ' ';
        line += fixed(x * 1e3, 2);
      }
      note(line + " ms; peak " + showkb(out[i].rss()));
    }
    for (std::size_t i = 0; i < jobs.size(); ++i)
      if (!out[i].error.empty()) {
        note(jobs[i].name + ": " + out[i].error);
        failed = true;
      }
    return out;
  }

  std::string path(const std::string& rel) const { return build + "/" + rel; }
  bool have(const std::string& rel) {
    if (::access(path(rel).c_str(), X_OK) == 0) return true;
    note(path(rel) + ": not built; its rows are left out");
    failed = true;
    missing.push_back(basename(rel));
    return false;
  }

  // A seeded input from makestack; "" when it could not be made. `said`:
  // its one line about what it wrote.
  std::string make(const std::vector<std::string>& args, const std::string& file,
                   std::string* said = nullptr) {
    command c;
    c.argv = {path("bench/makestack")};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.argv.insert(c.argv.begin() + 2, work + "/" + file);
    c.out = work + "/made";
    outcome o = benchrun::run(c, work, work + "/stderr");
    if (o.status != 0) {
      note("makestack " + args[0] + " " + file + ": " + o.error);
      failed = true;
      return "";
    }
    std::ifstream in(c.out);
    std::string line;
    std::getline(in, line);
    note("made " + basename(line) + " in " + showtime(o.seconds));
    if (said != nullptr) *said = line;
    return work + "/" + file;
  }

  // The table.
  struct row {
    std::string what, median, against, floor, ratio, bar;
  };
  std::vector<row> rows;
  std::vector<std::string> missing;

  void versus(const std::string& what, const samples& a, const std::string& against, const samples& b,
              const std::string& bar = "") {
    if (!a.ok() || !b.ok()) {
      rows.push_back({what, a.ok() ? showtime(a.time()) : "failed", against,
                      b.ok() ? showtime(b.time()) : "failed", "-", bar});
      return;
    }
    rows.push_back({what, showtime(a.time()), against, showtime(b.time()),
                    showratio(a.time() / b.time()), bar});
  }

  // The decoder's benchmarks by name, median bytes per second.
  std::vector<std::pair<std::string, double>> decoded;

  std::string shaped(std::uint64_t bytes, const std::string& file, std::string* said = nullptr);
  void splitstackrows(const std::string& stack, const std::string& made, const std::string& size, bool goals);
  void splitrows();
  void piperows();
  void decodetable();
  void scalerows();
  void decoderows();
  void converterrows();
  void stack2pngrows();
  void stack2jsonrows();
  void stack2htmlrows();
  void stack2htmlmemory();
  void playerrows();
  std::string drivepage(const std::string& html, const std::string& steps, std::string& error);
  void folderrows();
  void seriesrows();
  void print() const;
};

// A stack of blocks shaped like those of the real stacks (kinds and sizes
// drawn from theirs, or from a fixed table of them when they are not here).
std::string driver::shaped(std::uint64_t bytes, const std::string& file, std::string* said) {
  std::vector<std::string> args = {"shaped", std::to_string(bytes), "7"};
  if (!stacks.empty()) args.push_back(stacks);
  return make(args, file, said);
}

// The largest block as makestack measured it, in KiB; `otherwise` when its
// line does not say.
double largestkb(const std::string& made, double otherwise) {
  const auto at = made.rfind("largest block ");
  return (at == std::string::npos ? otherwise : std::atof(made.c_str() + at + 14)) / 1024.0;
}

// Both ways of running blocksplit on one large stack, next to the floor.
// `goals`: the stack is the one users have, and the rows are judged.
void driver::splitstackrows(const std::string& stack, const std::string& made, const std::string& size,
                            bool goals) {
  const std::string empty = make({"stack", "4096", "6", "0", "1"}, "tiny.stak");
  if (empty.empty()) return;
  const std::string bs = path("blocksplit/blocksplit"), ms = path("bench/minsplit");
  std::vector<job> jobs = {
      program("blocksplit toc", {{bs, stack, "toc"}}),
      program("minsplit toc", {{ms, stack, "toc"}}),
      program("cat", {{"cat", stack}}),
      program("blocksplit", {{bs, stack}}),
      program("minsplit", {{ms, stack}}),
      program("blocksplit tiny", {{bs, empty}}),
      program("minsplit replace", {{ms, stack, "replace"}}),
  };
  note("blocksplit on " + size + ": " + std::to_string(runs) + " rounds");
  auto s = measure(jobs, runs);
  auto bar = [&](const samples& a, const samples& b) {
    if (!goals || !a.ok() || !b.ok()) return std::string();
    return std::string("<= 1.25: ") + (a.time() <= 1.25 * b.time() ? "met" : "MISSED");
  };
  versus("`blocksplit STACK toc`, " + size, s[0], "`cat STACK > /dev/null`", s[2]);
  versus("`blocksplit STACK toc`, " + size, s[0], "`minsplit STACK toc`", s[1], bar(s[0], s[1]));
  versus("`blocksplit STACK` (every block written), " + size, s[3], "`cat STACK > /dev/null`", s[2]);
  versus("`blocksplit STACK` (every block written), " + size, s[3], "`minsplit STACK`", s[4]);
  versus("`blocksplit STACK` (every block written), " + size, s[3],
         "`minsplit STACK replace` (each block to a new file, renamed onto its name)", s[6], bar(s[3], s[6]));

  // Peak memory: the one largest block, plus what the process needs anyway
  // (its peak on a stack of six small blocks).
  const double largest = largestkb(made, 0);
  for (int k : {0, 3}) {
    const samples& b = s[std::size_t(k)];
    const samples& m = s[std::size_t(k + 1)];
    const samples& tiny = s[5];
    const std::string what = std::string("peak memory, `blocksplit STACK") + (k == 0 ? " toc`" : "`") + ", " +
                             size + ", largest block " + showkb(largest);
    if (!b.ok() || !m.ok() || !tiny.ok()) {
      rows.push_back({what, "failed", "", "", "-", ""});
      continue;
    }
    const double bound = largest + tiny.rss();
    rows.push_back({what, showkb(b.rss()),
                    "largest block + blocksplit's peak on a 6-block stack (" + showkb(tiny.rss()) +
                        "); minsplit: " + showkb(m.rss()),
                    showkb(bound), showratio(b.rss() / bound),
                    std::string("<= that + 1 MiB: ") + (b.rss() <= bound + 1024 ? "met" : "MISSED")});
  }
}

void driver::splitrows() {
  if (!have("blocksplit/blocksplit") || !have("bench/minsplit") || !have("bench/makestack")) return;
  const std::uint64_t bytes = quick ? 20 * 1024 * 1024 : 200 * 1024 * 1024;
  std::string made;
  const std::string real = shaped(bytes, "shaped.stak", &made);
  if (real.empty()) return;
  // "made.stak: N bytes, N blocks, ..." says how many blocks came out.
  const auto comma = made.find(" bytes, ");
  const std::string blocks = comma == std::string::npos ? "" : made.substr(comma + 8, made.find(',', comma + 8) - comma - 8);
  splitstackrows(real, made,
                 fixed(double(bytes) / mib, 0) + " MiB of " + blocks + " shaped like " +
                     (stacks.empty() ? "a table of the real stacks' blocks" : "the real stacks' blocks"),
                 true);
  benchrun::removetree(real);

  // The same amount in blocks of about 10 KiB, one of them large.
  const int count = quick ? 2000 : 20000;
  const std::uint32_t largest = quick ? 2 * 1024 * 1024 : 8 * 1024 * 1024;
  const std::string even = make({"stack", std::to_string(bytes), std::to_string(count), std::to_string(largest), "7"},
                                "big.stak", &made);
  if (even.empty()) return;
  splitstackrows(even, made, fixed(double(bytes) / mib, 0) + " MiB, " + std::to_string(count) + " blocks of ~10 KiB",
                 false);
  benchrun::removetree(even);
}

// One block of 200 MiB, read from a pipe and from the file.
void driver::piperows() {
  if (!have("blocksplit/blocksplit") || !have("bench/makestack")) return;
  const std::uint64_t block = quick ? 20 * 1024 * 1024 : 200 * 1024 * 1024;
  std::string made;
  const std::string stack = make({"stack", std::to_string(block + 4096), "8", std::to_string(block), "3"},
                                 "oneblock.stak", &made);
  const std::string tiny = make({"stack", "4096", "6", "0", "1"}, "tiny.stak");
  if (stack.empty() || tiny.empty()) return;
  const std::string bs = path("blocksplit/blocksplit");
  // The shell's pipeline: its peak memory is the larger of cat's and
  // blocksplit's, as wait4 tells it.
  const std::string piped = "cat \"$1\" | exec \"$0\" /dev/stdin";
  std::vector<job> jobs = {
      program("blocksplit file", {{bs, stack}}),
      program("cat | blocksplit", {{"/bin/sh", "-c", piped, bs, stack}}),
      program("blocksplit tiny", {{bs, tiny}}),
  };
  const int rounds = quick ? runs : std::max(runs / 2, 3);
  note("blocksplit on one block of " + showkb(double(block) / 1024) + ", file and pipe: " + std::to_string(rounds) +
       " rounds");
  auto s = measure(jobs, rounds);
  const std::string size = showkb(double(block) / 1024);
  const bool ok = s[0].ok() && s[1].ok();
  versus("`cat STACK | blocksplit /dev/stdin`, one block of " + size, s[1], "`blocksplit STACK`, the same from the file",
         s[0], ok ? std::string("<= 2: ") + (s[1].time() <= 2 * s[0].time() ? "met" : "MISSED") : "");
  const double largest = largestkb(made, double(block));
  const std::string what = "peak memory, `cat STACK | blocksplit /dev/stdin`, one block of " + size;
  if (!ok || !s[2].ok()) {
    rows.push_back({what, "failed", "", "", "-", ""});
    return;
  }
  const double bound = largest + s[2].rss();
  rows.push_back({what, showkb(s[1].rss()),
                  "the block + blocksplit's peak on a 6-block stack (" + showkb(s[2].rss()) + "); from the file: " +
                      showkb(s[0].rss()),
                  showkb(bound), showratio(s[1].rss() / bound),
                  std::string("<= that + 1 MiB: ") + (s[1].rss() <= bound + 1024 ? "met" : "MISSED")});
  benchrun::removetree(stack);
}

void driver::scalerows() {
  if (!have("blocksplit/blocksplit") || !have("bench/minsplit") || !have("bench/makestack")) return;
  const std::string bs = path("blocksplit/blocksplit"), ms = path("bench/minsplit");
  std::vector<double> mbs = quick ? std::vector<double>{0.25, 2.5, 25} : std::vector<double>{1, 10, 100};
  std::vector<std::string> stacks;
  for (double mb : mbs) {
    stacks.push_back(shaped(std::uint64_t(mb * mib), fixed(mb, 2) + ".stak"));
    if (stacks.back().empty()) return;
  }
  const std::string tiny = make({"stack", "4096", "6", "0", "1"}, "tiny.stak");
  if (tiny.empty()) return;
  stacks.push_back(tiny);
  // Per stack (the tiny one last): blocksplit, minsplit, each extracting
  // and listing.
  std::vector<job> jobs;
  for (const auto& st : stacks) {
    jobs.push_back(program("blocksplit " + basename(st), {{bs, st}}));
    jobs.push_back(program("minsplit " + basename(st), {{ms, st}}));
    jobs.push_back(program("blocksplit toc " + basename(st), {{bs, st, "toc"}}));
    jobs.push_back(program("minsplit toc " + basename(st), {{ms, st, "toc"}}));
  }
  const int rounds = quick ? runs : std::max(runs, 11);
  note("blocksplit and minsplit on " + fixed(mbs[0], 2) + ", " + fixed(mbs[1], 2) + ", " + fixed(mbs[2], 2) +
       " MiB: " + std::to_string(rounds) + " rounds");
  auto s = measure(jobs, rounds);
  auto at = [&](std::size_t stack, std::size_t kind) -> const samples& { return s[stack * 4 + kind]; };
  const std::size_t t = mbs.size();  // the tiny stack
  for (std::size_t mode = 0; mode < 2; ++mode) {
    const std::size_t b = mode * 2, m = mode * 2 + 1;
    std::string sizes;
    for (std::size_t i = 0; i < mbs.size(); ++i)
      sizes += (i > 0 ? " / " : "") + fixed(mbs[i], mbs[i] < 1 ? 2 : 0);
    const std::string what = std::string("`blocksplit STACK") + (mode == 1 ? " toc`" : "`") +
                             ", ms per MiB at " + sizes + " MiB of real-shaped blocks (process start taken off)";
    bool ok = at(t, b).ok() && at(t, m).ok();
    for (std::size_t i = 0; i < mbs.size(); ++i) ok = ok && at(i, b).ok() && at(i, m).ok();
    if (!ok) {
      rows.push_back({what, "failed", "", "", "-", ""});
      continue;
    }
    std::vector<double> mine, floor;
    std::string a, f, r;
    for (std::size_t i = 0; i < mbs.size(); ++i) {
      mine.push_back((at(i, b).time() - at(t, b).time()) / mbs[i]);
      floor.push_back((at(i, m).time() - at(t, m).time()) / mbs[i]);
      a += (i > 0 ? " / " : "") + fixed(mine.back() * 1e3, 2);
      f += (i > 0 ? " / " : "") + fixed(floor.back() * 1e3, 2);
      r += (i > 0 ? " / " : "") + showratio(mine.back() / floor.back());
    }
    // Flat: from the middle stack to the largest the time per MiB grows by
    // no more than a quarter beyond what it grows for the floor (the file
    // system's own cost of many files in one folder shows in both). The
    // smallest is shown, not judged: its work is near the jitter of a
    // process start.
    const std::size_t mid = mbs.size() - 2, big = mbs.size() - 1;
    const double grows = mine[big] / mine[mid], floorgrows = floor[big] / floor[mid];
    const bool flat = grows <= 1.25 * std::max(1.0, floorgrows);
    rows.push_back({what, a, std::string("`minsplit STACK") + (mode == 1 ? " toc`" : "`") + ", the same", f, r,
                    "growth " + fixed(mbs[mid], mbs[mid] < 1 ? 2 : 0) + " to " + fixed(mbs[big], 0) + " MiB " +
                        showratio(grows) + "x, floor " + showratio(floorgrows) + "x: " +
                        (flat ? "flat" : "NOT FLAT")});
  }
}

void driver::decoderows() {
  if (!have("bench/woba_bench")) return;
  // Each pass runs every benchmark once, so passes interleave the modes and
  // their floors; the median of the passes is taken per benchmark.
  const int passes = quick ? 2 : 5;
  std::vector<std::string> order;
  std::vector<std::vector<double>> rates;
  note("woba_bench: " + std::to_string(passes) + " passes");
  for (int p = 0; p < passes; ++p) {
    command c;
    c.argv = {path("bench/woba_bench"), "--benchmark_format=json",
              "--benchmark_filter=^(decode|kpass|memcpy)/(640x480/(mixed|delta8.)|[0-9]+x[0-9]+/mixed|realstacks)$",
              std::string("--benchmark_min_time=") + (quick ? "0.02" : "0.1")};
    c.out = work + "/woba_bench.json";
    outcome o = benchrun::run(c, work, work + "/stderr");
    if (o.status != 0) {
      note("woba_bench: " + o.error);
      failed = true;
      rows.push_back({"decode throughput (woba_bench)", "failed", "", "", "-", ""});
      return;
    }
    std::ifstream in(c.out);
    std::stringstream text;
    text << in.rdbuf();
    minijson::value doc;
    std::string error;
    const minijson::value* list = nullptr;
    if (!minijson::parse(text.str(), doc, error) || !(list = doc.get("benchmarks"))) {
      note("woba_bench: its report: " + (error.empty() ? "no benchmarks" : error));
      failed = true;
      return;
    }
    for (const auto& b : list->items) {
      const minijson::value* name = b.get("name");
      const minijson::value* rate = b.get("bytes_per_second");
      if (!name || !rate) continue;
      auto at = std::find(order.begin(), order.end(), name->text);
      if (at == order.end()) {
        order.push_back(name->text);
        rates.emplace_back();
        at = order.end() - 1;
      }
      rates[std::size_t(at - order.begin())].push_back(rate->number);
    }
  }
  decoded.clear();
  for (std::size_t i = 0; i < order.size(); ++i) decoded.push_back({order[i], benchrun::median(rates[i])});
  decodetable();
}

void driver::converterrows() {
  if (!have("bench/makestack")) return;
  const std::string block = make({"bitmap", "640", "480", "3"}, "BMAP #1");
  if (block.empty()) return;
  std::vector<job> jobs;
  std::vector<std::string> names;
  for (const char* tool : {"woba2pbm", "woba2rbit", "woba2png"}) {
    if (!have(std::string("converters/") + tool)) continue;
    jobs.push_back(program(tool, {{path(std::string("converters/") + tool), "BMAP #1"}}, {block}));
    names.push_back(tool);
  }
  if (jobs.empty()) return;
  jobs.push_back(program("cat", {{"cat", "BMAP #1"}}, {block}));
  const int rounds = quick ? runs : std::max(3 * runs, 15);
  note("converters on one 640x480 block: " + std::to_string(rounds) + " rounds");
  auto s = measure(jobs, rounds);
  for (std::size_t i = 0; i + 1 < jobs.size(); ++i)
    versus("`" + names[i] + " BLOCK`, one 640x480 block (" + std::to_string(benchrun::filesize(block)) +
               " bytes), whole process",
           s[i], "`cat BLOCK > /dev/null`", s.back());
}

void driver::stack2pngrows() {
  if (!have("converters/stack2png") || !have("blocksplit/blocksplit") || !have("converters/woba2pbm")) return;
  long largest = -1;
  std::string stack = largeststack(stacks, largest), label;
  if (stack.empty()) {
    if (!have("bench/makestack")) return;
    stack = make({"cards", "200", "5"}, "cards.stak");
    if (stack.empty()) return;
    label = "a generated stack of 200 cards (no real stacks found)";
  } else {
    label = "the largest real stack, " + basename(stack) + " (" + std::to_string(largest) + " bytes)";
  }
  const std::string bs = path("blocksplit/blocksplit"), w2p = path("converters/woba2pbm");
  const std::string s2p = path("converters/stack2png");
  // Pictures only, the work the pipeline below does; and with the parts.
  std::vector<job> jobs = {program("stack2png --no-parts", {{s2p, "--no-parts", stack, "out"}})};
  std::size_t bitmaps = 0;
  jobs.push_back(pipelinejob(bs, w2p, stack, bitmaps));
  jobs.push_back(program("stack2png -j 1 --no-parts", {{s2p, "-j", "1", "--no-parts", stack, "out"}}));
  jobs.push_back(program("stack2png", {{s2p, stack, "out"}}));
  jobs.push_back(program("stack2png -j 1", {{s2p, "-j", "1", stack, "out"}}));
  const int rounds = std::max(runs / 2, 3);
  note("stack2png on " + basename(stack) + ": " + std::to_string(rounds) + " rounds");
  auto s = measure(jobs, rounds);
  const std::string pipeline = "`blocksplit STACK bmap`, then `woba2pbm` and `pnmtopng` for each of its " +
                               std::to_string(bitmaps) + " bitmap blocks";
  const double ratio = s[0].ok() && s[1].ok() ? s[1].time() / s[0].time() : 0;
  const long cores = ::cores();
  const std::string threads = "a thread per core, " + std::to_string(cores);
  versus("`stack2png --no-parts STACK out` (" + threads + ") on " + label, s[0], pipeline, s[1],
         std::string("pipeline/stack2png >= 40: ") + (ratio >= 40 ? "met" : "MISSED"));
  versus("`stack2png -j 1 --no-parts STACK out` on " + label, s[2], pipeline, s[1]);
  auto allcores = [&](const samples& all, const samples& one, const std::string& what) {
    std::string bar;
    if (all.ok() && one.ok())
      bar = cores < 4 ? "fewer than 4 cores: not judged"
                      : std::string("<= 1/3: ") + (3 * all.time() <= one.time() ? "met" : "MISSED");
    versus(what + " (" + threads + ")", all, "the same with `-j 1`", one, bar);
  };
  allcores(s[0], s[2], "`stack2png --no-parts STACK out`");
  allcores(s[3], s[4], "`stack2png STACK out`, buttons and fields drawn too");
  // A text-heavy stack: nearly every pixel drawn is a glyph looked up, so
  // threads that waited for each other's glyphs would be slower than one.
  if (!have("bench/makestack")) return;
  const std::string text = make({"text", "4M", "11"}, "text.stak");
  if (text.empty()) return;
  auto t = measure({program("stack2png", {{s2p, text, "tout"}}),
                    program("stack2png -j 1", {{s2p, "-j", "1", text, "tout"}})},
                   rounds);
  allcores(t[0], t[1], "`stack2png STACK out` on a generated text-heavy stack of 4 MiB");
}


// stack2json: on the largest real stack and on generated text-heavy stacks
// of 1, 10 and 100 MiB, against `cat STACK > /dev/null`; time per MiB with
// the process start taken off, and peak memory against the stack's size.
void driver::stack2jsonrows() {
  if (!have("converters/stack2json") || !have("bench/makestack")) return;
  const std::string sj = path("converters/stack2json");
  long largest = -1;
  const std::string largestreal = largeststack(stacks, largest);
  if (!largestreal.empty()) {
    std::vector<job> jobs = {program("stack2json", {{sj, largestreal, "out.json"}}),
                             program("cat", {{"cat", largestreal}})};
    auto s = measure(jobs, runs);
    versus("`stack2json STACK out.json` on the largest real stack, " + basename(largestreal) + " (" +
               std::to_string(largest) + " bytes)",
           s[0], "`cat STACK > /dev/null`", s[1]);
  }
  std::vector<double> mbs = quick ? std::vector<double>{0.25, 2.5, 25} : std::vector<double>{1, 10, 100};
  std::vector<std::string> inputs;
  for (double mb : mbs) {
    inputs.push_back(make({"text", std::to_string(std::uint64_t(mb * mib)), "5"}, "text" + fixed(mb, 2) + ".stak"));
    if (inputs.back().empty()) return;
  }
  const std::string tiny = make({"text", "1", "5"}, "texttiny.stak");
  if (tiny.empty()) return;
  inputs.push_back(tiny);
  std::vector<job> jobs;
  for (const auto& in : inputs) {
    jobs.push_back(program("stack2json " + basename(in), {{sj, in, "out.json"}}));
    jobs.push_back(program("cat " + basename(in), {{"cat", in}}));
  }
  const int rounds = quick ? runs : std::max(runs / 2, 3);
  note("stack2json on text-heavy stacks: " + std::to_string(rounds) + " rounds");
  auto s = measure(jobs, rounds);
  const std::size_t t = mbs.size();
  bool ok = true;
  for (const auto& x : s) ok = ok && x.ok();
  std::string sizes;
  for (std::size_t i = 0; i < mbs.size(); ++i) sizes += (i > 0 ? " / " : "") + fixed(mbs[i], mbs[i] < 1 ? 2 : 0);
  const std::string what = "`stack2json STACK out.json`, text-heavy stacks, ms per MiB at " + sizes +
                           " MiB (process start taken off)";
  if (!ok) {
    rows.push_back({what, "failed", "", "", "-", ""});
    return;
  }
  std::vector<double> mine, floor;
  std::string a, f, r;
  for (std::size_t i = 0; i < mbs.size(); ++i) {
    mine.push_back((s[2 * i].time() - s[2 * t].time()) / mbs[i]);
    floor.push_back(std::max(s[2 * i + 1].time() - s[2 * t + 1].time(), 1e-6) / mbs[i]);
    a += (i > 0 ? " / " : "") + fixed(mine.back() * 1e3, 2);
    f += (i > 0 ? " / " : "") + fixed(floor.back() * 1e3, 3);
    r += (i > 0 ? " / " : "") + showratio(mine.back() / floor.back());
  }
  const std::size_t mid = mbs.size() - 2, big = mbs.size() - 1;
  const double grows = mine[big] / mine[mid];
  rows.push_back({what, a, "`cat STACK > /dev/null`, the same", f, r,
                  "growth " + fixed(mbs[mid], mbs[mid] < 1 ? 2 : 0) + " to " + fixed(mbs[big], 0) + " MiB " +
                      showratio(grows) + "x: " + (grows <= 1.25 ? "flat" : "NOT FLAT")});
  const double size = double(benchrun::filesize(inputs[big])) / 1024.0;  // KiB, as ru_maxrss
  const double peak = s[2 * big].rss();
  rows.push_back({"`stack2json` peak memory on the " + fixed(mbs[big], 0) + " MiB text-heavy stack",
                  showkb(peak), "twice the stack's size", showkb(2 * size), showratio(peak / (2 * size)),
                  std::string("peak <= 2x stack: ") + (peak <= 2 * size ? "met" : "MISSED")});
}

// stack2html against stack2png with parts drawn (both draw every card with
// its parts, on every core), and stack2png with parts against the pictures
// alone (`stack2png --no-parts`), on the largest real stack.
void driver::stack2htmlrows() {
  if (!have("converters/stack2png") || !have("converters/stack2html") || stacks.empty()) return;
  long largest = -1;
  const std::string stack = largeststack(stacks, largest);
  if (stack.empty()) return;
  const std::string png = path("converters/stack2png");
  std::vector<job> jobs = {program("stack2html", {{path("converters/stack2html"), stack, "site"}}),
                           program("stack2png", {{png, stack, "parts"}}),
                           program("stack2png --no-parts", {{png, "--no-parts", stack, "bare"}})};
  const int rounds = std::max(runs / 2, 3);
  note("stack2html on " + basename(stack) + ": " + std::to_string(rounds) + " rounds");
  auto s = measure(jobs, rounds);
  const std::string label = basename(stack) + " (" + std::to_string(largest) + " bytes)";
  const double ratio = s[0].ok() && s[1].ok() ? s[0].time() / s[1].time() : 0;
  const std::string threads =
      "a thread per core, " + std::to_string(cores());
  versus("`stack2html STACK site` (" + threads + ") on " + label, s[0],
         "`stack2png STACK out` (parts drawn)", s[1],
         std::string("stack2html/stack2png <= 1.5: ") +
             (ratio > 0 && ratio <= 1.5 ? "met" : "MISSED"));
  versus("`stack2png STACK out` (parts drawn) on " + label, s[1],
         "`stack2png --no-parts STACK out`", s[2]);
  stack2htmlmemory();
}

// stack2html's peak memory against the stack's size on the two shapes
// where one text could be held over and over: a card with one script of
// 200 MB, and 200 MB of fields' text over many cards (the search index).
void driver::stack2htmlmemory() {
  if (!have("bench/makestack")) return;
  const std::string bytes = quick ? "20M" : "200M";
  for (const char* kind : {"script", "text"}) {
    const std::string in = make({kind, bytes, "5"}, std::string("html") + kind + ".stak");
    if (in.empty()) return;
    auto s = measure({program(std::string("stack2html ") + kind, {{path("converters/stack2html"), in, "memsite"}})}, 1);
    const std::string what = std::string("`stack2html` peak memory on a ") + bytes + " stack, " +
                             (kind == std::string("script") ? "one script" : "fields' text over many cards");
    if (!s[0].ok()) {
      rows.push_back({what, "failed", "", "", "-", ""});
      continue;
    }
    const double size = double(benchrun::filesize(in)) / 1024.0;  // KiB, as ru_maxrss
    const double peak = s[0].rss();
    rows.push_back({what, showkb(peak), "twice the stack's size", showkb(2 * size), showratio(peak / (2 * size)),
                    std::string("peak <= 2x stack: ") + (peak <= 2 * size ? "met" : "MISSED")});
    benchrun::removetree(work + "/memsite");
  }
}

// Runs web/browser/drive.js on a player page with the steps (JSON); its
// answer, "" with `error` set when it failed.
std::string driver::drivepage(const std::string& html, const std::string& steps, std::string& error) {
  {
    std::ofstream f(work + "/steps.json");
    f << steps;
  }
  command c;
  c.argv = {"node", std::string(HC_SOURCE_DIR) + "/web/browser/drive.js", html, work + "/steps.json"};
  c.out = work + "/driven.json";
  const outcome o = benchrun::run(c, work, work + "/stderr");
  std::ifstream in(c.out);
  std::string answer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (o.status != 0) {
    error = "drive.js: status " + std::to_string(o.status) + " " + answer.substr(0, 300);
    return "";
  }
  return answer;
}

// The player in headless Chromium: the time from the page's start to the
// first card drawn on the largest real stack, a click on a button that goes
// to the next card until that card is drawn, the frames a second of a
// dissolve, and the engine file's size.
void driver::playerrows() {
  if (!have("converters/stack2html") || !have("bench/makestack")) return;
  auto fail = [&](const std::string& why) {
    note("player: " + why);
    failed = true;
    rows.push_back({"the player in headless Chromium", "not measured: " + why, "", "", "-", ""});
  };
  const std::string drive = std::string(HC_SOURCE_DIR) + "/web/browser/";
  if (::access((drive + "node_modules/playwright-core/package.json").c_str(), R_OK) != 0)
    return fail("playwright-core not installed in web/browser (tools/install-deps)");
  long largest = -1;
  std::string stack = largeststack(stacks, largest);
  const std::string played = make({"player", "20"}, "player.stak");
  if (played.empty()) return;
  if (stack.empty()) stack = played, largest = benchrun::filesize(played);
  auto site = [&](const std::string& in, const std::string& out) {
    command c;
    c.argv = {path("converters/stack2html"), "--play", in, work + "/" + out};
    const outcome o = benchrun::run(c, work, work + "/stderr");
    return o.status == 2 ? std::string() : work + "/" + out + "/play.html";
  };
  const std::string big = site(stack, "bigsite"), small = site(played, "playsite");
  if (big.empty() || small.empty()) return fail("stack2html --play failed (a build without the engine?)");
  const int rounds = std::max(runs, 3);
  std::string steps = "[";
  for (int r = 0; r <= rounds; ++r) steps += std::string(r ? "," : "") + "{\"open\":0}";
  std::string error, answer = drivepage(big, steps + "]", error);
  if (answer.empty()) return fail(error);
  minijson::value a;
  if (!minijson::parse(answer, a, error)) return fail("drive.js: " + error);
  auto results = [&]() {
    const minijson::value* r = a.get("results");
    return r != nullptr ? r->items : std::vector<minijson::value>{};
  };
  auto number = [](const minijson::value& v, const char* name) {
    const minijson::value* n = v.get(name);
    return n != nullptr ? n->number : 0.0;
  };
  std::vector<double> first;
  for (const auto& r : results()) first.push_back(number(r, "firstdraw"));
  if (first.size() != std::size_t(rounds) + 1) return fail("drive.js: too few answers");
  first.erase(first.begin());  // the browser's own start
  steps = "[{\"open\":0}";
  for (int r = 0; r < rounds; ++r) steps += ",{\"time\":\"click\",\"at\":[70,312]}";
  steps += ",{\"click\":[190,312]},{\"eval\":\"hcPlayer.state.effect\"}]";
  answer = drivepage(small, steps, error);
  if (answer.empty()) return fail(error);
  if (!minijson::parse(answer, a, error)) return fail("drive.js: " + error);
  const std::vector<minijson::value> r = results();
  if (r.size() != std::size_t(rounds) + 3) return fail("drive.js: too few answers");
  std::vector<double> click;
  for (int k = 1; k <= rounds; ++k) click.push_back(r[std::size_t(k)].number);
  const minijson::value& effect = r[std::size_t(rounds) + 2];
  const double frames = number(effect, "frames"), ms = number(effect, "ms");
  const double fps = ms > 0 ? frames * 1000 / ms : 0;
  const double engine = double(benchrun::filesize(work + "/playsite/play/hcplay.js"));
  const double f = benchrun::median(first) / 1e3, c = benchrun::median(click) / 1e3;
  const std::string label = basename(stack) + " (" + std::to_string(largest) + " bytes)";
  rows.push_back({"player: page start to the first card drawn, " + label, showtime(f), "", "", "-",
                  std::string("under 1 s: ") + (f < 1 ? "met" : "MISSED")});
  rows.push_back({"player: a click on `go next` to the next card drawn", showtime(c), "", "", "-",
                  std::string("under 50 ms: ") + (c < 0.05 ? "met" : "MISSED")});
  rows.push_back({"player: `visual effect dissolve`, frames drawn a second", fixed(fps, 0) + " fps (" +
                  fixed(frames, 0) + " frames)", "", "", "-",
                  std::string("60 fps: ") + (fps >= 57 && frames >= 10 ? "met" : "MISSED")});
  rows.push_back({"player: the engine file hcplay.js", fixed(engine / mib, 2) + " MiB", "", "", "-",
                  std::string("under 2 MB: ") + (engine < 2e6 ? "met" : "MISSED")});
}

// Every real stack in one run of stack2png and of stack2html (-o OUT
// FOLDER, the stacks spread over the cores) against a loop of one-stack
// runs (each drawing its cards on every core): time and peak memory.
void driver::folderrows() {
  if (stacks.empty()) return;
  std::vector<std::string> all;
  for (const auto& n : benchrun::listdir(stacks))
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".stak") == 0) all.push_back(stacks + "/" + n);
  if (all.empty()) return;
  for (const char* name : {"stack2png", "stack2html", "stack2json", "stack2text", "stack2res"}) {
    const std::string rel = std::string("converters/") + name;
    if (!have(rel)) continue;
    // stack2json and stack2text write one file for all the stacks; stack2res
    // says 1 for each stack without a resource fork, in both runs alike.
    const bool onefile = std::string(name) == "stack2json" || std::string(name) == "stack2text";
    const int upto = std::string(name) == "stack2res" ? 1 : 0;
    std::vector<command> each;
    for (std::size_t k = 0; k < all.size(); ++k)
      each.push_back({{path(rel), all[k], "out" + std::to_string(k)}});
    std::vector<job> jobs = {
        sequence(std::string(name) + " folder", {{{path(rel), "-o", onefile ? "out.all" : "out", stacks}}}, upto),
        sequence(std::string(name) + " loop", each, upto)};
    const int rounds = std::max(runs / 2, 3);
    note(std::string(name) + " over " + std::to_string(all.size()) + " stacks: " +
         std::to_string(rounds) + " rounds");
    auto s = measure(jobs, rounds);
    const std::string n = std::to_string(all.size()) + " real stacks";
    versus("`" + std::string(name) + " -o OUT STACKS/` (" + n + ", one run)", s[0],
           std::string("a loop of `") + name + " STACK OUT`, one per stack", s[1]);
    if (s[0].ok() && s[1].ok())
      rows.push_back({"peak memory, `" + std::string(name) + " -o OUT STACKS/`", showkb(s[0].rss()),
                      "the loop's largest one-stack run", showkb(s[1].rss()),
                      showratio(s[0].rss() / s[1].rss()), ""});
  }
}

// Work per card that must not grow with the number of cards, for the
// shapes where it once did: each on stacks of 1,000, 10,000 and 100,000
// cards (resources, for stack2res), one timed run each after the warm-up,
// the time of a one-card stack taken off, divided by the count.
void driver::seriesrows() {
  if (!have("bench/makestack")) return;
  struct shape {
    const char* program;
    const char* kind;
    const char* what;
    const char* per;
  };
  const shape shapes[] = {
      {"converters/stack2html", "backgrounds", "`stack2html STACK site`, every card on a background of its own with a picture", "card"},
      {"converters/stack2html", "links", "`stack2html STACK site`, every card's button going to the next card by name", "card"},
      {"converters/stack2json", "lookups",
       "`stack2json --rsrc FORK STACK out.json`, styled text naming 20,000 STBL styles and FTBL fonts, buttons with 20,000 icons of the fork", "card"},
      {"converters/stack2res", "resources", "`stack2res --rsrc FORK STACK out`, a fork whose ICONs all have the same id", "resource"},
  };
  const std::vector<int> counts = quick ? std::vector<int>{100, 1000, 10000} : std::vector<int>{1000, 10000, 100000};
  auto shown = [](int n) { return n >= 1000 ? std::to_string(n / 1000) + "k" : std::to_string(n); };
  for (const shape& sh : shapes) {
    if (!have(sh.program)) continue;
    std::vector<job> jobs;
    std::vector<int> all = counts;
    all.push_back(1);
    for (int n : all) {
      const std::string file = std::string("series-") + sh.kind + "-" + std::to_string(n) + ".stak";
      if (make({"series", sh.kind, std::to_string(n)}, file).empty()) return;
      command c;
      c.argv = {path(sh.program)};
      if (benchrun::filesize(work + "/" + file + ".rsrc") >= 0) c.argv.insert(c.argv.end(), {"--rsrc", work + "/" + file + ".rsrc"});
      c.argv.push_back(work + "/" + file);
      c.argv.push_back(std::string(sh.program).find("json") != std::string::npos ? "out.json" : "out");
      jobs.push_back(program(std::string(sh.kind) + " " + std::to_string(n), c));
    }
    note(std::string("series ") + sh.kind + ": one round");
    auto s = measure(jobs, 1);
    std::string sizes, times;
    bool ok = true;
    std::vector<double> per;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      ok = ok && s[i].ok() && s.back().ok();
      if (!ok) break;
      per.push_back(std::max(s[i].time() - s.back().time(), 0.0) / counts[i]);
      sizes += (i > 0 ? " / " : "") + shown(counts[i]);
      times += (i > 0 ? " / " : "") + fixed(per.back() * 1e3, 3);
    }
    const std::string what = std::string(sh.what) + ", ms per " + sh.per + " at " +
                             (ok ? sizes : shown(counts[0]) + "..." + shown(counts.back()));
    if (!ok) {
      rows.push_back({what, "failed", "", "", "-", ""});
      continue;
    }
    const double grows = per[per.size() - 1] / std::max(per[per.size() - 2], 1e-9);
    rows.push_back({what, times, "the same at " + shown(counts[counts.size() - 2]), fixed(per[per.size() - 2] * 1e3, 3),
                    showratio(grows),
                    std::string("flat (growth to ") + shown(counts.back()) + " at most 1.25x): " +
                        (grows <= 1.25 ? "met" : "MISSED")});
  }
}

}  // namespace

namespace {

// Rows from the decoder's report: each delta mode and the mixed stream on
// 640x480 cards, the mixed stream on the other card sizes, and every bitmap
// of the real stacks; against the literal k-pass horizontal delta (where a
// horizontal delta is used) and a memcpy of the same bytes.
void driver::decodetable() {
  auto rate = [&](const std::string& name) {
    for (const auto& [n, r] : decoded)
      if (n == name) return r;
    return 0.0;
  };
  // For throughputs the ratio is still of times: floor rate / measured rate.
  auto add = [&](const std::string& corpus, const std::string& floorname, const std::string& floorlabel,
                 const std::string& bar) {
    const double d = rate("decode/" + corpus), f = rate(floorname);
    if (d <= 0 || f <= 0) return false;
    rows.push_back({"`woba_decode`, " + corpus, showrate(d), floorlabel, showrate(f), showratio(f / d), bar});
    return true;
  };
  auto mode = [&](const std::string& corpus, bool hone) {
    std::string bar;
    if (hone) {
      const double d = rate("decode/" + corpus), k = rate("kpass/" + corpus);
      bar = std::string("literal / decoder <= 1/50: ") + (d >= 50 * k ? "met" : "MISSED");
    }
    const bool literal = add(corpus, "kpass/" + corpus, "literal k-pass horizontal delta", bar);
    const std::string size = corpus.substr(0, corpus.find('/'));
    const bool mixed = corpus.size() > 6 && corpus.compare(corpus.size() - 6, 6, "/mixed") == 0;
    if (mixed || corpus == "realstacks") {
      const double d = rate("decode/" + corpus), m = rate("memcpy/" + corpus);
      // Every bitmap of the real stacks is what users decode: held to 8.
      const double most = corpus == "realstacks" ? 8 : 10;
      add(corpus, "memcpy/" + corpus, "memcpy of the same bytes",
          "decoder / memcpy <= " + fixed(most, 0) + ": " + (m <= most * d ? "met" : "MISSED"));
    } else if (!literal) {
      add(corpus, "memcpy/" + size + "/mixed", "memcpy of as many bytes (" + size + " mixed)", "");
    }
  };
  const std::size_t before = rows.size();
  mode("640x480/mixed", false);
  for (const char* m : {"delta88", "delta89", "delta8a", "delta8b", "delta8c", "delta8d", "delta8e", "delta8f"})
    mode(std::string("640x480/") + m, std::strcmp(m, "delta8c") == 0 || std::strcmp(m, "delta8d") == 0);
  mode("512x342/mixed", false);
  mode("576x720/mixed", false);
  mode("realstacks", false);
  if (rows.size() == before) {
    note("woba_bench: none of the benchmarks this table reads were in its report");
    failed = true;
    rows.push_back({"decode throughput (woba_bench)", "not in its report", "", "", "-", ""});
  }
}

// Markdown, so that it pastes into a note as it is.
void driver::print() const {
  std::printf("\nSuite benchmarks: %ld cores, medians of interleaved runs%s\n\n", cores(),
              quick ? " (quick: small inputs, few runs)" : "");
  std::printf("| measured | median | against | median | ratio | bar |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const auto& r : rows)
    std::printf("| %s | %s | %s | %s | %s | %s |\n", r.what.c_str(), r.median.c_str(), r.against.c_str(),
                r.floor.c_str(), r.ratio.c_str(), r.bar.c_str());
  std::printf("\nratio: time of the measured over time of what it is against (per byte for throughputs):\n"
              "1/N is N times faster. Peak memory: ru_maxrss from wait4, the worst run.\n");
  if (!missing.empty()) {
    std::printf("not built, rows left out:");
    for (const auto& m : missing) std::printf(" %s", m.c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
}

int usage() {
  std::fputs("Usage: benchdriver --build DIR [--stacks DIR] [--work DIR] [--runs N] [--quick] [--verbose]\n"
             "                   [--only split,pipe,scale,decode,convert,stack2png,stack2json,stack2html,player,folders,\n"
             "                    series]\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  driver d;
  std::string parent, only;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--build" && more) d.build = argv[++i];
    else if (a == "--stacks" && more) d.stacks = argv[++i];
    else if (a == "--work" && more) parent = argv[++i];
    else if (a == "--runs" && more) d.runs = std::atoi(argv[++i]);
    else if (a == "--quick") d.quick = true;
    else if (a == "--verbose") d.verbose = true;
    else if (a == "--only" && more) only = argv[++i];
    else return usage();
  }
  if (d.build.empty() || d.runs < 1 || d.runs > 1000) return usage();
  // Absolute, since every program runs in a working dir of its own.
  for (std::string* dir : {&d.build, &d.stacks}) {
    if (dir->empty()) continue;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(dir->c_str(), nullptr), &std::free);
    if (real) *dir = real.get();
    else if (dir == &d.build) {
      std::fprintf(stderr, "benchdriver: %s: %s\n", d.build.c_str(), std::strerror(errno));
      return 1;
    }
  }
  if (d.quick && d.runs == 7) d.runs = 3;
  if (parent.empty()) {
    const char* t = std::getenv("TMPDIR");
    parent = t != nullptr && *t != '\0' ? t : "/tmp";
  }
  std::string templ = parent + "/hcbench.XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) == nullptr) {
    std::fprintf(stderr, "benchdriver: %s: %s\n", templ.c_str(), std::strerror(errno));
    return 1;
  }
  d.work = buf.data();

  const double start = now();
  auto want = [&](const char* set) {
    return only.empty() || ("," + only + ",").find(std::string(",") + set + ",") != std::string::npos;
  };
  if (want("split")) d.splitrows();
  if (want("pipe")) d.piperows();
  if (want("scale")) d.scalerows();
  if (want("decode")) d.decoderows();
  if (want("convert")) d.converterrows();
  if (want("stack2png")) d.stack2pngrows();
  if (want("stack2json")) d.stack2jsonrows();
  if (want("stack2html")) d.stack2htmlrows();
  if (want("player")) d.playerrows();
  if (want("folders")) d.folderrows();
  if (want("series")) d.seriesrows();
  benchrun::removetree(d.work);
  note("all done in " + showtime(now() - start));
  d.print();
  return d.failed ? 1 : 0;
}
