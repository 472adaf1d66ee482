#include "converters/toolstacks.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>

#include "base/diag.h"
#include "base/files.h"
#include "base/inputs.h"
#include "base/io.h"
#include "base/workers.h"
#include "converters/tool.h"
#include "base/text.h"
#include "resource/fork.h"
#include "resource/input.h"

namespace convert {

std::string splitoutput(const base::commandline& cl, std::vector<std::string>& args) {
  if (!cl.output.empty()) return cl.output;
  if (args.size() != 2) return "";
  const std::string second = args[1];
  struct stat st;
  const bool there = ::stat(second.c_str(), &st) == 0;
  if (second == "-" || !there ||
      (!S_ISDIR(st.st_mode) && resource::lookat(second) != resource::filelook::stack) ||
      (S_ISDIR(st.st_mode) && !hcstack::holdsstacks(second))) {
    args.pop_back();
    return second;
  }
  return "";
}

stackconsole::stackconsole(const char* program) : program_(program), tty_(::isatty(2) == 1) {}

void stackconsole::say(const std::string& what, const std::string& reason) {
  wipe();
  report(program_, what, reason);
}

void stackconsole::progress(std::size_t done, std::size_t total, const std::string& stack,
                            std::size_t problems) {
  if (!tty_) return;
  std::string line = "\r" + std::to_string(done) + "/" + std::to_string(total) + " stacks, " +
                     counted(problems, "problem", "problems") + ": " + base::showcontrol(stack) +
                     "\033[K";
  base::writeall(STDERR_FILENO, line.data(), line.size());
  shown_ = true;
}

void stackconsole::summary(const std::string& line) {
  wipe();
  if (!tty_) return;
  const std::string l = std::string(program_) + ": " + line + "\n";
  base::writeall(STDERR_FILENO, l.data(), l.size());
}

void stackconsole::wipe() {
  if (!shown_) return;
  base::writeall(STDERR_FILENO, "\r\033[K", 4);
  shown_ = false;
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

namespace {

struct threadchain {
  resource::forkchain chain;
  bool opened = false;
};
thread_local threadchain resources;

}  // namespace

resource::forkchain& threadresources(const std::vector<std::string>& files) {
  if (!resources.opened) {
    for (const std::string& f : files) resources.chain.add(f);
    resources.opened = true;
  }
  return resources.chain;
}

std::optional<int> openthreadresources(const char* program, const std::vector<std::string>& files,
                                       bool& damaged) {
  resources.opened = true;
  return openresources(program, files, resources.chain, damaged);
}

void stackreport::say(const std::string& what, const std::string& reason) {
  if (live != nullptr) {
    endprogress();
    live->say(what, reason);
  } else {
    said.emplace_back(what, reason);
  }
}

void stackreport::print(std::string line) {
  if (live == nullptr) return;
  endprogress();
  std::fflush(stdout);
  if (const int e = base::writeall(STDOUT_FILENO, line.data(), line.size()); e != 0) {
    live->say("standard output", base::errortext(e));
    status = 1;
  }
}

void stackreport::progress(const char* what, std::size_t done, std::size_t total) {
  if (live == nullptr || !live->terminal()) return;
  std::fprintf(stderr, "\r%s %zu/%zu\033[K", what, done, total);
  std::fflush(stderr);
  progressshown = true;
}

void stackreport::endprogress() {
  if (!progressshown) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progressshown = false;
}

namespace {

std::string lastpart(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const std::size_t slash = p.find_last_of('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

std::vector<std::string> outputfolders(const hcstack::collection& found, const std::string& out,
                                       const char* suffix) {
  std::vector<std::string> dirs;
  if (found.stacks.size() == 1 && found.folders == 0 && !out.empty()) return {out};
  std::set<std::string> used;
  for (const hcstack::member& m : found.stacks) {
    if (out.empty()) {
      dirs.push_back(m.path + suffix);
      continue;
    }
    const std::string stem = m.below.empty() ? lastpart(m.path) : m.below;
    std::string name = stem + suffix;
    for (int n = 2; !used.insert(name).second; ++n) name = stem + "-" + std::to_string(n) + suffix;
    dirs.push_back(out + "/" + name);
  }
  return dirs;
}

hcstack::summaryfacts stackfacts(const resource::opened& in, const hcstack::stack& s,
                                 const std::string& name) {
  hcstack::summaryfacts facts;
  facts.name = name;
  facts.wrapper = resource::wrappername(in.dataform);
  facts.resourcefork = in.hasrsrc ? in.rsrcfile : "";
  facts.otherproblems = in.problems.size();
  const resource::forkmap map = resource::readfork(base::bytes(in.rsrc));
  const std::vector<std::int16_t> icons = usedicons(s);
  const resource::dependencies d = resource::summarise(map, icons);
  auto named = [](const resource::entry* e) {
    return base::macromantoutf8(e->type) + " " +
           base::macromantoutf8(e->hasname ? e->name : std::to_string(e->id));
  };
  for (const resource::entry* e : d.xcmds) facts.externals.push_back(named(e));
  for (const resource::entry* e : d.fonts) facts.forkfonts.push_back(named(e));
  facts.missingicons.assign(d.missingicons.begin(), d.missingicons.end());
  return facts;
}

namespace {

struct job {
  stacktarget target;
  stackreport report;
};

// OUT from the command line, or for a program that writes a lone folder's
// stacks into one folder, the folder's name + suffix.
std::string outputof(const folderprogram& p, const base::commandline& cl,
                     std::vector<std::string>& args) {
  std::string out = splitoutput(cl, args);
  struct stat st;
  if (p.folderout && out.empty() && args.size() == 1 && ::stat(args[0].c_str(), &st) == 0 &&
      S_ISDIR(st.st_mode)) {
    std::string folder = args[0];
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    out = folder + p.suffix;
  }
  return out;
}

}  // namespace

int eachstack(const folderprogram& p, const base::commandline& cl) {
  std::vector<std::string> args = cl.operands;
  const std::string out = outputof(p, cl, args);
  const hcstack::collection found = hcstack::collect(args);
  const std::vector<std::string> dirs = outputfolders(found, out, p.suffix);
  const bool lone = found.stacks.size() == 1 && found.folders == 0;
  if (!cl.rsrc.empty() && found.stacks.size() != 1) {
    report(p.name, "--rsrc", "names the fork of one stack; " +
                                 counted(found.stacks.size(), "stack was", "stacks were") +
                                 " given");
    return 2;
  }
  stackconsole con(p.name);
  for (const hcstack::skippedfile& f : found.skipped) con.say(f.path, f.reason);
  // Every stack's files are inputs before anything is written, so that no
  // folder of one stack is written over another stack.
  for (const hcstack::member& m : found.stacks) {
    resource::openoptions lookup;
    lookup.rsrcpath = cl.rsrc;
    resource::registerinputs(m.path, lookup, resource::opened{});
  }
  if (!cl.rsrc.empty()) base::inputs::add(cl.rsrc);
  if (auto status = base::refuseinputs(p.name)) return *status;
  if (!out.empty() && !lone) {
    if (auto status = refuseoutput(p.name, out)) return *status;
  }
  int worst = 0;
  if (found.stacks.empty()) {
    con.say(args.size() == 1 ? args.front() : std::string(), "no stack found");
    return 1;
  }
  const unsigned threads = cl.threads != 0 ? cl.threads : base::corecount();
  std::vector<job> jobs(found.stacks.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    jobs[k].target = {&found.stacks[k], k, dirs[k], lone && !out.empty(), lone ? threads : 1};
    if (lone) jobs[k].report.live = &con;
  }
  if (!out.empty() && !lone) {
    if (const int e = base::makefolder(out, base::outputkind::named); e != 0) {
      con.say(out, base::errortext(e));
      return 1;
    }
  }
  const bool below = !out.empty() && !lone;
  if (below && p.prepare) {
    std::vector<std::string> under;
    for (const std::string& d : dirs) under.push_back(d.substr(out.size() + 1));
    p.prepare(found, under);
  }
  std::size_t done = 0, cards = 0, problems = 0, files = 0;
  struct nostate {};
  base::runjobs(
      jobs, lone ? 1 : threads, [] { return std::make_unique<nostate>(); },
      [&](job& j, nostate&) { p.work(j.target, j.report); },
      [&](job& j) {
        j.report.endprogress();
        for (const auto& [what, reason] : j.report.said) con.say(what, reason);
        if (p.commit) p.commit(j.target, j.report);
        worst = std::max(worst, j.report.status);
        cards += j.report.cards;
        problems += j.report.problems;
        files += j.report.files;
        ++done;
        if (!lone) con.progress(done, jobs.size(), j.target.member->path, problems);
      });
  con.wipe();
  if (below && p.finish) worst = std::max(worst, p.finish(out));
  if (!lone) {
    con.summary(counted(done, "stack", "stacks") + ", " + counted(cards, "card", "cards") + ", " +
                counted(problems, "problem", "problems") + ", " +
                counted(files, "file", "files") + " written");
  }
  return worst;
}

std::function<void(std::size_t, std::size_t)> givesback(std::string& data) {
  const long page = ::sysconf(_SC_PAGESIZE);
  char* const base = data.data();
  return [page, base](std::size_t offset, std::size_t length) {
    if (page <= 0) return;
    const auto p = static_cast<std::uintptr_t>(page);
    const auto from = (reinterpret_cast<std::uintptr_t>(base + offset) + p - 1) / p * p;
    const auto to = reinterpret_cast<std::uintptr_t>(base + offset + length) / p * p;
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  };
}

std::vector<std::int16_t> usedicons(const hcstack::stack& s) {
  std::vector<std::int16_t> icons;
  auto usedby = [&](const hcstack::layer& l) {
    for (const hcstack::part& p : l.parts)
      if (p.type == hcstack::parttype::button && p.style != int(hcstack::partstyle::popup) &&
          p.icon >= -32768 && p.icon <= 32767)
        icons.push_back(static_cast<std::int16_t>(p.icon));
  };
  for (const auto& b : s.backgrounds) usedby(b);
  for (const auto& c : s.cards) usedby(c);
  return icons;
}

}  // namespace convert
