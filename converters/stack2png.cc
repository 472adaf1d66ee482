// stack2png: every card of a stack as the picture HyperCard painted for it,
// every bitmap block as a PNG, and an index page that shows them in order.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/cli.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/inputs.h"
#include "base/io.h"
#include "base/workers.h"
#include "converters/tool.h"
#include "render/bitmapfont.h"
#include "render/icons.h"
#include "render/stackpictures.h"
#include "resource/icons.h"
#include "resource/input.h"
#include "stack/stack.h"
#include "woba/woba.h"

namespace {

const char* const program = "stack2png";

// Diagnostics on standard error, and the progress line when that is a
// terminal; a diagnostic first wipes the progress line so the two never mix.
// Every diagnostic names the stack first, so a loop over many stacks shows
// which one is damaged.
class console : public render::picturereport {
 public:
  explicit console(std::string stack) : stack_(std::move(stack)), tty_(::isatty(2) == 1) {}

  void problem(const std::string& what, const std::string& reason) override {
    wipe();
    convert::report(program, stack_,
                    what.empty() ? reason : base::showcontrol(what) + ": " + reason);
    failed_ = true;
  }
  // About a file read beside the stack (or the wrapper it came in), named
  // by itself.
  void aboutfile(const std::string& file, const std::string& reason) {
    wipe();
    convert::report(program, file, reason);
    failed_ = true;
  }
  // A file that could not be written. The first is reported in full; later
  // ones are counted for one line at the end (a full disk or a read-only
  // folder would otherwise give one line for each of hundreds of files),
  // except something planted in the way or one of the inputs, which is
  // named every time, as blocksplit does.
  void writefailed(const std::string& path, int error, const std::string& reason) override {
    const bool named = error == base::notregular || error == base::samefile;
    if (firstwrite_ || named) {
      problem(path, "cannot write: " + reason);
      if (!named) firstwrite_ = false;
    } else {
      ++morewrites_;
      failed_ = true;
    }
  }
  void endwrites() {
    if (morewrites_ == 0) return;
    problem("", std::to_string(morewrites_) + " more file" + (morewrites_ == 1 ? "" : "s") +
                    " could not be written");
    morewrites_ = 0;
  }
  void progress(const char* what, std::size_t done, std::size_t total) override {
    if (!tty_) return;
    std::fprintf(stderr, "\r%s %zu/%zu\033[K", what, done, total);
    std::fflush(stderr);
    shown_ = true;
  }
  void done() override { wipe(); }
  void wipe() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
  }
  bool failed() const { return failed_; }

 private:
  std::string stack_;
  bool tty_;
  bool shown_ = false;
  bool failed_ = false;
  bool firstwrite_ = true;
  std::size_t morewrites_ = 0;
};

std::string basename(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "4 cards and 3 bitmaps written to DIR", or "4 of 5 cards ...".
std::string summary(const render::picturecounts& n, const std::string& outdir) {
  auto counted = [](std::size_t done, std::size_t all, const char* what) {
    std::string s = std::to_string(done);
    if (done != all) s += " of " + std::to_string(all);
    return s + " " + what + (all == 1 ? "" : "s");
  };
  return counted(n.cardswritten, n.cards, "card") + " and " +
         counted(n.bitmapswritten, n.bitmaps, "bitmap") + " written to " + outdir + "\n";
}

int run(const base::commandline& cl) {
  const std::string stackpath = cl.operands[0];
  const bool namedout = cl.operands.size() > 1;
  const std::string outdir = namedout ? cl.operands[1] : stackpath + ".pictures";
  console out(stackpath);
  resource::forkchain chain;
  bool extradamage = false;
  if (auto status = convert::openresources(program, cl.resources, chain, extradamage))
    return *status;

  // The stack is read once, whole: a wrapped stack (MacBinary, AppleSingle,
  // BinHex) gives its data fork, and the resource fork (in the wrapper,
  // beside it or named) the buttons' icons and the stack's own fonts.
  resource::openoptions withfork;
  withfork.rsrcpath = cl.rsrc;
  resource::opened in = resource::openstack(stackpath, withfork);
  for (const auto& p : in.problems) out.aboutfile(p.object, "warning: " + p.sentence);
  if (!in.failure.ok()) {
    convert::report(program, stackpath, in.failure.sentence);
    return 1;
  }
  // No file in the folder is ever written over the stack or its fork.
  resource::registerinputs(stackpath, withfork, in);
  base::inputs::add(cl.rsrc);
  if (auto status = base::refuseinputs(program)) return *status;
  // The bitmap blocks are drawn where in.data holds them.
  const hcstack::stack content = hcstack::read(base::bytes(in.data));
  if (!content.isstack) {
    convert::report(program, stackpath,
                    content.problems.empty() ? "not a stack" : content.problems.front().sentence);
    return 1;
  }
  for (const hcstack::problem& p : content.problems) out.problem("", base::problemtext(p));
  render::picturejob job;
  render::iconset icons;
  // --no-parts: the painted pictures alone, as the cards' art.
  job.parts = !cl.has("--no-parts");
  if (job.parts) {
    chain.own(base::bytes(in.rsrc), in.rsrcfile);
    icons = chain.buttonicons();
    job.ownfonts = render::bitmapfaces::fromforks(chain.forks());
  }
  job.content = &content;
  job.icons = &icons;

  // A folder the user named may be reached through a link; the one named
  // after the stack is not followed if a link stands there.
  if (const int e = base::makefolder(
          outdir, namedout ? base::outputkind::named : base::outputkind::infolder);
      e != 0) {
    out.problem(outdir, base::errortext(e));
    return 1;
  }
  // A thread per core unless -j says otherwise; -j 1 does everything on
  // this thread.
  job.threads = cl.threads != 0 ? cl.threads : base::corecount();
  job.folder = outdir;
  job.title = basename(stackpath);  // a file name here, not MacRoman
  const std::string said = summary(render::writepictures(job, out), outdir);
  out.endwrites();
  if (const int e = base::writeall(STDOUT_FILENO, said.data(), said.size()); e != 0) {
    convert::report(program, "standard output", std::strerror(e));
    return 1;
  }
  return out.failed() || extradamage ? 1 : 0;
}

constexpr const char* usage =
    "Usage: stack2png [-j threads] [--no-parts] [--rsrc FILE] [--resources FILE]...\n"
    "                 stackname [outdir]\n"
    "Writes every card of a HyperCard stack as it looked and every bitmap block as\n"
    "PNG images, with an index page, into outdir (stackname.pictures by default).\n"
    "  -j threads  the number of threads to work with (one per core by default)\n"
    "  --no-parts  draw the painted pictures only, without buttons and fields\n"
    "  --rsrc FILE the stack's resource fork, for its buttons' icons (found by\n"
    "              itself in a wrapper or beside the stack otherwise)\n"
    "Exit status: 0 done; 1 the stack was damaged or a file not written;\n"
    "2 the command line cannot be run. See stack2png(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const base::programinfo info = {
      .name = program,
      .usage = "stack2png [-j threads] [--no-parts] [--rsrc FILE] [--resources FILE]... "
               "stackname [outdir]",
      .help = usage,
      .options = base::rsrcoption | base::threadsoption | base::resourcesoption,
      .flags = {"--no-parts"}};
  return base::runmain(info, argc, argv, run);
}
