// stack2png: every card of a stack as the picture HyperCard painted for it,
// every bitmap block as a PNG, and an index page that shows them in order.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <unordered_map>
#include <string>
#include <thread>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/inputs.h"
#include "base/io.h"
#include "blocksplit/stackblocks.h"
#include "base/cli.h"
#include "converters/tool.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "render/bitmapfont.h"
#include "render/card.h"
#include "render/icons.h"
#include "render/layers.h"
#include "render/url.h"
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
  // except something planted in the way, which is named every time.
  void writefailed(const std::string& path, int error, const std::string& reason) {
    if (firstwrite_ || error == base::notregular) {
      problem(path, "cannot write: " + reason);
      if (error != base::notregular) firstwrite_ = false;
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

// What became of one bitmap block, for the index.
struct bitmapstate {
  bool tried = false;
  bool decoded = false;  // decoded (and reported) once already
  bool usable = false;   // its picture has pixels to draw
  bool damaged = false;
  bool written = false;
  std::string refused;   // why nothing of it could be drawn
  int width = 0;
  int height = 0;
  bool usedbycard = false;
  std::vector<std::int32_t> backgrounds;  // BKGDs whose picture it is
  std::string notwritten;  // why its PNG could not be written
};

struct cardstate {
  bool written = false;
  int width = 0;
  int height = 0;
  std::string note;  // why it is missing or incomplete
};

// "BMAP #12", as the index names a block; its PNG is that with ".png".
std::string blocktitle(const char* type, std::int32_t id) {
  return std::string(type) + " #" + std::to_string(id);
}

std::string filename(const char* type, std::int32_t id) { return blocktitle(type, id) + ".png"; }

bool haspixels(const picture& p) {
  return p.gwidth() > 0 && p.gheight() > 0 && p.gbitmap() != nullptr && p.gmask() != nullptr;
}

// One decoding of a bitmap block, made by whichever worker needs it first
// and shared by the jobs that draw with it; what it found is told when the
// job that loads it is committed, in the stack's order.
struct decoding {
  std::size_t index = 0;   // of the bitmap block
  bool writespng = false;  // the block's first load: its PNG is made from this one
  std::once_flag once;
  picture pict;
  bool damaged = false;
  bool usable = false;
  std::string why;     // what decode would report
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

// A name as the stack holds it (Mac OS Roman) in UTF-8, for the page; a byte
// the converter cannot take becomes '?'.
std::string fromroman(const std::string& s) {
  iconv_t cd = ::iconv_open("UTF-8", "MACINTOSH");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::string ascii = s;
    for (char& ch : ascii) {
      if (static_cast<unsigned char>(ch) >= 0x80) ch = '?';
    }
    return ascii;
  }
  std::string out;
  std::string in = s;
  char* from = in.data();
  std::size_t left = in.size();
  char buf[256];
  while (left > 0) {
    char* to = buf;
    std::size_t room = sizeof buf;
    const std::size_t r = ::iconv(cd, &from, &left, &to, &room);
    out.append(buf, static_cast<std::size_t>(to - buf));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += '?';
      ++from;
      --left;
    }
  }
  ::iconv_close(cd);
  return out;
}

// Draws the pictures and parts in HyperCard's order: the background's
// picture, its parts, the card's picture, its parts. A layer that hides its
// picture is drawn without it.
void drawwithparts(std::vector<unsigned char>& canvas, int w, int h, int rowbytes,
                   const picture* bg, const picture* cp, const hcstack::stack& content,
                   std::int32_t cardid, render::carddrawer& drawer,
                   std::vector<render::missingicon>& icons) {
  const long ci = content.findcard(cardid);
  const hcstack::card* card = ci < 0 ? nullptr : &content.cards[static_cast<std::size_t>(ci)];
  const hcstack::background* back = nullptr;
  if (card) {
    const long gi = content.findbackground(card->background);
    if (gi >= 0) back = &content.backgrounds[static_cast<std::size_t>(gi)];
  }
  const int size = rowbytes * h;
  auto parts = [&](bool background) {
    const hcstack::layer* l = background ? static_cast<const hcstack::layer*>(back) : card;
    if (!l || l->parts.empty()) return;
    picture p(w, h, 1, false);
    p.memcopyin(reinterpret_cast<const char*>(canvas.data()), 0, size);
    if (background) {
      drawer.backgroundparts(p, *card, icons);
    } else {
      drawer.cardparts(p, *card, icons);
    }
    p.memcopyout(reinterpret_cast<char*>(canvas.data()), 0, size);
  };
  if (bg && !(back && back->hide_picture)) render::drawlayer(canvas, w, h, rowbytes, *bg);
  parts(true);
  if (cp && !(card && card->hide_picture)) render::drawlayer(canvas, w, h, rowbytes, *cp);
  parts(false);
}

std::string htmlescape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // Control characters have no place in a page's text.
        out += (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ? '?' : ch;
    }
  }
  return out;
}

// A file name as a relative URL: "CARD #-5.png" is "CARD%20%23-5.png".
std::string figure(const std::string& file, int width, int height, const std::string& alt,
                   const std::string& caption, bool layered) {
  std::string href = render::urlpart(file);
  std::string s = layered ? "<figure class=\"layer\">" : "<figure>";
  // Lazy: a stack of thousands of cards loads only the pictures in view.
  s += "<a href=\"" + href + "\"><img loading=\"lazy\" src=\"" + href + "\" width=\"" +
       std::to_string(width) +
       "\" height=\"" + std::to_string(height) + "\" alt=\"" + htmlescape(alt) + "\"></a>";
  s += "<figcaption>" + caption + "</figcaption></figure>\n";
  return s;
}

std::string missingfigure(const std::string& caption, const std::string& note) {
  return "<figure class=\"missing\"><div class=\"none\">" + htmlescape(note) +
         "</div><figcaption>" + caption + "</figcaption></figure>\n";
}

// What drawing the parts left to say: font notes and icons not drawn.
struct partsreport {
  bool drawn = false;
  std::vector<std::string> fontnotes;
  std::vector<render::missingicon> icons;
  bool contentproblems = false;
};

// `pr.icons` must be in the cards' order (see sorticons).
std::string partsnote(const partsreport& pr) {
  if (!pr.drawn) {
    return "<p class=\"note\">Only the painted pictures are drawn: buttons, fields and text are "
           "not.</p>\n";
  }
  std::string s = "<p class=\"note\">Buttons, fields and their text are drawn over the "
                  "pictures.";
  for (const std::string& n : pr.fontnotes) s += "<br>" + htmlescape(n);
  if (pr.contentproblems) {
    s += "<br>Reading the cards' parts met problems (stack2json lists them): parts may be "
         "missing.";
  }
  s += "</p>\n";
  if (!pr.icons.empty()) {
    s += "<h2>Icons not drawn</h2>\n<ul class=\"icons\">\n";
    // A background's button once, at the first card that shows it.
    std::set<std::pair<int, int>> shown;
    for (const render::missingicon& m : pr.icons) {
      if (m.background && !shown.insert({m.layer, m.part}).second) continue;
      s += "<li>card id " + std::to_string(m.card) + ", " +
           (m.background ? "background" : "card") + " button id " + std::to_string(m.part) +
           ": icon " + std::to_string(m.icon) + " not available</li>\n";
    }
    s += "</ul>\n";
  }
  return s;
}

// Icons in the cards' order, whatever order the cards were drawn in, so the
// page is the same for every run.
void sorticons(std::vector<render::missingicon>& icons, const stackcards::stack& st) {
  std::unordered_map<int, std::size_t> place;
  for (std::size_t i = 0; i < st.cards().size(); ++i) place.emplace(st.cards()[i].id, i);
  auto key = [&](const render::missingicon& m) {
    auto f = place.find(m.card);
    return std::make_tuple(f == place.end() ? st.cards().size() : f->second, !m.background,
                           m.layer, m.part);
  };
  std::sort(icons.begin(), icons.end(),
            [&](const render::missingicon& a, const render::missingicon& b) {
              return key(a) < key(b);
            });
}

std::string indexpage(const std::string& name, const stackcards::stack& st,
                      const std::vector<cardstate>& cards,
                      const std::vector<bitmapstate>& bitmaps, const partsreport& pr) {
  const std::string title = htmlescape(name);
  std::string s;
  s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  s += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  s += "<title>" + title + "</title>\n";
  s += "<style>\n"
       "body{font-family:sans-serif;margin:1.5em;background:#f2f2f2;color:#111}\n"
       "h1{margin-bottom:.2em}\n"
       ".facts{margin-top:0}\n"
       ".note{background:#fff8d8;border:1px solid #d8c878;padding:.5em .8em;display:inline-block}\n"
       ".grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(240px,1fr));gap:1em;"
       "align-items:start}\n"
       "figure{margin:0;background:#fff;padding:.5em;border:1px solid #bbb}\n"
       "figure img{display:block;width:100%;height:auto;border:1px solid #888}\n"
       "figure.layer img{background:repeating-conic-gradient(#ccc 0 25%,#fff 0 50%) 0 0/16px 16px}\n"
       ".none{width:100%;aspect-ratio:3/2;display:flex;align-items:center;justify-content:center;"
       "text-align:center;color:#a00;border:1px dashed #a00;font-size:.85em}\n"
       "figcaption{font-size:.85em;margin-top:.3em;overflow-wrap:anywhere}\n"
       ".refused li{margin:.2em 0}\n"
       "</style>\n</head>\n<body>\n";
  s += "<h1>" + title + "</h1>\n";
  std::string size = st.havecardsize()
                         ? std::to_string(st.cardwidth()) + " &times; " +
                               std::to_string(st.cardheight()) + " pixels"
                         : "not given by the stack; each card takes its pictures' size";
  s += "<p class=\"facts\">Card size: " + size + ". Cards: " + std::to_string(cards.size()) +
       (st.inlistorder() ? ", in the stack's order."
                         : ", in the order of the file (the stack's own card order could not be "
                           "read).") +
       "</p>\n";
  partsreport sorted = pr;
  sorticons(sorted.icons, st);
  s += partsnote(sorted);
  s += "<h2>Cards</h2>\n<div class=\"grid\">\n";
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const stackcards::card& c = st.cards()[i];
    const cardstate& cs = cards[i];
    std::string caption = std::to_string(i + 1) + " &middot; card id " + std::to_string(c.id);
    if (!c.name.empty()) caption += " &middot; <q>" + htmlescape(fromroman(c.name)) + "</q>";
    if (cs.written) {
      if (!cs.note.empty()) caption += "<br>" + htmlescape(cs.note);
      s += figure(filename("CARD", c.id), cs.width, cs.height,
                  "Card " + std::to_string(i + 1) + ", id " + std::to_string(c.id), caption,
                  false);
    } else {
      s += missingfigure(caption, cs.note);
    }
  }
  s += "</div>\n";
  std::string others;
  std::size_t count = 0;
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    const bitmapstate& b = bitmaps[i];
    if (b.usedbycard) continue;
    const std::int32_t id = st.bitmaps()[i].id;
    std::string caption = htmlescape(blocktitle("BMAP", id));
    if (b.backgrounds.empty()) {
      caption += " &middot; no card or background refers to it";
    } else {
      for (std::int32_t g : b.backgrounds) {
        caption += " &middot; picture of background " + htmlescape(blocktitle("BKGD", g));
      }
    }
    if (b.written && b.damaged) caption += "<br>damaged: drawn as far as it could be read";
    ++count;
    if (b.written) {
      others += figure(filename("BMAP", id), b.width, b.height, blocktitle("BMAP", id), caption,
                       true);
    } else if (!b.refused.empty()) {
      others += missingfigure(caption, "not drawn: " + b.refused);
    } else {
      others += missingfigure(caption, "not written: " + b.notwritten);
    }
  }
  std::string refused;
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    if (bitmaps[i].refused.empty()) continue;
    refused += "<li>" + htmlescape(blocktitle("BMAP", st.bitmaps()[i].id)) + ": " +
               htmlescape(bitmaps[i].refused) + "</li>\n";
  }
  if (count != 0) {
    s += "<h2>Other pictures</h2>\n<p>Bitmaps that no card refers to, backgrounds' pictures "
         "included. Checkered parts are transparent.</p>\n<div class=\"grid\">\n" +
         others + "</div>\n";
  }
  if (!refused.empty()) {
    s += "<h2>Bitmaps that could not be drawn</h2>\n<ul class=\"refused\">\n" + refused + "</ul>\n";
  }
  s += "</body>\n</html>\n";
  return s;
}

// Runs the jobs on `threads` threads in all: this one, which calls
// commit(job) in the jobs' order (writing the files, one after another),
// and threads - 1 workers, which call work(job, writer, canvas), each with a
// PNG writer and a canvas of its own; with one thread this one does both.
// The committing thread is the one that cannot be shared out, so it keeps a
// core of its own. Each job is let go once committed, and workers run at
// most a few jobs each ahead of the commits, so memory stays bounded
// whatever the size of the stack. An exception from a job comes out of here
// when that job's turn comes.
template <class Job, class Work, class Commit>
void runjobs(std::vector<Job>& jobs, unsigned threads, Work& work, Commit&& commit) {
  threads = threads <= 1 ? 0 : static_cast<unsigned>(std::min<std::size_t>(threads - 1, jobs.size()));
  if (threads == 0) {
    convert::pngwriter writer(base::outputkind::infolder);
    std::vector<unsigned char> canvas;
    for (Job& j : jobs) {
      work(j, writer, canvas);
      commit(j);
      j = Job{};
    }
    return;
  }
  std::vector<std::unique_ptr<convert::pngwriter>> writers;
  for (unsigned t = 0; t < threads; ++t) {
    writers.push_back(std::make_unique<convert::pngwriter>(base::outputkind::infolder));
  }
  const std::size_t ahead = 4 * std::size_t(threads);
  std::mutex m;
  std::condition_variable cv;      // for workers: a job may be taken, or stop
  std::condition_variable donecv;  // for this thread: a job is done
  std::size_t next = 0;       // the first job not taken
  std::size_t committed = 0;  // jobs committed
  int sleeping = 0;           // workers waiting for room in the window
  bool stop = false;
  std::vector<char> done(jobs.size(), 0);
  std::vector<std::exception_ptr> failed(jobs.size());
  auto worker = [&](convert::pngwriter& writer) {
#ifdef SCHED_BATCH
    // A worker does not take the processor from the thread that writes
    // the files when it wakes; only a wish, so a refusal changes nothing.
    sched_param batch{};
    ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &batch);
#endif
    std::vector<unsigned char> canvas;
    for (;;) {
      std::size_t k;
      {
        std::unique_lock lock(m);
        if (!(next >= jobs.size() || next < committed + ahead)) {
          // Too far ahead: sleep until half the window is free again, so
          // that this thread is not woken for every file written.
          ++sleeping;
          cv.wait(lock, [&] { return stop || next >= jobs.size() || next + ahead / 2 < committed + ahead; });
          --sleeping;
        }
        if (stop || next >= jobs.size()) return;
        k = next++;
      }
      std::exception_ptr e;
      try {
        work(jobs[k], writer, canvas);
      } catch (...) {
        e = std::current_exception();
      }
      {
        std::lock_guard lock(m);
        failed[k] = e;
        done[k] = 1;
      }
      donecv.notify_one();
    }
  };
  // However this ends, the workers are stopped and joined first.
  struct pool {
    std::mutex& m;
    std::condition_variable& cv;
    bool& stop;
    std::vector<std::thread> threads;
    ~pool() {
      {
        std::lock_guard lock(m);
        stop = true;
      }
      cv.notify_all();
      for (auto& t : threads) t.join();
    }
  } running{m, cv, stop, {}};
  {
    // Workers never make files: the signals that remove temporary files
    // (base/tempfiles.h) are kept for this thread, where making a file
    // holds them back until it is registered. A worker started with them
    // blocked keeps them blocked.
    sigset_t held, old;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &old);
    struct restore {
      sigset_t& old;
      ~restore() { ::pthread_sigmask(SIG_SETMASK, &old, nullptr); }
    } restoring{old};
    // Made before any of them starts on a job: a thread is made faster
    // while the others are not yet taking memory.
    std::lock_guard lock(m);
    for (unsigned t = 0; t < threads; ++t) running.threads.emplace_back(worker, std::ref(*writers[t]));
  }
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    {
      std::unique_lock lock(m);
      donecv.wait(lock, [&] { return done[k] != 0; });
    }
    if (failed[k]) std::rethrow_exception(failed[k]);
    commit(jobs[k]);
    jobs[k] = Job{};
    bool wake = false;
    {
      std::lock_guard lock(m);
      committed = k + 1;
      wake = sleeping > 0 && next + ahead / 2 < committed + ahead;
    }
    if (wake) cv.notify_all();
  }
}

std::string basename(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int run(const base::commandline& cl) {
  // A thread per core unless -j says otherwise; -j 1 does everything on
  // this thread. --no-parts: the painted pictures alone, as the cards' art.
  const unsigned threads = cl.threads != 0 ? cl.threads : std::max(1u, std::thread::hardware_concurrency());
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
  // The parts come from the content library, which reads the file whole.
  hcstack::stack content;
  render::iconset icons;
  std::shared_ptr<const render::bitmapfaces> ownfonts;
  if (parts) {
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
      icons = resource::buttonicons(base::bytes(in.rsrc));
      ownfonts = render::bitmapfaces::fromfork(base::bytes(in.rsrc));
    } else {
      out.problem(stackpath, "buttons and fields not drawn: only the pictures are");
    }
  }
  render::fonts fonts;
  // The stack's own bitmap fonts first, for the sizes they carry.
  if (ownfonts) fonts.usebitmaps(ownfonts);
  render::carddrawer drawer(content, fonts);
  drawer.useicons(&icons);
  partsreport preport;
  preport.drawn = parts && content.isstack;
  // The pictures' own damage is reported above; what the content reader
  // found besides goes on the index page (stack2json lists it in full).
  preport.contentproblems = preport.drawn && !content.problems.empty();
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
  std::vector<cardstate> cstate(cards.size());
  for (const auto& c : cards) {
    if (c.readable && c.bitmap != 0) bstate[st.findbitmap(c.bitmap)].usedbycard = true;
  }
  for (const auto& g : backgrounds) {
    if (g.readable && g.bitmap != 0) bstate[st.findbitmap(g.bitmap)].backgrounds.push_back(g.id);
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
      if (back.readable && back.missingbitmap == 0 && back.bitmap != 0) {
        bg = decodingof(static_cast<std::size_t>(st.findbitmap(back.bitmap)));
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
      if (cards[i].bitmap != 0) {
        const auto at = static_cast<std::size_t>(st.findbitmap(cards[i].bitmap));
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
      const wobaresult r = woba_decode(d.pict, b.bytes.get(), b.length, layout);
      d.damaged = !r.ok();
      d.usable = haspixels(d.pict);
      if (!r.ok()) {
        d.why = std::string(wobaproblemtext(r.problem)) + " at offset " + std::to_string(r.offset) +
                " of the block";
      } else if (!d.usable) {
        d.why = "its picture has no pixels (" + std::to_string(d.pict.gwidth()) + "x" +
                std::to_string(d.pict.gheight()) + ")";
      }
      if (d.writespng && d.usable) {
        d.encoded = writer.encode(d.pict, false, d.png, d.reason);
        if (!d.encoded) d.pngerror = writer.lasterror();
      }
    });
  };
  auto work = [&](job& j, convert::pngwriter& writer, std::vector<unsigned char>& canvas) {
    if (j.load) decodeonce(*j.load, writer);
    if (!j.card) return;
    if (j.bg) decodeonce(*j.bg, writer);
    if (j.cp) decodeonce(*j.cp, writer);
    const bool hasbg = j.bg && j.bg->usable;
    const bool hascp = j.cp && j.cp->usable;
    int w = stackcards::defaultwidth;
    int h = stackcards::defaultheight;
    if (st.havecardsize()) {
      w = st.cardwidth();
      h = st.cardheight();
    } else if (hascp) {
      w = j.cp->pict.gwidth();
      h = j.cp->pict.gheight();
    } else if (hasbg) {
      w = j.bg->pict.gwidth();
      h = j.bg->pict.gheight();
    }
    const int rowbytes = (w + 7) / 8;
    canvas.assign(static_cast<std::size_t>(rowbytes) * h, 0);
    if (preport.drawn) {
      // The drawer is shared: it only reads the stack, and its fonts keep
      // their faces and notes under a lock of their own (notes sorted, so in
      // no order of the threads').
      drawwithparts(canvas, w, h, rowbytes, hasbg ? &j.bg->pict : nullptr,
                    hascp ? &j.cp->pict : nullptr, content, cards[j.index].id, drawer, j.icons);
    } else {
      if (hasbg) render::drawlayer(canvas, w, h, rowbytes, j.bg->pict);
      if (hascp) render::drawlayer(canvas, w, h, rowbytes, j.cp->pict);
    }
    j.width = w;
    j.height = h;
    j.encoded = writer.encodebits(canvas.data(), w, h, rowbytes, j.png, j.reason);
    if (!j.encoded) j.error = writer.lasterror();
  };

  std::size_t cardsdone = 0;
  std::size_t cardswritten = 0;
  const std::size_t unreadable = std::count_if(
      cards.begin(), cards.end(), [](const stackcards::card& c) { return !c.readable; });
  cardsdone = unreadable;
  std::vector<std::string> bgnotes;  // of the background whose cards are being taken back
  auto commitcard = [&](job& j) {
    preport.icons.insert(preport.icons.end(), j.icons.begin(), j.icons.end());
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
  runjobs(cardjobs, threads, work, commit);
  out.wipe();

  // Bitmaps no card or background led to.
  std::vector<job> restjobs;
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    if (loaded[i]) continue;
    restjobs.push_back({});
    restjobs.back().load = decodingof(i);
  }
  std::size_t restdone = 0;
  runjobs(restjobs, threads, work, [&](job& j) {
    loadbitmap(*j.load);
    bstate[j.load->index].tried = true;
    out.progress("bitmaps", ++restdone, restjobs.size());
  });
  out.wipe();

  preport.fontnotes = fonts.notes();
  const std::string indexpath = outdir + "/index.html";
  const int error = base::replacewith(indexpath, base::outputkind::infolder,
                                      indexpage(basename(stackpath), st, cstate, bstate, preport));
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
