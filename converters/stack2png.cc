// stack2png: every card of a stack as the picture HyperCard painted for it,
// every bitmap block as a PNG, and an index page that shows them in order.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/inputs.h"
#include "base/io.h"
#include "base/text.h"
#include "base/workers.h"
#include "base/cli.h"
#include "blocksplit/stackblocks.h"
#include "converters/tool.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "render/bitmapfont.h"
#include "render/card.h"
#include "render/compose.h"
#include "render/icons.h"
#include "render/pictureindex.h"
#include "resource/icons.h"
#include "resource/input.h"
#include "stack/stack.h"
#include "stack/stackcards.h"
#include "woba/woba.h"

namespace {

const char* const program = "stack2png";

// Diagnostics on standard error, and the progress line when that is a
// terminal; a diagnostic first wipes the progress line so the two never mix.
// Every diagnostic names the stack first, so a loop over many stacks shows
// which one is damaged.
class console {
 public:
  explicit console(std::string stack) : stack_(std::move(stack)), tty_(::isatty(2) == 1) {}

  void problem(const std::string& what, const std::string& reason) {
    wipe();
    convert::report(program, stack_,
                    what.empty() ? reason : base::showcontrol(what) + ": " + reason);
    failed_ = true;
  }
  // A file that could not be written. The first is reported in full; later
  // ones are counted for one line at the end (a full disk or a read-only
  // folder would otherwise give one line for each of hundreds of files),
  // except something planted in the way or one of the inputs, which is
  // named every time, as blocksplit does.
  void writefailed(const std::string& path, int error, const std::string& reason) {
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
  void progress(const char* what, std::size_t done, std::size_t total) {
    if (!tty_) return;
    std::fprintf(stderr, "\r%s %zu/%zu\033[K", what, done, total);
    std::fflush(stderr);
    shown_ = true;
  }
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

// What became of one bitmap block, for the index, and on the way there.
struct bitmapstate : render::indexbitmap {
  bool tried = false;
  bool decoded = false;  // decoded (and reported) once already
  bool usable = false;   // its picture has pixels to draw
};

using render::blocktitle;
std::string filename(const char* type, std::int32_t id) { return render::blockfile(type, id); }

// One decoding of a bitmap block, made by whichever worker needs it first
// and shared by the jobs that draw with it; what it found is told when the
// job that loads it is committed, in the stack's order.
struct decoding : render::decoded {
  std::size_t index = 0;   // of the bitmap block
  bool writespng = false;  // the block's first load: its PNG is made from this one
  std::once_flag once;
  bool encoded = false;
  int pngerror = 0;    // as pngwriter::lasterror, when not encoded
  std::string png;     // the block's PNG, for writespng
  std::string reason;  // why it could not be encoded
};

// A PNG made on a worker, written by the main thread as pngwriter would
// have written it: a picture PNG cannot hold is refused before any file is
// opened; an encoder that failed leaves nothing, after the file was opened.
int writeencoded(const std::string& path, bool encoded, int encodeerror, const std::string& png,
                 std::string& reason) {
  if (!encoded && encodeerror == EINVAL) return EINVAL;
  base::replacefile file;
  int error = file.open(path, base::outputkind::infolder);
  if (error == 0 && !encoded) return encodeerror;
  if (error == 0) error = file.write(png.data(), png.size());
  if (error == 0) error = file.commit();
  if (error != 0) reason = base::errortext(error);
  return error;
}

// What a worker draws and encodes with: with parts, fonts of its own.
struct pngworker {
  std::unique_ptr<render::painter> paint;  // nullptr: the pictures alone
  convert::pngwriter writer{base::outputkind::infolder};
  render::canvas canvas;
};

std::string basename(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run(const base::commandline& cl) {
  // A thread per core unless -j says otherwise; -j 1 does everything on
  // this thread. --no-parts: the painted pictures alone, as the cards' art.
  const unsigned threads = cl.threads != 0 ? cl.threads : base::corecount();
  const bool parts = !cl.has("--no-parts");
  const std::string& rsrcpath = cl.rsrc;  // --rsrc FILE: the resource fork that holds the icons
  const std::vector<std::string>& args = cl.operands;
  const std::string stackpath = args[0];
  const bool namedout = args.size() > 1;
  const std::string outdir = namedout ? args[1] : stackpath + ".pictures";
  console out(stackpath);

  // A wrapped stack (MacBinary, AppleSingle, BinHex) is drawn from its data fork.
  resource::opened input;
  resource::openoptions lookup;
  lookup.lookbeside = false;
  base::ownedfd file(resource::datafork(stackpath, input, lookup));
  for (const auto& p : input.problems) out.problem(p.file, "warning: " + p.what);
  if (!file.valid()) {
    convert::report(program, stackpath, input.error.empty() ? input.refused : input.error);
    return 1;
  }
  // No file in the folder is ever written over the stack or its fork.
  resource::registerinputs(stackpath, lookup, input);
  base::inputs::add(rsrcpath);
  if (auto status = base::refuseinputs(program)) return *status;
  stackcards::stack st(woba_maxside);
  {
    stackreader reader(file.get());
    for (;;) {
      stackblock b = reader.next();
      if (b.status == blockstatus::end) break;
      st.add(b);
    }
  }
  file.reset();
  st.finish();
  // The parts, and which layers hide their pictures, come from the content
  // library, which reads the file whole.
  hcstack::stack content;
  render::iconset icons;
  std::shared_ptr<const render::bitmapfaces> ownfonts;
  {
    // Read again as the pictures were: a wrapped stack gives its data fork,
    // and the resource fork (in the wrapper, beside it or named) the
    // buttons' icons.
    resource::openoptions withfork;
    withfork.rsrcpath = rsrcpath;
    resource::opened in = resource::openstack(stackpath, withfork);
    resource::registerinputs(stackpath, withfork, in);
    // A named fork that gives nothing is said so (other damage was said above).
    for (const auto& p : in.problems)
      if (!rsrcpath.empty() && p.file == rsrcpath) out.problem(p.file, "warning: " + p.what);
    if (in.error.empty() && in.refused.empty() && in.hasdata) {
      content = hcstack::read(base::bytes(in.data));
      if (parts) {
        icons = resource::buttonicons(base::bytes(in.rsrc));
        ownfonts = render::bitmapfaces::fromfork(base::bytes(in.rsrc));
      }
    } else if (parts) {
      out.problem(stackpath, "buttons and fields not drawn: only the pictures are");
    }
  }
  render::indexfacts facts;
  facts.title = basename(stackpath);  // a file name here, not MacRoman
  facts.cardwidth = st.havecardsize() ? st.cardwidth() : 0;
  facts.cardheight = st.havecardsize() ? st.cardheight() : 0;
  facts.inlistorder = st.inlistorder();
  facts.partsdrawn = parts && content.isstack;
  // The pictures' own damage is reported above; what the content reader
  // found besides goes on the index page (stack2json lists it in full).
  facts.contentproblems = facts.partsdrawn && !content.problems.empty();
  if (!st.havestak() && st.cards().empty() && st.bitmaps().empty()) {
    convert::report(program, stackpath, "not a HyperCard stack: it has no STAK, CARD or BMAP block");
    return 1;
  }
  for (const stackcards::problem& p : st.problems()) out.problem(p.what, p.reason);

  // A folder the user named may be reached through a link; the one named
  // after the stack is not followed if a link stands there.
  if (const int e = base::makefolder(
          outdir, namedout ? base::outputkind::named : base::outputkind::infolder);
      e != 0) {
    out.problem(outdir, base::errortext(e));
    return 1;
  }

  auto& bitmaps = st.bitmaps();
  const auto& cards = st.cards();
  const auto& backgrounds = st.backgrounds();
  std::vector<bitmapstate> bstate(bitmaps.size());
  for (std::size_t i = 0; i < bitmaps.size(); ++i) bstate[i].id = bitmaps[i].id;
  std::vector<render::indexcard> cstate(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    cstate[i].id = cards[i].id;
    cstate[i].name = base::macromantoutf8(cards[i].name);
  }
  // The bitmap block a layer's picture is (-1: none in the stack).
  auto bitmapof = [&](bool readable, std::int32_t id) {
    return readable && id != 0 ? st.findbitmap(id) : -1;
  };
  for (const auto& c : cards) {
    if (const long at = bitmapof(c.readable, c.bitmap); at >= 0) {
      bstate[static_cast<std::size_t>(at)].usedbycard = true;
    }
  }
  for (const auto& g : backgrounds) {
    if (const long at = bitmapof(g.readable, g.bitmap); at >= 0) {
      bstate[static_cast<std::size_t>(at)].backgrounds.push_back(g.id);
    }
  }

  std::size_t bitmapswritten = 0;
  // Writes bitmap i's PNG the first time it is loaded usable.
  auto writebitmap = [&](std::size_t i, const decoding& d) {
    if (bstate[i].tried) return;
    bstate[i].tried = true;
    std::string reason = d.reason;
    std::string path = outdir + "/" + filename("BMAP", bitmaps[i].id);
    if (const int error = writeencoded(path, d.encoded, d.pngerror, d.png, reason); error != 0) {
      out.writefailed(path, error, reason);
      bstate[i].notwritten = reason;
      return;
    }
    bstate[i].written = true;
    bstate[i].width = d.pict.gwidth();
    bstate[i].height = d.pict.gheight();
    ++bitmapswritten;
  };
  // Inside a stack its format, not the sizes a block declares, gives the layout.
  const wobalayout layout = st.v1layout() ? wobalayout::v1 : wobalayout::v2;
  // What loading a bitmap does, in the stack's order: a block is reported
  // once however many cards use it, and one that gives nothing to draw is
  // not loaded again. Returns whether it can be drawn.
  auto loadbitmap = [&](const decoding& d) {
    bitmapstate& b = bstate[d.index];
    if (b.decoded && !b.usable) return false;
    if (!d.why.empty() && !b.decoded) {
      out.problem(stackcards::blocklabel("BMAP", bitmaps[d.index].id, bitmaps[d.index].offset), d.why);
    }
    b.usable = d.usable;
    b.decoded = true;
    b.damaged = d.damaged || !d.usable;
    if (b.usable) {
      writebitmap(d.index, d);
    } else {
      b.refused = d.why;
      b.tried = true;
    }
    return b.usable;
  };

  // The work is cut into jobs in the order in which the pictures were
  // always made: each background's picture, then its cards, then the
  // bitmaps no card or background led to. Workers decode and encode; the
  // main thread takes the jobs back in that order and writes, reports and
  // counts, so files, messages and the page come out the same whatever the
  // number of threads.
  struct job {
    std::shared_ptr<decoding> load;  // the decoding this job loads, if any
    bool card = false;
    std::size_t index = 0;           // of the card
    std::shared_ptr<decoding> bg, cp;  // the layers a card is drawn from
    std::vector<render::missingicon> icons;
    int width = 0, height = 0;
    bool encoded = false;
    int error = 0;
    std::string png, reason;
  };
  std::vector<bool> loaded(bitmaps.size(), false);

  auto decodingof = [&](std::size_t i) {
    auto d = std::make_shared<decoding>();
    d->index = i;
    d->writespng = !loaded[i];
    loaded[i] = true;
    return d;
  };

  // Cards are drawn background by background, so each background's picture
  // is decoded once and only one is held at a time; within a background,
  // cards that share a picture come one after the other, and it is decoded
  // once for all of them.
  std::vector<std::vector<std::size_t>> groups(backgrounds.size() + 1);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const auto& c = cards[i];
    if (!c.readable) {
      cstate[i].note = "not drawn: its card block is damaged";
      continue;
    }
    long g = c.background == 0 ? -1 : st.findbackground(c.background);
    groups[static_cast<std::size_t>(g + 1)].push_back(i);
  }
  for (auto& group : groups) {
    std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
      return cards[a].bitmap < cards[b].bitmap;
    });
  }
  std::vector<job> cardjobs;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty()) continue;
    std::shared_ptr<decoding> bg;
    if (g > 0) {
      const auto& back = backgrounds[g - 1];
      if (const long at = bitmapof(back.readable && back.missingbitmap == 0, back.bitmap);
          at >= 0) {
        bg = decodingof(static_cast<std::size_t>(at));
        cardjobs.push_back({});
        cardjobs.back().load = bg;
      }
    }
    std::shared_ptr<decoding> cp;
    for (std::size_t i : groups[g]) {
      job j;
      j.card = true;
      j.index = i;
      j.bg = bg;
      if (const long found = bitmapof(true, cards[i].bitmap); found >= 0) {
        const auto at = static_cast<std::size_t>(found);
        if (!cp || cp->index != at) {
          cp = decodingof(at);
          j.load = cp;
        }
        j.cp = cp;
      }
      cardjobs.push_back(std::move(j));
    }
  }

  // On a worker: the decodings a job needs, then the card drawn and encoded.
  auto decodeonce = [&](decoding& d, convert::pngwriter& writer) {
    std::call_once(d.once, [&] {
      const stackcards::bitmapblock& b = bitmaps[d.index];
      render::decodebitmap(d, b.bytes.get(), b.length, layout);
      if (d.writespng && d.usable) {
        d.encoded = writer.encode(d.pict, false, d.png, d.reason);
        if (!d.encoded) d.pngerror = writer.lasterror();
      }
    });
  };
  // Without content to go by, a card is drawn from its pictures alone.
  auto contentcard = [&](std::int32_t id) -> const hcstack::card* {
    const long at = content.findcard(id);
    return at < 0 ? nullptr : &content.cards[static_cast<std::size_t>(at)];
  };
  auto work = [&](job& j, pngworker& w) {
    if (j.load) decodeonce(*j.load, w.writer);
    if (!j.card) return;
    if (j.bg) decodeonce(*j.bg, w.writer);
    if (j.cp) decodeonce(*j.cp, w.writer);
    render::composecard(w.canvas, content, contentcard(cards[j.index].id),
                        j.bg && j.bg->usable ? &j.bg->pict : nullptr,
                        j.cp && j.cp->usable ? &j.cp->pict : nullptr,
                        w.paint ? &w.paint->drawer() : nullptr, j.icons);
    j.width = w.canvas.width;
    j.height = w.canvas.height;
    j.encoded = w.writer.encodebits(w.canvas.bits.data(), j.width, j.height, w.canvas.rowbytes,
                                    j.png, j.reason);
    if (!j.encoded) j.error = w.writer.lasterror();
  };
  // Each worker's own fonts; their notes are gathered (sorted) when it ends.
  std::set<std::string> fontnotes;
  struct worker : pngworker {
    std::set<std::string>* notes = nullptr;
    ~worker() {
      if (paint) {
        for (const std::string& n : paint->notes()) notes->insert(n);
      }
    }
  };
  auto makeworker = [&] {
    auto w = std::make_unique<worker>();
    w->notes = &fontnotes;
    if (facts.partsdrawn) w->paint = std::make_unique<render::painter>(content, ownfonts, &icons);
    return w;
  };

  std::size_t cardsdone = 0;
  std::size_t cardswritten = 0;
  const std::size_t unreadable = std::count_if(
      cards.begin(), cards.end(), [](const stackcards::card& c) { return !c.readable; });
  cardsdone = unreadable;
  std::vector<std::string> bgnotes;  // of the background whose cards are being taken back
  auto commitcard = [&](job& j) {
    facts.icons.insert(facts.icons.end(), j.icons.begin(), j.icons.end());
    const auto& c = cards[j.index];
    std::vector<std::string> notes;
    if (c.missingbitmap != 0) {
      notes.push_back("its picture " + blocktitle("BMAP", c.missingbitmap) + " is not in the stack");
    }
    if (c.missingbackground != 0) {
      notes.push_back("its background " + blocktitle("BKGD", c.missingbackground) +
                      " is not in the stack");
    }
    if (j.cp) {
      const bitmapstate& b = bstate[j.cp->index];
      if (!j.cp->usable) {
        notes.push_back("its picture " + blocktitle("BMAP", c.bitmap) +
                        " could not be drawn: " + b.refused);
      } else if (b.damaged) {
        notes.push_back("its picture is damaged: drawn as far as it could be read");
      }
    }
    notes.insert(notes.end(), bgnotes.begin(), bgnotes.end());
    for (const std::string& n : notes) {
      cstate[j.index].note += (cstate[j.index].note.empty() ? "" : "; ") + n;
    }
    std::string reason = j.reason;
    std::string path = outdir + "/" + filename("CARD", c.id);
    if (const int error = writeencoded(path, j.encoded, j.error, j.png, reason); error == 0) {
      cstate[j.index].written = true;
      cstate[j.index].width = j.width;
      cstate[j.index].height = j.height;
      ++cardswritten;
    } else {
      out.writefailed(path, error, reason);
      cstate[j.index].note = "not written: " + reason;
    }
    out.progress("cards", ++cardsdone, cards.size());
  };
  // A job's loads and its card, in order; and for the first card of a
  // background, what is to be said of the background.
  std::size_t lastgroupstart = SIZE_MAX;
  auto commit = [&](job& j) {
    if (j.load) loadbitmap(*j.load);
    if (j.card) {
      const auto& c = cards[j.index];
      const std::size_t g = static_cast<std::size_t>(
          (c.background == 0 ? -1 : st.findbackground(c.background)) + 1);
      if (g != lastgroupstart) {
        lastgroupstart = g;
        bgnotes.clear();
        if (g > 0) {
          const auto& back = backgrounds[g - 1];
          if (!back.readable) {
            bgnotes.push_back("its background's block is damaged: drawn without its picture");
          } else if (back.missingbitmap != 0) {
            bgnotes.push_back("its background's picture " + blocktitle("BMAP", back.missingbitmap) +
                              " is not in the stack");
          } else if (back.bitmap != 0) {
            const bitmapstate& b = bstate[j.bg->index];
            if (!j.bg->usable) {
              bgnotes.push_back("its background's picture " + blocktitle("BMAP", back.bitmap) +
                                " could not be drawn: " + b.refused);
            } else if (b.damaged) {
              bgnotes.push_back(
                  "its background's picture is damaged: drawn as far as it could be read");
            }
          }
        }
      }
      commitcard(j);
    }
  };
  base::runjobs(cardjobs, threads, makeworker, work, commit);
  out.wipe();

  // Bitmaps no card or background led to.
  std::vector<job> restjobs;
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    if (loaded[i]) continue;
    restjobs.push_back({});
    restjobs.back().load = decodingof(i);
  }
  std::size_t restdone = 0;
  base::runjobs(restjobs, threads, makeworker, work, [&](job& j) {
    loadbitmap(*j.load);
    bstate[j.load->index].tried = true;
    out.progress("bitmaps", ++restdone, restjobs.size());
  });
  out.wipe();

  facts.fontnotes.assign(fontnotes.begin(), fontnotes.end());
  const std::string indexpath = outdir + "/index.html";
  const int error = base::replacewith(indexpath, base::outputkind::infolder,
                                      render::pictureindex(facts, cstate, {bstate.begin(), bstate.end()}));
  if (error != 0) out.writefailed(indexpath, error, base::errortext(error));
  out.endwrites();

  auto counted = [](std::size_t done, std::size_t all, const char* what) {
    std::string s = std::to_string(done);
    if (done != all) s += " of " + std::to_string(all);
    return s + " " + what + (all == 1 ? "" : "s");
  };
  const std::string summary = counted(cardswritten, cards.size(), "card") + " and " +
                              counted(bitmapswritten, bitmaps.size(), "bitmap") +
                              " written to " + outdir + "\n";
  if (const int e = base::writeall(STDOUT_FILENO, summary.data(), summary.size()); e != 0) {
    convert::report(program, "standard output", std::strerror(e));
    return 1;
  }
  return out.failed() ? 1 : 0;
}

constexpr const char* usage =
    "Usage: stack2png [-j threads] [--no-parts] [--rsrc FILE] stackname [outdir]\n"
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
      .usage = "stack2png [-j threads] [--no-parts] [--rsrc FILE] stackname [outdir]",
      .help = usage,
      .options = base::rsrcoption | base::threadsoption,
      .flags = {"--no-parts"}};
  return base::runmain(info, argc, argv, run);
}
