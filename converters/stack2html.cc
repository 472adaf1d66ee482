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
#include "converters/playout.h"
#include "converters/tool.h"
#include "converters/toolsite.h"
#include "converters/toolstacks.h"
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
bool put(convert::stackreport& r, const std::string& dir, const std::string& name,
         std::initializer_list<std::string_view> pieces) {
  if (const int e = base::writeinfolder(dir, name, pieces); e != 0) {
    r.say(dir + "/" + name, "cannot write: " + base::errortext(e));
    return false;
  }
  ++r.files;
  return true;
}
bool put(convert::stackreport& r, const std::string& dir, const std::string& name,
         std::string_view bytes) {
  return put(r, dir, name, {bytes});
}

// The sounds that buttons play with a plain `play "name"`, from the 'snd '
// resources of the stack's fork and then of the --resources forks, written
// into the site as WAV files (name in lower case -> file). A sound no fork
// holds (HyperCard had its own) or that cannot be decoded leaves its button
// as it was.
std::map<std::string, std::string> writesounds(convert::stackreport& r, const std::string& dir,
                                               const hcstack::stack& st,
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
      r.say(forkfile, "sound \"" + base::showcontrol(name) + "\" not played in the pages: " + reason);
      continue;
    }
    // Two forks may each hold a sound of one id.
    std::string file = "sound-" + resource::filestem(e.type, e.id) + ".wav";
    for (int n = 2; written.count(file) != 0; ++n)
      file = "sound-" + resource::filestem(e.type, e.id) + "-" + std::to_string(n) + ".wav";
    written.insert(file);
    if (put(r, dir, file, wav)) {
      out.emplace(name, file);
    } else {
      ok = false;
    }
  }
#else
  (void)r;
  (void)dir;
  (void)chain;
  (void)ok;
#endif
  return out;
}

// What drawing the pictures tells, after the stack's name.
class reporter : public render::picturereport {
 public:
  reporter(std::string stack, convert::stackreport& r) : stack_(std::move(stack)), r_(r) {}
  void problem(const std::string& what, const std::string& reason) override {
    r_.say(stack_, what.empty() ? reason : base::showcontrol(what) + ": " + reason);
    failed = true;
  }
  void writefailed(const std::string& path, int, const std::string& reason) override {
    r_.say(path, "cannot write: " + reason);
    failed = true;
  }
  void progress(const char*, std::size_t, std::size_t) override {}
  void done() override {}
  bool failed = false;

 private:
  std::string stack_;
  convert::stackreport& r_;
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

// What a site holds beside its card pages: their scripts and style, the
// search index; false when one could not be written.
bool writeshared(convert::stackreport& r, const std::string& dir, const hcstack::stack& st) {
  bool ok = put(r, dir, "site.css", render::sitecss);
  ok &= put(r, dir, "page.js", render::pagejs);
  ok &= put(r, dir, "find.js", render::findjs);
  // The index made once, written as search.json and inside search.js as it
  // is made.
  convert::piecefiles index(r, dir, {"search.json", "search.js"});
  index.add(1, render::searchprefix);
  render::searchjson(st, [&](std::string_view piece) {
    index.add(0, piece);
    index.add(1, piece);
  });
  index.add(1, render::searchsuffix);
  ok &= index.commit();
  return ok;
}

// Diagnostics said in the order a site's files were once written in, which
// is not the order they are written in now: kept, and told after.
void tell(convert::stackreport& r, convert::stackreport& kept) {
  for (const auto& [what, reason] : kept.said) r.say(what, reason);
  r.files += kept.files;
  kept.said.clear();
  kept.files = 0;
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
  reporter said(stackpath, r);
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
  render::siteinfo info = facts(stackpath, st, icons);
  info.elsewhere = collection.linksfor(t.index);
  info.playable = !engine.empty();
  // The sounds are written first, as the pages play them, and each card's
  // page as soon as its pictures are: the text as drawn, several times the
  // size of the text, is then held for a few cards at a time. What the
  // files say is told in the order of pictures, sounds, shared files, pages.
  bool ok = true;
  convert::stackreport sounds, pages;
  info.sounds = writesounds(sounds, dir, st, chain, ok);
  std::size_t written = 0;
  {
    render::sitepicturejob job;
    job.content = &st;
    job.icons = &icons;
    // The stack's own bitmap fonts first, for the sizes they carry.
    job.ownfonts = render::bitmapfaces::fromforks(chain.forks());
    job.threads = t.threads;
    job.folder = dir;
    job.drawn = [&](std::size_t i, const render::carddrawing& drawing) {
      convert::piecefiles page(pages, dir, {render::pagename(i, st.cards.size())});
      render::cardpage(st, info, i, drawing, [&](std::string_view piece) { page.add(0, piece); });
      if (page.commit()) {
        ++written;
      } else {
        ok = false;
      }
    };
    render::sitepictures drawn = render::writesitepictures(job, said);
    info.picture = std::move(drawn.layers);
    info.drawn = std::move(drawn.drawn);
    for (const std::string& note : drawn.notes) {
      if (std::find(info.fontnotes.begin(), info.fontnotes.end(), note) == info.fontnotes.end()) {
        info.fontnotes.push_back(note);
      }
    }
  }
  tell(r, sounds);
  ok &= writeshared(r, dir, st);
  tell(r, pages);
  ok &= put(r, dir, "index.html", render::indexpage(st, info));
  const render::linkcount lc = render::countlinks(st);
  r.print(convert::counted(written, "card page", "card pages") + " written to " + dir + "; " +
          convert::counted(lc.links, "button", "buttons") + " link to cards, " +
          std::to_string(lc.others) + " do not\n");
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
