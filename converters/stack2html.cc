// stack2html: a stack as a static website to read and search in a browser:
// an index page, a page per card with its fields as text over its pictures,
// buttons that go to a card as links, and every script to read.
#include <algorithm>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/cli.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/workers.h"
#include "converters/playout.h"
#include "converters/tool.h"
#include "converters/toolsite.h"
#include "converters/toolsitefiles.h"
#include "converters/toolstacks.h"
#include "render/site.h"
#include "resource/input.h"
#include "stack/stack.h"

namespace {

const char* const program = "stack2html";

std::string basename(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One stack's site into its folder; with the player when `engine` names
// the engine file.
void onestack(const base::commandline& cl, const convert::sitecollection& collection,
              const std::string& engine,
              const convert::stacktarget& t, convert::stackreport& r) {
  const std::string& stackpath = t.member->path;
  const std::string& dir = t.out;
  r.status = 1;  // until everything is written
  resource::forkchain& chain = convert::threadresources(cl.resources);

  // The resource fork, in the wrapper, beside the stack or named, gives the
  // buttons' icons.
  resource::openoptions withfork;
  withfork.rsrcpath = cl.rsrc;
  resource::opened in = resource::openstack(stackpath, withfork);
  if (!in.failure.ok()) {
    r.say(stackpath, in.failure.sentence);
    return;
  }
  // No file in the folder is ever written over the stack or its fork.
  resource::registerinputs(stackpath, withfork, in);
  convert::sitereporter said(stackpath, r);
  for (const auto& p : in.problems) {
    r.say(p.object, "warning: " + p.sentence);
    said.failed = true;
  }
  // Read once: the pictures are drawn from the bitmap blocks in in.data.
  // Only the UTF-8 is shown, never the stored bytes. Without the player
  // (which holds the stack whole) the cards' and backgrounds' blocks go
  // back to the system as they are read.
  hcstack::options opts;
  opts.keepraw = false;
  if (engine.empty()) opts.done = convert::givesback(in.data);
  const hcstack::stack st = hcstack::read(base::bytes(in.data), opts);
  chain.own(base::bytes(in.rsrc), in.rsrcfile);
  const render::iconset icons = chain.buttonicons();
  if (!st.isstack) {
    r.say(stackpath, st.problems.empty() ? "not a stack" : st.problems.front().sentence);
    return;
  }
  r.cards = st.cards.size();
  r.problems = st.problems.size() + in.problems.size();
  for (const hcstack::problem& p : st.problems) said.problem("", base::problemtext(p));

  // A folder the user named may be reached through a link; the one named
  // after the stack is not followed if a link stands there.
  if (const int e = base::makefolder(
          dir, t.named ? base::outputkind::named : base::outputkind::infolder);
      e != 0) {
    r.say(dir, base::errortext(e));
    return;
  }
  render::siteinfo info = render::sitefacts(basename(stackpath), st, icons);
  info.elsewhere = collection.linksfor(t.index);
  info.playable = !engine.empty();
  bool ok = convert::writestacksite(r, dir, st, info, {&icons, &chain, t.threads}, said);
  collection.keep(t, in, st, chain, r);
  if (!engine.empty()) ok &= convert::writeplayer(r, dir, stackpath, in, st, chain, engine);
  r.status = said.failed || !ok ? 1 : 0;
}

constexpr const char* usage =
    "Usage: stack2html [options] [-o OUT] STACK...\n"
    "       stack2html [options] STACK OUT\n"
    "Writes each HyperCard stack as a static website into STACK.site beside it, or\n"
    "into OUT: for one stack OUT itself, for several OUT/NAME.site (NAME the\n"
    "stack's path below the folder given). A site is index.html with the stack's\n"
    "facts, its cards and a search box, and a page per card (card-0001.html in\n"
    "stack order) with its fields as text over its pictures, buttons that go to a\n"
    "card as links, and its scripts. A STACK may be a folder, searched with its\n"
    "subfolders for stacks by their content. The second form, for one stack, holds\n"
    "when OUT is not there, or is neither a stack nor a folder holding stacks.\n"
    "  -o OUT       the folder to write into\n"
    "  --play       the stack playable in the browser too: play.html, opened from\n"
    "               every page, runs its scripts\n"
    "  -j N         threads to work with (one per core by default): the pictures of\n"
    "               one stack, or several stacks at once; the same files for any N\n"
    "  --rsrc FILE  the resource fork of a lone stack, for its buttons' icons (found\n"
    "               by itself in a wrapper or beside the stack otherwise)\n"
    "  --resources FILE  (repeatable) icons, bitmap fonts and sounds the stack's\n"
    "               fork lacks, looked for in each FILE in order (a Home stack, a\n"
    "               System file, a font suitcase, a folder of them)\n"
    "Exit status: 0 done; 1 a stack was damaged or a file not written;\n"
    "2 the command line cannot be run. See stack2html(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const base::programinfo info = {.name = program,
                                  .usage = "stack2html [options] [-o OUT] STACK...",
                                  .help = usage,
                                  .options = base::rsrcoption | base::threadsoption |
                                             base::outputoption | base::resourcesoption,
                                  .flags = {"--play"},
                                  .maxoperands = 0};
  return base::runmain(info, argc, argv, [](const base::commandline& cl) {
    convert::folderprogram p;
    p.name = program;
    p.suffix = ".site";
    const std::string engine = cl.has("--play") ? convert::playengine(program) : "";
    if (cl.has("--play") && engine.empty()) return 2;
    // Several stacks below one folder: the collection's site around theirs.
    convert::sitecollection collection;
    p.folderout = true;
    p.prepare = [&](const hcstack::collection& found, const std::vector<std::string>& below) {
      collection.prepare(found, below, cl.threads != 0 ? cl.threads : base::corecount());
    };
    p.work = [&](const convert::stacktarget& t, convert::stackreport& r) {
      onestack(cl, collection, engine, t, r);
    };
    p.commit = [&](const convert::stacktarget& t, convert::stackreport& r) {
      collection.commit(t, r);
    };
    p.finish = [&](const std::string& out) { return collection.finish(program, out); };
    bool damaged = false;
    if (auto status = convert::openthreadresources(program, cl.resources, damaged)) return *status;
    return std::max(convert::eachstack(p, cl), damaged ? 1 : 0);
  });
}
