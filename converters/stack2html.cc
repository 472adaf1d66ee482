// stack2html: a stack as a static website to read and search in a browser:
// an index page, a page per card with its fields as text over its pictures,
// buttons that go to a card as links, and every script to read.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/cli.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/io.h"
#include "base/workers.h"
#include "converters/tool.h"
#include "render/bitmapfont.h"
#include "render/fonts.h"
#include "render/icons.h"
#include "render/site.h"
#include "render/sitepictures.h"
#include "resource/fork.h"
#include "resource/icons.h"
#include "resource/input.h"
#include "base/text.h"
#ifdef HC_WITH_SOUND
#include "resource/sound.h"
#endif
#include "stack/stack.h"
#include "woba/woba.h"

namespace {

const char* const program = "stack2html";

std::string basename(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes one file of the site by the folder rule: nothing is written
// through a link, and a FIFO or device at the name is left alone.
bool put(const std::string& dir, const std::string& name,
         std::initializer_list<std::string_view> pieces) {
  if (const int e = base::writeinfolder(dir, name, pieces); e != 0) {
    convert::report(program, dir + "/" + name, "cannot write: " + base::errortext(e));
    return false;
  }
  return true;
}
bool put(const std::string& dir, const std::string& name, std::string_view bytes) {
  return put(dir, name, {bytes});
}

// The sounds that buttons play with a plain `play "name"`, from the 'snd '
// resources of the stack's fork and then of the --resources forks, written
// into the site as WAV files (name in lower case -> file). A sound no fork
// holds (HyperCard had its own) or that cannot be decoded leaves its button
// as it was.
std::map<std::string, std::string> writesounds(const std::string& dir, const hcstack::stack& st,
                                               const resource::forkchain& chain, bool& ok) {
  std::map<std::string, std::string> out;
  std::set<std::string> wanted;
  auto look = [&](const hcstack::layer& l) {
    for (const hcstack::part& p : l.parts) {
      if (p.type != hcstack::parttype::button || !p.visible) continue;
      std::string name = render::plainplay(p.script);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (!name.empty()) wanted.insert(name);
    }
  };
  for (const hcstack::card& c : st.cards) look(c);
  for (const hcstack::background& b : st.backgrounds) look(b);
#ifdef HC_WITH_SOUND
  std::set<std::string> written;
  for (const std::string& name : wanted) {
    std::string forkfile;
    const resource::entry* found =
      chain.findnamed("snd ", name, &forkfile);
    if (found == nullptr) continue;
    const resource::entry& e = *found;
    resource::sound snd;
    std::string wav, reason;
    if (!resource::readsound(e.data, snd, reason) || !resource::wavfile(snd, wav, reason)) {
      convert::report(program, forkfile,
                      "sound \"" + base::showcontrol(name) + "\" not played in the pages: " + reason);
      continue;
    }
    // Two forks may each hold a sound of one id.
    std::string file = "sound-" + resource::filestem(e.type, e.id) + ".wav";
    for (int n = 2; written.count(file) != 0; ++n)
      file = "sound-" + resource::filestem(e.type, e.id) + "-" + std::to_string(n) + ".wav";
    written.insert(file);
    if (put(dir, file, wav)) {
      out.emplace(name, file);
    } else {
      ok = false;
    }
  }
#else
  (void)dir;
  (void)chain;
  (void)ok;
#endif
  return out;
}

// What drawing the pictures tells, after the stack's name.
class reporter : public render::picturereport {
 public:
  explicit reporter(std::string stack) : stack_(std::move(stack)) {}
  void problem(const std::string& what, const std::string& reason) override {
    convert::report(program, stack_, what.empty() ? reason : base::showcontrol(what) + ": " + reason);
    failed = true;
  }
  void writefailed(const std::string& path, int, const std::string& reason) override {
    convert::report(program, path, "cannot write: " + reason);
    failed = true;
  }
  void progress(const char*, std::size_t, std::size_t) override {}
  void done() override {}
  bool failed = false;

 private:
  std::string stack_;
};

// The index's facts that come from the stack and its fork.
render::siteinfo facts(const std::string& stackpath, const hcstack::stack& st,
                       const render::iconset& icons) {
  render::siteinfo info;
  info.title = basename(stackpath);
  info.contentproblems = st.problems.size();
  for (const auto& icon : icons) info.icons.insert(icon.first);
  for (const hcstack::font& f : st.fonts) {
    bool known = false;
    const render::facechoice& face = render::findface(f.name, &known);
    if (!known) {
      info.fontnotes.push_back("Font \"" + f.name + "\" is not in the name table: drawn in " +
                               face.family + ".");
    }
  }
  return info;
}

// The pages, their scripts and style, and the search index; false when one
// could not be written.
bool writepages(const std::string& dir, const hcstack::stack& st, const render::siteinfo& info) {
  bool ok = put(dir, "site.css", render::sitecss);
  ok &= put(dir, "page.js", render::pagejs);
  ok &= put(dir, "find.js", render::findjs);
  {
    // The index once, written as search.json and inside search.js.
    const std::string index = render::searchjson(st);
    ok &= put(dir, "search.json", index);
    ok &= put(dir, "search.js", {render::searchprefix, index, render::searchsuffix});
  }
  std::size_t pages = 0;
  for (std::size_t i = 0; i < st.cards.size(); ++i) {
    if (put(dir, render::pagename(i, st.cards.size()), render::cardpage(st, info, i))) {
      ++pages;
    } else {
      ok = false;
    }
  }
  ok &= put(dir, "index.html", render::indexpage(st, info));
  const render::linkcount lc = render::countlinks(st);
  std::printf("%zu card page%s written to %s; %zu button%s link to cards, %zu do not\n", pages,
              pages == 1 ? "" : "s", dir.c_str(), lc.links, lc.links == 1 ? "" : "s", lc.others);
  std::fflush(stdout);
  return ok;
}

int run(const base::commandline& cl) {
  const std::vector<std::string>& args = cl.operands;
  const std::string stackpath = args[0];
  const std::string dir = args.size() > 1 ? args[1] : stackpath + ".site";
  resource::forkchain chain;
  bool extradamage = false;
  if (auto status = convert::openresources(program, cl.resources, chain, extradamage))
    return *status;

  // The resource fork, in the wrapper, beside the stack or named, gives the
  // buttons' icons.
  resource::openoptions withfork;
  withfork.rsrcpath = cl.rsrc;
  resource::opened in = resource::openstack(stackpath, withfork);
  if (!in.failure.ok()) {
    convert::report(program, stackpath, in.failure.sentence);
    return 1;
  }
  // No file in the folder is ever written over the stack or its fork.
  resource::registerinputs(stackpath, withfork, in);
  if (auto status = base::refuseinputs(program)) return *status;
  reporter said(stackpath);
  for (const auto& p : in.problems) {
    convert::report(program, p.object, "warning: " + p.sentence);
    said.failed = true;
  }
  // Read once: the pictures are drawn from the bitmap blocks in in.data.
  const hcstack::stack st = hcstack::read(base::bytes(in.data));
  chain.own(base::bytes(in.rsrc), in.rsrcfile);
  const render::iconset icons = chain.buttonicons();
  if (!st.isstack) {
    convert::report(program, stackpath,
                    st.problems.empty() ? "not a stack" : st.problems.front().sentence);
    return 1;
  }
  for (const hcstack::problem& p : st.problems) said.problem("", base::problemtext(p));

  // A folder the user named may be reached through a link; the one named
  // after the stack is not followed if a link stands there.
  if (const int e = base::makefolder(
          dir, args.size() > 1 ? base::outputkind::named : base::outputkind::infolder);
      e != 0) {
    convert::report(program, dir, base::errortext(e));
    return 1;
  }
  render::siteinfo info = facts(stackpath, st, icons);
  {
    render::sitepicturejob job;
    job.content = &st;
    job.icons = &icons;
    // The stack's own bitmap fonts first, for the sizes they carry.
    job.ownfonts = render::bitmapfaces::fromforks(chain.forks());
    job.threads = cl.threads != 0 ? cl.threads : base::corecount();
    job.folder = dir;
    const render::sitepictures written = render::writesitepictures(job, said);
    info.picture = written.layers;
    info.drawn = written.drawn;
    for (const std::string& note : written.notes) {
      if (std::find(info.fontnotes.begin(), info.fontnotes.end(), note) == info.fontnotes.end()) {
        info.fontnotes.push_back(note);
      }
    }
  }
  bool ok = true;
  info.sounds = writesounds(dir, st, chain, ok);
  ok &= writepages(dir, st, info);
  return said.failed || extradamage || !ok ? 1 : 0;
}

constexpr const char* usage =
    "Usage: stack2html [-j threads] [--rsrc FILE] [--resources FILE]...\n"
    "                  stackname [outdir]\n"
    "Writes a HyperCard stack as a static website into outdir (stackname.site by\n"
    "default): index.html with the stack's facts, its cards and a search box, and a\n"
    "page per card (card-0001.html in stack order) with its fields as text over its\n"
    "pictures, buttons that go to a card as links, and its scripts. Button icons\n"
    "come from the resource fork: in a wrapper, beside the stack (._NAME,\n"
    "NAME.rsrc, ...) or named with --rsrc FILE; icons, bitmap fonts and sounds the\n"
    "stack's fork lacks are looked for in each --resources FILE (a Home stack, a\n"
    "System file, a font suitcase, a folder of them), in order. -j threads: the\n"
    "number of threads that draw the pictures (one per core by default).\n"
    "Exit status: 0 done; 1 the stack was damaged or a file not written;\n"
    "2 the command line cannot be run. See stack2html(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const base::programinfo info = {.name = program,
                                  .usage = "stack2html [-j threads] [--rsrc FILE] "
                                           "[--resources FILE]... stackname [outdir]",
                                  .help = usage,
                                  .options = base::rsrcoption | base::threadsoption |
                                             base::resourcesoption};
  return base::runmain(info, argc, argv, run);
}
