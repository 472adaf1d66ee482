// stack2html over several stacks: the collection's site. Before any page is
// written every stack's cards are read (their names and ids), so that a
// `go` from one stack to another becomes a link (render/collection.h); each
// stack's work keeps its summary line and its search entries, and at the end
// the collection's index page, search index and script are written into
// OUT.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "converters/toolstacks.h"
#include "render/collection.h"
#include "resource/input.h"
#include "stack/collection.h"
#include "stack/stack.h"

namespace convert {

class sitecollection {
 public:
  // Reads the cards of the stacks found, on `threads` threads; `below` is
  // each one's site folder below OUT.
  void prepare(const hcstack::collection& found, const std::vector<std::string>& below,
               unsigned threads);
  bool active() const { return links_ != nullptr; }
  // The links to other stacks from the pages of stack k.
  std::function<std::string(const render::gostatement&)> linksfor(std::size_t k) const;
  // Keeps, in r, what the index needs of stack k: its summary and search
  // entries. Called on the stack's worker.
  void keep(const stacktarget& t, const resource::opened& in, const hcstack::stack& st,
            stackreport& r) const;
  // Takes what keep() kept (or, for a stack that could not be read, says so).
  void commit(const stacktarget& t, stackreport& r);
  // Writes OUT/index.html, search.js and collection.js; 0, or 1 when one
  // could not be written (said as "program: file: cannot write: reason").
  int finish(const char* program, const std::string& out) const;

 private:
  std::unique_ptr<render::collectionlinks> links_;
  std::vector<std::string> summaries_;
  std::string search_;
};

}  // namespace convert
