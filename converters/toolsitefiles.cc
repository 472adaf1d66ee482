#include "converters/toolsitefiles.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>
#include <set>
#include <utility>
#include <vector>

#include "base/diag.h"
#include "base/files.h"
#include "base/text.h"
#include "base/workers.h"
#include "converters/tool.h"
#include "converters/toolsite.h"
#include "render/bitmapfont.h"
#include "render/sitepictures.h"
#include "resource/fork.h"
#ifdef HC_WITH_SOUND
#include "resource/sound.h"
#endif

namespace convert {

bool putsitefile(stackreport& r, const std::string& dir, const std::string& name,
                 std::initializer_list<std::string_view> pieces) {
  if (const int e = base::writeinfolder(dir, name, pieces); e != 0) {
    r.say(dir + "/" + name, "cannot write: " + base::errortext(e));
    return false;
  }
  ++r.files;
  return true;
}

bool putsitefile(stackreport& r, const std::string& dir, const std::string& name,
                 std::string_view bytes) {
  return putsitefile(r, dir, name, {bytes});
}

void sitereporter::problem(const std::string& what, const std::string& reason) {
  r_.say(stack_, what.empty() ? reason : base::showcontrol(what) + ": " + reason);
  failed = true;
}

void sitereporter::writefailed(const std::string& path, int, const std::string& reason) {
  r_.say(path, "cannot write: " + reason);
  failed = true;
}

std::map<std::string, std::string> writesitesounds(stackreport& r, const std::string& dir,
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
    const resource::entry* found = chain.findnamed("snd ", name, &forkfile);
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
    if (putsitefile(r, dir, file, wav)) {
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

namespace {

// What a site holds beside its card pages: their scripts and style, and the
// search index; false when one could not be written.
bool writeshared(stackreport& r, const std::string& dir, const hcstack::stack& st) {
  bool ok = putsitefile(r, dir, "site.css", render::sitecss);
  ok &= putsitefile(r, dir, "page.js", render::pagejs);
  ok &= putsitefile(r, dir, "find.js", render::findjs);
  // The index made once, written as search.json and inside search.js as it
  // is made.
  piecefiles index(r, dir, {"search.json", "search.js"});
  index.add(1, render::searchprefix);
  render::searchjson(st, [&](std::string_view piece) {
    index.add(0, piece);
    index.add(1, piece);
  });
  index.add(1, render::searchsuffix);
  ok &= index.commit();
  return ok;
}

// What was kept of the diagnostics of files written earlier than they are
// told, told now.
void tell(stackreport& r, stackreport& kept) {
  for (const auto& [what, reason] : kept.said) r.say(what, reason);
  r.files += kept.files;
  kept.said.clear();
  kept.files = 0;
}

// The site's sounds, made at once with one thread; with more, on a thread
// of their own while the first cards are drawn, as the first compressed
// sound opens libavcodec (some 30 ms).
class soundsbeside {
 public:
  soundsbeside(stackreport& said, const std::string& dir, const hcstack::stack& st,
               const resource::forkchain& chain, unsigned threads) {
    if (threads <= 1) {
      made_ = writesitesounds(said, dir, st, chain, ok);
      return;
    }
    const base::heldsignals held;  // the tempfiles' signals go to the main thread
    making_ = std::async(std::launch::async, [&said, &dir, &st, &chain, this] {
      return writesitesounds(said, dir, st, chain, ok);
    });
  }

  // Puts the sounds in `into` once they are made, waiting for them when
  // told to; true once they are there.
  bool take(bool wait, std::map<std::string, std::string>& into) {
    if (making_.valid()) {
      if (!wait && making_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
      made_ = making_.get();
    }
    if (!taken_) into = std::move(made_);
    taken_ = true;
    return true;
  }

  bool ok = true;  // every sound file written

 private:
  std::future<std::map<std::string, std::string>> making_;
  std::map<std::string, std::string> made_;
  bool taken_ = false;
};

}  // namespace

bool writestacksite(stackreport& r, const std::string& dir, const hcstack::stack& st,
                    render::siteinfo& info, const sitesources& from, sitereporter& said) {
  // Each card's page is written as soon as its pictures are: the text as
  // drawn, several times the size of the text, is then held for a few cards
  // at a time; those drawn before the sounds they play are made wait for
  // them, a few windows of the pictures' threads at most. What the files
  // say is told in the order pictures, sounds, shared files, pages.
  bool ok = true;
  stackreport sounds, pages;
  soundsbeside making(sounds, dir, st, *from.chain, from.threads);
  std::vector<std::pair<std::size_t, render::carddrawing>> waiting;
  const std::size_t mostwaiting = 16 * std::size_t(from.threads);
  std::size_t written = 0;
  auto writepage = [&](std::size_t i, const render::carddrawing& drawing) {
    piecefiles page(pages, dir, {render::pagename(i, st.cards.size())});
    render::cardpage(st, info, i, drawing, [&](std::string_view piece) { page.add(0, piece); });
    if (page.commit()) {
      ++written;
    } else {
      ok = false;
    }
  };
  // True once the sounds are made and the pages that waited written.
  auto soundsmade = [&](bool wait) {
    if (!making.take(wait || waiting.size() >= mostwaiting, info.sounds)) return false;
    for (const auto& [i, drawing] : waiting) writepage(i, drawing);
    std::vector<std::pair<std::size_t, render::carddrawing>>().swap(waiting);
    return true;
  };
  render::sitepicturejob job;
  job.content = &st;
  job.icons = from.icons;
  // The stack's own bitmap fonts first, for the sizes they carry.
  job.ownfonts = render::bitmapfaces::fromforks(from.chain->forks());
  job.threads = from.threads;
  job.folder = dir;
  job.drawn = [&](std::size_t i, const render::carddrawing& drawing) {
    if (soundsmade(false)) {
      writepage(i, drawing);
    } else {
      waiting.emplace_back(i, drawing);
    }
  };
  render::sitepictures drawn = render::writesitepictures(job, said);
  soundsmade(true);
  ok &= making.ok;
  info.picture = std::move(drawn.layers);
  info.drawn = std::move(drawn.drawn);
  for (const std::string& note : drawn.notes) {
    if (std::find(info.fontnotes.begin(), info.fontnotes.end(), note) == info.fontnotes.end())
      info.fontnotes.push_back(note);
  }
  tell(r, sounds);
  ok &= writeshared(r, dir, st);
  tell(r, pages);
  ok &= putsitefile(r, dir, "index.html", render::indexpage(st, info));
  const render::linkcount lc = render::countlinks(st);
  r.print(counted(written, "card page", "card pages") + " written to " + dir + "; " +
          counted(lc.links, "button", "buttons") + " link to cards, " +
          std::to_string(lc.others) + " do not\n");
  return ok;
}

}  // namespace convert
