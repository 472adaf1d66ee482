// stack2png: every card of a stack as the picture HyperCard painted for it,
// every bitmap block as a PNG, and an index page that shows them in order.
#include <unistd.h>

#include <algorithm>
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
#include "converters/toolstacks.h"
#include "render/bitmapfont.h"
#include "render/icons.h"
#include "render/stackpictures.h"
#include "resource/icons.h"
#include "resource/input.h"
#include "stack/stack.h"
#include "woba/woba.h"

namespace {

const char* const program = "stack2png";

// What drawing the pictures tells, into the stack's report: every
// diagnostic names the stack first, so a run over many stacks shows which
// one is damaged.
class console : public render::picturereport {
 public:
  console(std::string stack, convert::stackreport& r) : stack_(std::move(stack)), r_(r) {}

  void problem(const std::string& what, const std::string& reason) override {
    r_.say(stack_, what.empty() ? reason : base::showcontrol(what) + ": " + reason);
    failed_ = true;
  }
  // About a file read beside the stack (or the wrapper it came in), named
  // by itself.
  void aboutfile(const std::string& file, const std::string& reason) {
    r_.say(file, reason);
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
    r_.progress(what, done, total);
  }
  void done() override { r_.endprogress(); }
  bool failed() const { return failed_; }

 private:
  std::string stack_;
  convert::stackreport& r_;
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

// Whether a card or background shows a part (most show text).
bool showsparts(const hcstack::stack& s) {
  auto shows = [](const hcstack::layer& l) {
    return std::any_of(l.parts.begin(), l.parts.end(),
                       [](const hcstack::part& p) { return p.visible; });
  };
  return std::any_of(s.cards.begin(), s.cards.end(), shows) ||
         std::any_of(s.backgrounds.begin(), s.backgrounds.end(), shows);
}

// One stack's pictures into its folder.
void onestack(const base::commandline& cl, const convert::stacktarget& t,
              convert::stackreport& r) {
  const std::string& stackpath = t.member->path;
  const std::string& outdir = t.out;
  console out(stackpath, r);
  r.status = 1;  // until everything is written
  resource::forkchain& chain = convert::threadresources(cl.resources);

  // The stack is read once, whole: a wrapped stack (MacBinary, AppleSingle,
  // BinHex) gives its data fork, and the resource fork (in the wrapper,
  // beside it or named) the buttons' icons and the stack's own fonts.
  resource::openoptions withfork;
  withfork.rsrcpath = cl.rsrc;
  resource::opened in = resource::openstack(stackpath, withfork);
  for (const auto& p : in.problems) out.aboutfile(p.object, "warning: " + p.sentence);
  if (!in.failure.ok()) {
    r.say(stackpath, in.failure.sentence);
    return;
  }
  // No file in the folder is ever written over the stack or its fork.
  resource::registerinputs(stackpath, withfork, in);
  // The bitmap blocks are drawn where in.data holds them.
  const hcstack::stack content = hcstack::read(base::bytes(in.data));
  if (!content.isstack) {
    r.say(stackpath, content.problems.empty() ? "not a stack" : content.problems.front().sentence);
    return;
  }
  render::picturejob job;
  // --no-parts: the painted pictures alone, as the cards' art.
  job.parts = !cl.has("--no-parts");
  // With threads to draw parts, fontconfig's set-up is read while the
  // stack's fork is, rather than by the first thread to draw text while
  // the others wait for it.
  if (job.parts && t.threads > 1 && showsparts(content)) job.fontstart = render::earlyfontsetup();
  r.problems = content.problems.size() + in.problems.size();
  for (const hcstack::problem& p : content.problems) out.problem("", base::problemtext(p));
  render::iconset icons;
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
          outdir, t.named ? base::outputkind::named : base::outputkind::infolder);
      e != 0) {
    out.problem(outdir, base::errortext(e));
    return;
  }
  // A thread per core unless -j says otherwise; -j 1 does everything on
  // this thread.
  job.threads = t.threads;
  job.folder = outdir;
  job.title = basename(stackpath);  // a file name here, not MacRoman
  const render::picturecounts n = render::writepictures(job, out);
  out.endwrites();
  r.cards = n.cards;
  r.files = n.cardswritten + n.bitmapswritten;
  r.status = out.failed() ? 1 : 0;
  r.print(summary(n, outdir));
}

constexpr const char* usage =
    "Usage: stack2png [options] [-o OUT] STACK...\n"
    "       stack2png [options] STACK OUT\n"
    "Writes every card of each HyperCard stack as it looked and every bitmap block\n"
    "as PNG images, with an index page, into STACK.pictures beside the stack, or\n"
    "into OUT: for one stack OUT itself, for several OUT/NAME.pictures (NAME the\n"
    "stack's path below the folder given). A STACK may be a folder, searched with\n"
    "its subfolders for stacks by their content. The second form, for one stack,\n"
    "holds when OUT is not there, or is neither a stack nor a folder holding\n"
    "stacks; else OUT is a stack too (never written over).\n"
    "  -o OUT      the folder to write into\n"
    "  -j N        threads to work with (one per core by default): the cards of\n"
    "              one stack, or several stacks at once; the same files for any N\n"
    "  --no-parts  draw the painted pictures only, without buttons and fields\n"
    "  --rsrc FILE the stack's resource fork, for its buttons' icons (found by\n"
    "              itself in a wrapper or beside the stack otherwise)\n"
    "  --resources FILE  (repeatable) icons and bitmap fonts the stack's fork\n"
    "              lacks, looked for in each FILE in order (a Home stack, a\n"
    "              System file, a font suitcase, a folder of them)\n"
    "Exit status: 0 done; 1 a stack was damaged or a file not written;\n"
    "2 the command line cannot be run. See stack2png(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const base::programinfo info = {
      .name = program,
      .usage = "stack2png [options] [-o OUT] STACK...",
      .help = usage,
      .options = base::rsrcoption | base::threadsoption | base::outputoption |
                 base::resourcesoption,
      .flags = {"--no-parts"},
      .maxoperands = 0};
  return base::runmain(info, argc, argv, [](const base::commandline& cl) {
    convert::folderprogram p;
    p.name = program;
    p.suffix = ".pictures";
    p.work = [&cl](const convert::stacktarget& t, convert::stackreport& r) { onestack(cl, t, r); };
    bool damaged = false;
    if (auto status = convert::openthreadresources(program, cl.resources, damaged)) return *status;
    return std::max(convert::eachstack(p, cl), damaged ? 1 : 0);
  });
}
