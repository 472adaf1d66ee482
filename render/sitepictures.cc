#include "render/sitepictures.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "base/files.h"
#include "base/workers.h"
#include "picture/png.h"
#include "render/compose.h"
#include "render/site.h"

namespace render {

namespace {

// A bitmap block decoded by the first worker that needs it, once.
struct lazy {
  const hcstack::bitmap* block = nullptr;
  std::string what;  // "card 3001", the layer it is first drawn for
  std::once_flag once;
  decoded d;
};

struct cardjob {
  std::size_t index = 0;
  std::shared_ptr<lazy> bg, cp;
  std::string png[2];  // pictures only, with parts
  bool encoded[2] = {false, false};
  std::string reason[2];
  base::unnamedfile file[2];  // the same, written by the worker, to be named
  std::vector<missingicon> icons;
  carddrawing page;  // the fields' text as drawn with the parts, and the size
};

// One worker's fonts, drawer and PNG encoder; its fonts' notes are kept in
// `notes` when it ends (on the calling thread, when the pool ends).
struct cardworker {
  cardworker(const hcstack::stack& st, std::shared_ptr<const bitmapfaces> own,
             const iconset* icons, std::shared_ptr<fontsetup> setup, std::set<std::string>& notes,
             unsigned threads)
      : paint(st, std::move(own), icons, std::move(setup)),
        writer(base::outputkind::infolder, {}, convert::pngwriter::cachebudget / std::max(1u, threads)),
        notes(notes) {}
  ~cardworker() {
    for (const std::string& n : paint.notes()) notes.insert(n);
  }
  painter paint;
  // The images kept for reuse (the cards that show a background's picture
  // alone) cost the one writer's budget over all the workers.
  convert::pngwriter writer;
  canvas drawn;
  std::set<std::string>& notes;
};

// A job per card, each layer's picture one decoding for all the cards that
// show it, held while a job needs it.
std::vector<cardjob> plan(const hcstack::stack& content) {
  std::map<long, std::shared_ptr<lazy>> made;
  auto layer = [&](const hcstack::layer& l, const std::string& what) -> std::shared_ptr<lazy> {
    if (l.bitmap == 0 || l.hide_picture) return nullptr;
    const long at = content.findbitmap(l.bitmap);
    if (at < 0) return nullptr;
    auto& slot = made[at];
    if (!slot) {
      slot = std::make_shared<lazy>();
      slot->block = &content.bitmaps[static_cast<std::size_t>(at)];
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
  return jobs;
}

int writeone(const std::string& path, const std::string& png) {
  base::replacefile file;
  int e = file.open(path, base::outputkind::infolder);
  if (e == 0) e = file.write(png.data(), png.size());
  if (e == 0) e = file.commit();
  return e;
}

}  // namespace

sitepictures writesitepictures(const sitepicturejob& job, picturereport& report) {
  const hcstack::stack& content = *job.content;
  const std::size_t n = content.cards.size();
  sitepictures out;
  out.layers.assign(n, false);
  out.drawn.assign(n, false);
  std::vector<cardjob> jobs = plan(content);
  auto picture = [&](const std::shared_ptr<lazy>& l) -> const ::picture* {
    if (!l) return nullptr;
    std::call_once(l->once,
                   [&] {
                     decodebitmap(l->d, reinterpret_cast<const char*>(l->block->block.data()),
                                  l->block->block.size(), l->block->layout);
                   });
    return l->d.usable ? &l->d.pict : nullptr;
  };
  auto work = [&](cardjob& j, cardworker& w) {
    const ::picture* bg = picture(j.bg);
    const ::picture* cp = picture(j.cp);
    for (int k = 0; k < 2; ++k) {
      w.paint.drawer().keeptext(k == 0 ? nullptr : &j.page.fields);
      composecard(w.drawn, content, &content.cards[j.index], bg, cp,
                  k == 0 ? nullptr : &w.paint.drawer(), j.icons);
      w.paint.drawer().keeptext(nullptr);
      j.page.size = {w.drawn.width, w.drawn.height};
      const base::problem p = w.writer.encodebits(w.drawn.bits.data(), w.drawn.width,
                                                  w.drawn.height, w.drawn.rowbytes, j.png[k]);
      j.encoded[k] = p.ok();
      j.reason[k] = p.sentence;
      // Written here into a file of its own, so that the committing thread
      // has only to name it; where that cannot be, the commit writes it.
      if (j.encoded[k] && j.file[k].make(job.folder) == 0) {
        j.file[k].write(j.png[k].data(), j.png[k].size());
      }
    }
  };
  std::set<const hcstack::bitmap*> told;  // damaged pictures told once each
  auto commit = [&](cardjob& j) {
    for (const std::shared_ptr<lazy>& l : {j.bg, j.cp}) {
      if (!l || !l->d.damaged || !told.insert(l->block).second) continue;
      report.problem("BMAP #" + std::to_string(l->block->id) + " at " + std::to_string(l->block->offset),
                     l->d.why + " (the picture of " + l->what +
                         ", drawn as far as it could be read)");
    }
    const std::string names[2] = {picturename(j.index, n), drawnname(j.index, n)};
    for (int k = 0; k < 2; ++k) {
      const std::string path = job.folder + "/" + names[k];
      const bool named = j.encoded[k] && j.file[k].made() && j.file[k].place(path) == 0;
      const int e = j.encoded[k] && !named ? writeone(path, j.png[k]) : 0;
      if (!j.encoded[k] || e != 0) {
        report.writefailed(path, e, j.encoded[k] ? base::errortext(e) : j.reason[k]);
      }
      (k == 0 ? j.page.picture : j.page.drawn) = j.encoded[k] && e == 0;
      std::string().swap(j.png[k]);
    }
    out.layers[j.index] = j.page.picture;
    out.drawn[j.index] = j.page.drawn;
    if (job.drawn) job.drawn(j.index, j.page);
    report.progress("cards", j.index + 1, n);
  };
  std::set<std::string> notes;
  const std::shared_ptr<fontsetup> setup = newfontsetup();  // shared by the workers' fonts
  base::runjobs(
      jobs, job.threads,
      [&] {
        return std::make_unique<cardworker>(content, job.ownfonts, job.icons, setup, notes,
                                            job.threads);
      },
      work, commit);
  report.done();
  out.notes.assign(notes.begin(), notes.end());
  return out;
}

}  // namespace render
