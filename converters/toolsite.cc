#include "converters/toolsite.h"

#include <memory>

#include "base/bytes.h"
#include "base/files.h"
#include "base/workers.h"
#include "converters/tool.h"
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
  const render::collectionlinks* links = links_.get();
  return [links, k](const render::gostatement& g) { return links->href(k, g); };
}

void sitecollection::keep(const stacktarget& t, const resource::opened& in,
                          const hcstack::stack& st, stackreport& r) const {
  if (!links_) return;
  const hcstack::summaryfacts facts = stackfacts(in, st, t.member->name);
  r.kept = {hcstack::summaryjson(st, t.member->path, facts),
            render::collectionsearch(st, links_->stacks()[t.index])};
}

void sitecollection::commit(const stacktarget& t, stackreport& r) {
  if (!links_ || t.index >= summaries_.size()) return;
  if (r.kept.size() == 2) {
    summaries_[t.index] = std::move(r.kept[0]);
    if (!r.kept[1].empty()) search_ += (search_.empty() ? "" : ",") + r.kept[1];
  } else {
    hcstack::summaryfacts facts;
    facts.name = t.member->name;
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
  put("collection.js", {render::collectionjs});
  return status;
}

}  // namespace convert
