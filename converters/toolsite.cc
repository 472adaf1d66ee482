/*
 * Gathers from several stacks what a shared index needs, and writes files piece by piece. prepare
 * has to run first: while links_ is null, linksfor gives an empty function and keep, commit and
 * finish do nothing. keep leaves a stack's texts in its own stackreport, commit moves them into
 * summaries_ and search_, and finish writes those out once the stacks are committed. commit takes
 * no lock, so its calls must not overlap.
 */
#include "converters/toolsite.h"

#include <cstdint>
#include <memory>


#include "base/bytes.h"
#include "base/files.h"
#include "base/workers.h"
#include "converters/tool.h"
#include "converters/toolcalls.h"
#include "stack/summary.h"

namespace convert {

void sitecollection::prepare(const hcstack::collection& found,
                             const std::vector<std::string>& below, unsigned threads) {
  struct job {
    const hcstack::member* m = nullptr;
    render::collectionstack cards;
  };
  std::vector<job> jobs(found.stacks.size());
  for (std::size_t k = 0; k < jobs.size(); ++k) jobs[k].m = &found.stacks[k];
  std::vector<render::collectionstack> stacks;
  struct nostate {};
  base::runjobs(
      jobs, threads, [] { return std::make_unique<nostate>(); },
      [](job& j, nostate&) {
        // Only the cards' names and ids: the problems are the page run's to say.
        const resource::opened in = resource::openstack(j.m->path, {});
        if (!in.failure.ok()) return;
        hcstack::options names;
        names.keepraw = false;
        j.cards = render::cardsof(hcstack::read(base::bytes(in.data), names));
      },
      [&](job& j) { stacks.push_back(std::move(j.cards)); });
  // Position k has to mean the same stack in stacks, found.stacks and below. A stack that did not
  // open still gets its empty entry, and the jobs have to be handed back in order.
  for (std::size_t k = 0; k < stacks.size(); ++k) {
    stacks[k].name = found.stacks[k].name;
    stacks[k].site = below[k];
  }
  links_ = std::make_unique<render::collectionlinks>(std::move(stacks));
  summaries_.assign(found.stacks.size(), "");
}

std::function<std::string(const render::gostatement&)> sitecollection::linksfor(
    std::size_t k) const {
  if (!links_) return nullptr;
  // The function returned holds a bare pointer, so it must not outlive this object or a second
  // prepare, which replaces links_.
  const render::collectionlinks* links = links_.get();
  return [links, k](const render::gostatement& g) { return links->href(k, g); };
}

void sitecollection::keep(const stacktarget& t, const resource::opened& in,
                          const hcstack::stack& st, const resource::forkchain& chain,
                          stackreport& r) const {
  if (!links_) return;
  hcstack::summaryfacts facts = stackfacts(in, st, t.member->name);
  addcalledexternals(facts, st, in, &chain);
  r.kept = {hcstack::summaryjson(st, t.member->path, facts),
            render::collectionsearch(st, links_->stacks()[t.index])};
}

void sitecollection::commit(const stacktarget& t, stackreport& r) {
  if (!links_ || t.index >= summaries_.size()) return;
  if (r.kept.size() == 2) {
    summaries_[t.index] = std::move(r.kept[0]);
    // Empty entries are skipped, so "a", "" and "b" join as "a,b" with no stray comma in the array
    // finish writes.
    if (!r.kept[1].empty()) search_ += (search_.empty() ? "" : ",") + r.kept[1];
  } else {
    hcstack::summaryfacts facts;
    facts.name = t.member->name;
    // Without both texts from keep, the first message said about the stack becomes the reason in
    // its summary.
    const std::string why = r.said.empty() ? "not read" : r.said.front().second;
    summaries_[t.index] = hcstack::summaryjson(hcstack::stack{}, t.member->path, facts, why);
  }
}

int sitecollection::finish(const char* program, const std::string& out) const {
  if (!links_) return 0;
  int status = 0;
  auto put = [&](const char* name, std::initializer_list<std::string_view> pieces) {
    if (const int e = base::writeinfolder(out, name, pieces); e != 0) {
      report(program, out + "/" + name, "cannot write: " + base::errortext(e));
      status = 1;
    }
  };
  put("index.html", {render::collectionindex(links_->stacks(), summaries_)});
  put("search.js", {"var hcCollection = [", search_, "];\n"});
  put("collection.js", {render::findjs});
  return status;
}

// r and dir are kept as references and must outlive this object. names_ is declared before the
// members sized from it, so it is initialised first.
piecefiles::piecefiles(stackreport& r, const std::string& dir, std::vector<std::string> names)
    : r_(r), dir_(dir), names_(std::move(names)), files_(names_.size()), errors_(names_.size()),
      held_(names_.size()) {
  for (std::size_t k = 0; k < names_.size(); ++k)
    errors_[k] = files_[k].open(dir_ + "/" + names_[k], base::outputkind::infolder);
}

void piecefiles::add(std::size_t k, std::string_view piece) {
  held_[k] += piece;
  // A threshold, not a cap: a piece of 70000 bytes goes out whole in one write.
  if (held_[k].size() >= 65536) flush(k);
}

bool piecefiles::commit() {
  bool ok = true;
  for (std::size_t k = 0; k < names_.size(); ++k) {
    flush(k);
    if (errors_[k] == 0) errors_[k] = files_[k].commit();
    if (errors_[k] != 0) {
      r_.say(dir_ + "/" + names_[k], "cannot write: " + base::errortext(errors_[k]));
      ok = false;
    } else {
      ++r_.files;
    }
  }
  return ok;
}

void piecefiles::flush(std::size_t k) {
  if (errors_[k] == 0 && !held_[k].empty())
    errors_[k] = files_[k].write(held_[k].data(), held_[k].size());
  // Cleared after an error too, so later pieces for a failed file do not pile up in memory.
  held_[k].clear();
}

}  // namespace convert
