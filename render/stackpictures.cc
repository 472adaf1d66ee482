#include "render/stackpictures.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "base/files.h"
#include "base/text.h"
#include "base/workers.h"
#include "picture/png.h"
#include "render/compose.h"
#include "render/pictureindex.h"

namespace render {

namespace {

// What became of one bitmap block, for the index, and on the way there.
struct bitmapstate : indexbitmap {
  bool tried = false;
  bool decoded = false;  // decoded (and reported) once already
  bool usable = false;   // its picture has pixels to draw
};

// The one decoding of a bitmap block, made by whichever worker needs it
// first and shared by the jobs that draw with it; what it found is told when
// the first job that uses it is committed, in the stack's order.
struct decoding : decoded {
  std::size_t index = 0;  // of the bitmap block
  std::once_flag once;
  base::problem encoding;  // why the block's PNG could not be made, if not
  std::string png;         // the block's PNG
  base::unnamedfile file;  // the same, written by the worker, to be named
};

// The work is cut into jobs in the order in which the pictures were always
// made: each background's picture, then its cards, then the bitmaps no card
// or background led to. Workers decode and encode; the calling thread takes
// the jobs back in that order and writes, reports and counts.
struct job {
  std::shared_ptr<decoding> load;  // the decoding this job is the first to use
  bool card = false;
  std::size_t index = 0;             // of the card
  std::shared_ptr<decoding> bg, cp;  // the layers a card is drawn from
  std::vector<missingicon> icons;
  int width = 0, height = 0;
  base::problem encoding;  // why the card's PNG could not be made, if not
  std::string png;
  base::unnamedfile file;  // the same, written by the worker, to be named
};

// What a worker draws and encodes with: with parts, fonts of its own, whose
// notes are gathered when it ends (on the calling thread).
struct worker {
  std::unique_ptr<painter> paint;  // nullptr: the pictures alone
  convert::pngwriter writer{base::outputkind::infolder};
  canvas drawn;
  std::set<std::string>* notes = nullptr;
  ~worker() {
    if (paint) {
      for (const std::string& n : paint->notes()) notes->insert(n);
    }
  }
};

// On a worker: the PNG written into a file of its own in the folder, so
// that the committing thread has only to name it. Where that cannot be, the
// committing thread writes it.
void prewrite(const std::string& folder, const base::problem& encoding, const std::string& png,
              base::unnamedfile& file) {
  if (!encoding.ok() || file.make(folder) != 0) return;
  file.write(png.data(), png.size());
}

// A PNG made on a worker, written as pngwriter would have written it: a
// picture PNG cannot hold is refused before any file is opened; an encoder
// that failed leaves nothing, after the file was opened. 0, or the error
// (EINVAL and ENOMEM for those two) with its reason. The file the worker
// wrote takes the name if nothing stands there; else the PNG is written
// over what stands there, or refused, by replacefile's rules.
int writeencoded(const std::string& path, const base::problem& encoding, const std::string& png,
                 base::unnamedfile& written, std::string& reason) {
  if (written.made() && written.place(path) == 0) return 0;
  if (encoding.kind == base::problemkind::unsupported) {
    reason = encoding.sentence;
    return EINVAL;
  }
  base::replacefile file;
  int error = file.open(path, base::outputkind::infolder);
  if (error == 0 && !encoding.ok()) {
    reason = encoding.sentence;
    return ENOMEM;
  }
  if (error == 0) error = file.write(png.data(), png.size());
  if (error == 0) error = file.commit();
  if (error != 0) reason = base::errortext(error);
  return error;
}

class drawing {
 public:
  drawing(const picturejob& j, picturereport& r);
  picturecounts run();

 private:
  long bitmapof(bool readable, std::int32_t id) const {
    return readable && id != 0 ? content_.findbitmap(id) : -1;
  }
  // A picture or background a layer names that the stack does not hold.
  int missingbitmap(const hcstack::layer& l) const {
    return l.bitmap != 0 && content_.findbitmap(l.bitmap) < 0 ? l.bitmap : 0;
  }
  int missingbackground(const hcstack::card& c) const {
    return content_.findbackground(c.background) < 0 ? c.background : 0;
  }
  // The group of a card: 0 without a background, else its background's place + 1.
  std::size_t groupof(const hcstack::card& c) const {
    return static_cast<std::size_t>(content_.findbackground(c.background) + 1);
  }
  std::shared_ptr<decoding> decodingof(long at);
  std::vector<job> plan();
  void decodeonce(decoding& d, convert::pngwriter& writer);
  void work(job& j, worker& w);
  std::unique_ptr<worker> makeworker();
  bool loadbitmap(decoding& d);
  void writebitmap(decoding& d);
  void backgroundnotes(std::size_t group, const job& j);
  void commitcard(job& j);
  void commit(job& j);
  void rest();
  void index();

  const picturejob& job_;
  picturereport& report_;
  const hcstack::stack& content_;
  std::vector<bitmapstate> bstate_;
  std::vector<indexcard> cstate_;
  std::vector<std::shared_ptr<decoding>> planned_;  // while the jobs are made
  std::vector<bool> used_;  // bitmap blocks some card or background draws with
  indexfacts facts_;
  picturecounts counts_;
  std::set<std::string> fontnotes_;
  std::shared_ptr<fontsetup> setup_;  // shared by the workers' fonts
  std::vector<std::string> bgnotes_;  // of the background whose cards are taken back
  std::size_t lastgroup_ = SIZE_MAX;
  std::size_t cardsdone_ = 0;
};

drawing::drawing(const picturejob& j, picturereport& r)
    : job_(j),
      report_(r),
      content_(*j.content),
      setup_(j.fontstart ? j.fontstart : newfontsetup()) {
  const auto& bitmaps = content_.bitmaps;
  const auto& cards = content_.cards;
  bstate_.resize(bitmaps.size());
  for (std::size_t i = 0; i < bitmaps.size(); ++i) bstate_[i].id = bitmaps[i].id;
  cstate_.resize(cards.size());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    cstate_[i].id = cards[i].id;
    cstate_[i].name = cards[i].name;
    if (const long at = bitmapof(cards[i].whole, cards[i].bitmap); at >= 0) {
      bstate_[static_cast<std::size_t>(at)].usedbycard = true;
    }
  }
  for (const auto& g : content_.backgrounds) {
    if (const long at = bitmapof(g.whole, g.bitmap); at >= 0) {
      bstate_[static_cast<std::size_t>(at)].backgrounds.push_back(g.id);
    }
  }
  facts_.title = j.title;
  // The size every card is drawn at, when the stack gives one: a 1.x card
  // is always 512 x 342.
  const hcstack::header& head = content_.head;
  const bool sized = (head.card_size_recorded || head.old_layout) && head.card_width > 0 &&
                     head.card_height > 0 && head.card_width <= woba_maxside &&
                     head.card_height <= woba_maxside;
  facts_.cardwidth = sized ? head.card_width : 0;
  facts_.cardheight = sized ? head.card_height : 0;
  // No card in a page: the stack's own order could not be read.
  facts_.inlistorder = cards.empty() || std::any_of(cards.begin(), cards.end(),
                                                    [](const hcstack::card& c) { return c.listed; });
  facts_.partsdrawn = j.parts && content_.isstack;
  // What the content reader found goes on the index page (stack2json lists
  // it in full).
  facts_.contentproblems = facts_.partsdrawn && !content_.problems.empty();
  counts_.cards = cards.size();
  counts_.bitmaps = bitmaps.size();
}

// The decoding of bitmap block `at`, one for all the jobs that use it.
std::shared_ptr<decoding> drawing::decodingof(long at) {
  auto& d = planned_[static_cast<std::size_t>(at)];
  if (d) return d;
  d = std::make_shared<decoding>();
  d->index = static_cast<std::size_t>(at);
  return d;
}

// Cards are drawn background by background, so each background's picture
// is held while its cards are drawn; within a background, cards that share
// a picture come one after the other.
std::vector<job> drawing::plan() {
  const auto& cards = content_.cards;
  const auto& backgrounds = content_.backgrounds;
  planned_.assign(content_.bitmaps.size(), nullptr);
  std::vector<std::vector<std::size_t>> groups(backgrounds.size() + 1);
  for (std::size_t i = 0; i < cards.size(); ++i) {
    if (!cards[i].whole) {
      cstate_[i].note = "not drawn: its card block is damaged";
      ++cardsdone_;
      continue;
    }
    groups[groupof(cards[i])].push_back(i);
  }
  std::vector<job> jobs;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    std::stable_sort(groups[g].begin(), groups[g].end(), [&](std::size_t a, std::size_t b) {
      return cards[a].bitmap < cards[b].bitmap;
    });
    if (groups[g].empty()) continue;
    std::shared_ptr<decoding> bg;
    if (g > 0) {
      const auto& back = backgrounds[g - 1];
      if (const long at = bitmapof(back.whole, back.bitmap);
          at >= 0) {
        const bool first = !planned_[static_cast<std::size_t>(at)];
        bg = decodingof(at);
        if (first) {
          jobs.emplace_back();
          jobs.back().load = bg;
        }
      }
    }
    for (std::size_t i : groups[g]) {
      job j;
      j.card = true;
      j.index = i;
      j.bg = bg;
      if (const long at = bitmapof(true, cards[i].bitmap); at >= 0) {
        if (!planned_[static_cast<std::size_t>(at)]) j.load = decodingof(at);
        j.cp = decodingof(at);
      }
      jobs.push_back(std::move(j));
    }
  }
  return jobs;
}

// On a worker: the decodings a job needs, then the card drawn and encoded.
void drawing::decodeonce(decoding& d, convert::pngwriter& writer) {
  std::call_once(d.once, [&] {
    const hcstack::bitmap& b = content_.bitmaps[d.index];
    decodebitmap(d, reinterpret_cast<const char*>(b.block.data()), b.block.size(), b.layout);
    if (d.usable) d.encoding = writer.encode(d.pict, false, d.png);
    if (d.usable) prewrite(job_.folder, d.encoding, d.png, d.file);
  });
}

void drawing::work(job& j, worker& w) {
  if (j.load) decodeonce(*j.load, w.writer);
  if (!j.card) return;
  if (j.bg) decodeonce(*j.bg, w.writer);
  if (j.cp) decodeonce(*j.cp, w.writer);
  const hcstack::card* c = &content_.cards[j.index];
  composecard(w.drawn, content_, c, j.bg && j.bg->usable ? &j.bg->pict : nullptr,
              j.cp && j.cp->usable ? &j.cp->pict : nullptr, w.paint ? &w.paint->drawer() : nullptr,
              j.icons);
  j.width = w.drawn.width;
  j.height = w.drawn.height;
  j.encoding = w.writer.encodebits(w.drawn.bits.data(), j.width, j.height, w.drawn.rowbytes, j.png);
  prewrite(job_.folder, j.encoding, j.png, j.file);
}

std::unique_ptr<worker> drawing::makeworker() {
  auto w = std::make_unique<worker>();
  w->notes = &fontnotes_;
  if (facts_.partsdrawn) {
    w->paint = std::make_unique<painter>(content_, job_.ownfonts, job_.icons, setup_);
  }
  return w;
}

// What loading a bitmap does, in the stack's order: a block is reported
// once, and its PNG written when it can be drawn. Returns whether it can.
bool drawing::loadbitmap(decoding& d) {
  bitmapstate& b = bstate_[d.index];
  const hcstack::bitmap& block = content_.bitmaps[d.index];
  if (!d.why.empty())
    report_.problem("BMAP #" + std::to_string(block.id) + " at " + std::to_string(block.offset), d.why);
  b.usable = d.usable;
  b.decoded = true;
  b.damaged = d.damaged || !d.usable;
  b.tried = true;
  if (b.usable) {
    writebitmap(d);
  } else {
    b.refused = d.why;
  }
  return b.usable;
}

void drawing::writebitmap(decoding& d) {
  bitmapstate& b = bstate_[d.index];
  std::string reason;
  const std::string path = job_.folder + "/" + blockfile("BMAP", b.id);
  if (const int error = writeencoded(path, d.encoding, d.png, d.file, reason); error != 0) {
    report_.writefailed(path, error, reason);
    b.notwritten = reason;
    return;
  }
  b.written = true;
  b.width = d.pict.gwidth();
  b.height = d.pict.gheight();
  ++counts_.bitmapswritten;
}

// For the first card of a background: what is to be said of the background.
void drawing::backgroundnotes(std::size_t g, const job& j) {
  bgnotes_.clear();
  if (g == 0) return;
  const auto& back = content_.backgrounds[g - 1];
  if (!back.whole) {
    bgnotes_.push_back("its background's block is damaged: drawn without its picture");
  } else if (missingbitmap(back) != 0) {
    bgnotes_.push_back("its background's picture " + blocktitle("BMAP", missingbitmap(back)) +
                       " is not in the stack");
  } else if (j.bg) {
    if (!j.bg->usable) {
      bgnotes_.push_back("its background's picture " + blocktitle("BMAP", back.bitmap) +
                         " could not be drawn: " + bstate_[j.bg->index].refused);
    } else if (bstate_[j.bg->index].damaged) {
      bgnotes_.push_back("its background's picture is damaged: drawn as far as it could be read");
    }
  }
}

void drawing::commitcard(job& j) {
  facts_.icons.insert(facts_.icons.end(), j.icons.begin(), j.icons.end());
  const auto& c = content_.cards[j.index];
  indexcard& cs = cstate_[j.index];
  std::vector<std::string> notes;
  if (missingbitmap(c) != 0) {
    notes.push_back("its picture " + blocktitle("BMAP", missingbitmap(c)) + " is not in the stack");
  }
  if (missingbackground(c) != 0) {
    notes.push_back("its background " + blocktitle("BKGD", missingbackground(c)) +
                    " is not in the stack");
  }
  if (j.cp && !j.cp->usable) {
    notes.push_back("its picture " + blocktitle("BMAP", c.bitmap) +
                    " could not be drawn: " + bstate_[j.cp->index].refused);
  } else if (j.cp && bstate_[j.cp->index].damaged) {
    notes.push_back("its picture is damaged: drawn as far as it could be read");
  }
  notes.insert(notes.end(), bgnotes_.begin(), bgnotes_.end());
  for (const std::string& n : notes) cs.note += (cs.note.empty() ? "" : "; ") + n;
  std::string reason;
  const std::string path = job_.folder + "/" + blockfile("CARD", c.id);
  if (const int error = writeencoded(path, j.encoding, j.png, j.file, reason); error == 0) {
    cs.written = true;
    cs.width = j.width;
    cs.height = j.height;
    ++counts_.cardswritten;
  } else {
    report_.writefailed(path, error, reason);
    cs.note = "not written: " + reason;
  }
  report_.progress("cards", ++cardsdone_, content_.cards.size());
}

void drawing::commit(job& j) {
  if (j.load) loadbitmap(*j.load);
  if (!j.card) return;
  const std::size_t g = groupof(content_.cards[j.index]);
  if (g != lastgroup_) {
    lastgroup_ = g;
    backgroundnotes(g, j);
  }
  commitcard(j);
}

// Bitmaps no card or background led to.
void drawing::rest() {
  std::vector<job> jobs;
  for (std::size_t i = 0; i < used_.size(); ++i) {
    if (used_[i]) continue;
    jobs.emplace_back();
    jobs.back().load = std::make_shared<decoding>();
    jobs.back().load->index = i;
  }
  std::size_t done = 0;
  base::runjobs(
      jobs, job_.threads, [&] { return makeworker(); },
      [&](job& j, worker& w) { work(j, w); },
      [&](job& j) {
        loadbitmap(*j.load);
        report_.progress("bitmaps", ++done, jobs.size());
      });
  report_.done();
}

void drawing::index() {
  facts_.fontnotes.assign(fontnotes_.begin(), fontnotes_.end());
  const std::string path = job_.folder + "/index.html";
  const int error = base::replacewith(path, base::outputkind::infolder,
                                      pictureindex(facts_, cstate_, {bstate_.begin(), bstate_.end()}));
  if (error != 0) report_.writefailed(path, error, base::errortext(error));
}

picturecounts drawing::run() {
  std::vector<job> jobs = plan();
  // Only the jobs hold the decodings now, so each is let go after its last.
  used_.assign(planned_.size(), false);
  for (std::size_t i = 0; i < planned_.size(); ++i) used_[i] = planned_[i] != nullptr;
  planned_.clear();
  base::runjobs(
      jobs, job_.threads, [&] { return makeworker(); }, [&](job& j, worker& w) { work(j, w); },
      [&](job& j) { commit(j); });
  report_.done();
  rest();
  index();
  return counts_;
}

}  // namespace

picturecounts writepictures(const picturejob& job, picturereport& report) {
  drawing d(job, report);
  return d.run();
}

}  // namespace render
