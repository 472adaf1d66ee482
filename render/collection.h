// A collection of stacks as one website: each stack's own site in a folder
// below the collection's index, the links of a `go` from one stack to
// another, and one search over every stack's cards.
//
// A `go` names a stack the way HyperCard found it: by its name in any case,
// with or without ".stak", or by a Mac path ("Disk:Folder:Name") whose last
// part is the name. `go home` leads to the collection's Home stack when it
// holds one. A name two stacks of the collection share leads to the first.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "render/site.h"
#include "stack/stack.h"

namespace render {

// A stack's name as a `go` is matched against it: the last part of a Mac
// path, ASCII lower case, without a trailing ".stak".
std::string stackkey(std::string_view name);

// What the collection knows of one stack before its pages are written.
struct collectionstack {
  std::string name;  // the stack's name (its file's, or FINDER.DAT's)
  std::string site;  // its site's folder below the collection's, '/' between parts
  std::vector<std::string> cardnames;
  std::vector<int> cardids;
};

// The cards' names and ids of a stack that was read.
collectionstack cardsof(const hcstack::stack& st);

class collectionlinks {
 public:
  explicit collectionlinks(std::vector<collectionstack> stacks);
  // The link from the pages of stack `from` (its index in the collection)
  // for a go to another stack or home; "" when the collection does not hold
  // it. A card named, by name, id or number, and found: its page; else the
  // stack's index page.
  std::string href(std::size_t from, const gostatement& g) const;
  const std::vector<collectionstack>& stacks() const { return stacks_; }

 private:
  std::vector<collectionstack> stacks_;
  std::map<std::string, std::size_t> bykey_;
};

// One stack's cards as entries of the collection's search index (JSON
// objects joined by ',', no brackets): {"href", "stack", "number", "name",
// "text"}, href below the collection's folder.
std::string collectionsearch(const hcstack::stack& st, const collectionstack& where);

// The collection's index page: a table of the stacks from their summaries
// (hcstack::summaryjson lines, in the stacks' order, one per stack of
// `stacks`), each name a link to its site, and one search box over every
// stack (search.js: `var hcCollection = [...]`, and collection.js, the
// search script of a stack's site, render::findjs).
std::string collectionindex(const std::vector<collectionstack>& stacks,
                            const std::vector<std::string>& summaries);

}  // namespace render
