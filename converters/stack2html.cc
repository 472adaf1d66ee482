// stack2html: a stack as a static website to read and search in a browser:
// an index page, a page per card with its fields as text over its pictures,
// buttons that go to a card as links, and every script to read.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/cli.h"
#include "base/diag.h"
#include "base/files.h"
#include "base/workers.h"
#include "blocksplit/stackblocks.h"
#include "converters/tool.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "render/bitmapfont.h"
#include "render/card.h"
#include "render/compose.h"
#include "render/fonts.h"
#include "render/icons.h"
#include "render/layers.h"
#include "render/site.h"
#include "resource/fork.h"
#include "resource/icons.h"
#include "resource/input.h"
#include "base/text.h"
#ifdef HC_WITH_SOUND
#include "resource/sound.h"
#endif
#include "stack/stack.h"
#include "stack/stackcards.h"
#include "woba/woba.h"

namespace {

const char* const program = "stack2html";

std::string basename(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes one file of the site by the folder rule: nothing is written
// through a link, and a FIFO or device at the name is left alone.
bool put(const std::string& dir, const std::string& name, const std::string& bytes) {
  if (const int e = base::writeinfolder(dir, name, bytes); e != 0) {
    convert::report(program, dir + "/" + name, "cannot write: " + base::errortext(e));
    return false;
  }
  return true;
}

// The sounds that buttons play with a plain `play "name"`, from the stack's
// own 'snd ' resources, written into the site as WAV files (name in lower
// case -> file). A sound the fork does not hold (HyperCard had its own) or
// cannot be decoded leaves its button as it was.
std::map<std::string, std::string> writesounds(const std::string& dir, const hcstack::stack& st,
                                               base::bytes fork, const std::string& forkfile,
                                               bool& ok) {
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
  if (wanted.empty() || fork.size() == 0) return out;
#ifdef HC_WITH_SOUND
  const resource::forkmap map = resource::readfork(fork);
  for (const resource::entry& e : map.entries) {
    if (e.type != "snd " || !e.hasname) continue;
    std::string name = base::macromantoutf8(e.name);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (wanted.count(name) == 0 || out.count(name) != 0) continue;
    resource::sound snd;
    std::string wav, reason;
    if (!resource::readsound(e.data, snd, reason) || !resource::wavfile(snd, wav, reason)) {
      convert::report(program, forkfile,
                      "sound \"" + base::showcontrol(name) + "\" not played in the pages: " + reason);
      continue;
    }
    const std::string file = "sound-" + resource::filestem(e.type, e.id) + ".wav";
    if (put(dir, file, wav)) {
      out.emplace(name, file);
    } else {
      ok = false;
    }
  }
#else
  (void)dir;
  (void)forkfile;
  (void)ok;
#endif
  return out;
}

// Per card: the pictures-only composite (its picture layers, a layer that
// hides its picture left out) as card-NNNN.png, under the page's HTML parts;
// and the card as it looked, parts drawn, as card-NNNN-parts.png for the
// index's thumbnails. Both drawn through render::composecard, as stack2png
// draws its cards, on `threads` threads.
struct pictures {
  std::vector<bool> layers, drawn;
  std::vector<std::string> notes;  // the fonts' notes
};

// A bitmap block decoded by the first worker that needs it, once.
struct lazy {
  const stackcards::bitmapblock* block = nullptr;
  std::string what;  // "card 3001", the layer it is first drawn for
  std::once_flag once;
  render::decoded d;
};

struct cardjob {
  std::size_t index = 0;
  std::shared_ptr<lazy> bg, cp;
  std::string png[2];  // pictures only, with parts
  bool encoded[2] = {false, false};
  std::string reason[2];
  std::vector<render::missingicon> icons;
};

// One worker's fonts, drawer and PNG encoder; its fonts' notes are kept in
// `notes` when it is done (on the main thread, when the pool ends).
struct cardworker {
  cardworker(const hcstack::stack& st, std::shared_ptr<const render::bitmapfaces> own,
             const render::iconset* icons, std::set<std::string>& notes)
      : paint(st, std::move(own), icons), notes(notes) {}
  ~cardworker() {
    for (const std::string& n : paint.notes()) notes.insert(n);
  }
  render::painter paint;
  convert::pngwriter writer{base::outputkind::infolder};
  render::canvas canvas;
  std::set<std::string>& notes;
};

pictures writepictures(const std::string& stackpath, const hcstack::stack& content,
                       const std::string& dir, const std::shared_ptr<const render::bitmapfaces>& own,
                       const render::iconset& icons, unsigned threads, bool& failed) {
  pictures out;
  out.layers.assign(content.cards.size(), false);
  out.drawn.assign(content.cards.size(), false);
  // A wrapped stack (MacBinary, AppleSingle, BinHex) is drawn from its data
  // fork; its damage was reported when its content was read.
  resource::opened input;
  resource::openoptions lookup;
  lookup.lookbeside = false;
  int fd = resource::datafork(stackpath, input, lookup);
  if (fd < 0) {
    convert::report(program, stackpath, input.error.empty() ? input.refused : input.error);
    failed = true;
    return out;
  }
  stackcards::stack st(woba_maxside);
  {
    stackreader reader(fd);
    for (;;) {
      stackblock b = reader.next();
      if (b.status == blockstatus::end) break;
      st.add(b);
    }
  }
  ::close(fd);
  st.finish();
  for (const stackcards::problem& p : st.problems()) {
    convert::report(program, stackpath, p.what.empty() ? p.reason : base::showcontrol(p.what) + ": " + p.reason);
    failed = true;
  }
  // Each bitmap block decoded at most once, held while a job needs it.
  std::map<long, std::shared_ptr<lazy>> made;
  auto layer = [&](const hcstack::layer& l, const std::string& what) -> std::shared_ptr<lazy> {
    if (l.bitmap == 0 || l.hide_picture) return nullptr;
    const long at = st.findbitmap(l.bitmap);
    if (at < 0) return nullptr;
    auto& slot = made[at];
    if (!slot) {
      slot = std::make_shared<lazy>();
      slot->block = &st.bitmaps()[static_cast<std::size_t>(at)];
      slot->what = what;
    }
    return slot;
  };
  std::vector<cardjob> jobs(content.cards.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const hcstack::card& c = content.cards[i];
    jobs[i].index = i;
    const long g = content.findbackground(c.background);
    if (g >= 0) {
      const hcstack::background& bg = content.backgrounds[static_cast<std::size_t>(g)];
      jobs[i].bg = layer(bg, "background " + std::to_string(bg.id));
    }
    jobs[i].cp = layer(c, "card " + std::to_string(c.id));
  }
  made.clear();
  const wobalayout layout = render::stacklayout(content.head);
  auto picture = [&](const std::shared_ptr<lazy>& l) -> const ::picture* {
    if (!l) return nullptr;
    std::call_once(l->once, [&] {
      render::decodebitmap(l->d, l->block->bytes.get(), l->block->length, layout);
    });
    return l->d.usable ? &l->d.pict : nullptr;
  };
  std::set<std::string> notes;
  std::set<const stackcards::bitmapblock*> told;  // damaged pictures reported once each
  auto work = [&](cardjob& j, cardworker& w) {
    const hcstack::card& c = content.cards[j.index];
    const ::picture* bg = picture(j.bg);
    const ::picture* cp = picture(j.cp);
    for (int k = 0; k < 2; ++k) {
      render::composecard(w.canvas, content, &c, bg, cp, k == 0 ? nullptr : &w.paint.drawer(),
                          j.icons);
      j.encoded[k] = w.writer.encodebits(w.canvas.bits.data(), w.canvas.width, w.canvas.height,
                                         w.canvas.rowbytes, j.png[k], j.reason[k]);
    }
  };
  auto commit = [&](cardjob& j) {
    for (const std::shared_ptr<lazy>& l : {j.bg, j.cp}) {
      if (!l || !l->d.damaged || !told.insert(l->block).second) continue;
      convert::report(program, stackpath,
                      stackcards::blocklabel("BMAP", l->block->id, l->block->offset) + ": " +
                          l->d.why + " (the picture of " + l->what +
                          ", drawn as far as it could be read)");
      failed = true;
    }
    const std::size_t n = content.cards.size();
    const std::string names[2] = {render::picturename(j.index, n), render::drawnname(j.index, n)};
    for (int k = 0; k < 2; ++k) {
      const std::string path = dir + "/" + names[k];
      std::string reason = j.reason[k];
      bool ok = j.encoded[k];
      if (ok) {
        base::replacefile file;
        int e = file.open(path, base::outputkind::infolder);
        if (e == 0) e = file.write(j.png[k].data(), j.png[k].size());
        if (e == 0) e = file.commit();
        if (e != 0) reason = base::errortext(e);
        ok = e == 0;
      }
      if (!ok) {
        convert::report(program, path, "cannot write: " + reason);
        failed = true;
      }
      (k == 0 ? out.layers : out.drawn)[j.index] = ok;
    }
  };
  base::runjobs(
      jobs, threads,
      [&] { return std::make_unique<cardworker>(content, own, &icons, notes); }, work, commit);
  out.notes.assign(notes.begin(), notes.end());
  return out;
}

int run(const base::commandline& cl) {
  const std::vector<std::string>& args = cl.operands;
  const std::string& rsrcpath = cl.rsrc;  // --rsrc FILE: the resource fork that holds the icons
  const unsigned threads = cl.threads != 0 ? cl.threads : base::corecount();
  const std::string stackpath = args[0];
  const std::string dir = args.size() > 1 ? args[1] : stackpath + ".site";

  // The resource fork, in the wrapper, beside the stack or named, gives the
  // buttons' icons.
  resource::openoptions withfork;
  withfork.rsrcpath = rsrcpath;
  resource::opened in = resource::openstack(stackpath, withfork);
  if (!in.error.empty() || !in.refused.empty()) {
    convert::report(program, stackpath, in.error.empty() ? in.refused : in.error);
    return 1;
  }
  // No file in the folder is ever written over the stack or its fork.
  resource::registerinputs(stackpath, withfork, in);
  if (auto status = base::refuseinputs(program)) return *status;
  bool damaged = false;
  for (const auto& p : in.problems) {
    convert::report(program, p.file, "warning: " + p.what);
    damaged = true;
  }
  const hcstack::stack st = hcstack::read(base::bytes(in.data));
  std::string().swap(in.data);
  const render::iconset icons = resource::buttonicons(base::bytes(in.rsrc));
  if (!st.isstack) {
    convert::report(program, stackpath,
                    st.problems.empty() ? "not a stack" : st.problems.front().message);
    return 1;
  }
  bool failed = false;
  for (const hcstack::problem& p : st.problems) {
    convert::report(program, stackpath, hcstack::problemtext(p));
    failed = true;
  }

  // A folder the user named may be reached through a link; the one named
  // after the stack is not followed if a link stands there.
  if (const int e = base::makefolder(
          dir, args.size() > 1 ? base::outputkind::named : base::outputkind::infolder);
      e != 0) {
    convert::report(program, dir, base::errortext(e));
    return 1;
  }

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
  // The stack's own bitmap fonts first, for the sizes they carry.
  const pictures written = writepictures(stackpath, st, dir,
                                         render::bitmapfaces::fromfork(base::bytes(in.rsrc)),
                                         icons, threads, failed);
  info.picture = written.layers;
  info.drawn = written.drawn;
  for (const std::string& note : written.notes) {
    if (std::find(info.fontnotes.begin(), info.fontnotes.end(), note) == info.fontnotes.end()) {
      info.fontnotes.push_back(note);
    }
  }

  bool ok = true;
  info.sounds = writesounds(dir, st, base::bytes(in.rsrc), in.rsrcfile, ok);
  ok &= put(dir, "site.css", render::sitecss);
  ok &= put(dir, "page.js", render::pagejs);
  ok &= put(dir, "find.js", render::findjs);
  ok &= put(dir, "search.json", render::searchjson(st));
  ok &= put(dir, "search.js", render::searchscript(st));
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
  return failed || damaged || !ok ? 1 : 0;
}

constexpr const char* usage =
    "Usage: stack2html [-j threads] [--rsrc FILE] stackname [outdir]\n"
    "Writes a HyperCard stack as a static website into outdir (stackname.site by\n"
    "default): index.html with the stack's facts, its cards and a search box, and a\n"
    "page per card (card-0001.html in stack order) with its fields as text over its\n"
    "pictures, buttons that go to a card as links, and its scripts. Button icons\n"
    "come from the resource fork: in a wrapper, beside the stack (._NAME,\n"
    "NAME.rsrc, ...) or named with --rsrc FILE. -j threads: the number of threads\n"
    "that draw the pictures (one per core by default).\n"
    "Exit status: 0 done; 1 the stack was damaged or a file not written;\n"
    "2 the command line cannot be run. See stack2html(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const base::programinfo info = {.name = program,
                                  .usage = "stack2html [-j threads] [--rsrc FILE] stackname [outdir]",
                                  .help = usage,
                                  .options = base::rsrcoption | base::threadsoption};
  return base::runmain(info, argc, argv, run);
}
