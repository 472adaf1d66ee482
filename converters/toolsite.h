// stack2html over several stacks: the collection's site. Before any page is
// written every stack's cards are read (their names and ids), so that a
// `go` from one stack to another becomes a link (render/collection.h); each
// stack's work keeps its summary line and its search entries, and at the end
// the collection's index page, search index and script are written into
// OUT.
#pragma once

#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "base/files.h"
#include "converters/toolstacks.h"
#include "render/collection.h"
#include "resource/forkchain.h"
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
  // entries; `chain` (the stack's fork, then the --resources forks) tells
  // which externals its scripts call are there. Called on the stack's worker.
  void keep(const stacktarget& t, const resource::opened& in, const hcstack::stack& st,
            const resource::forkchain& chain, stackreport& r) const;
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

// Files of one site written as they are made, pieces gathered into writes
// of 64 KiB, each file put in place only when all of it was written.
class piecefiles {
 public:
  piecefiles(stackreport& r, const std::string& dir, std::vector<std::string> names);
  void add(std::size_t k, std::string_view piece);
  // True when every file was written and is in place (each one that was
  // not said as "dir/name: cannot write: reason").
  bool commit();

 private:
  void flush(std::size_t k);
  stackreport& r_;
  const std::string& dir_;
  std::vector<std::string> names_;
  std::vector<base::replacefile> files_;
  std::vector<int> errors_;
  std::vector<std::string> held_;
};

}  // namespace convert
