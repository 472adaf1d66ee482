// Where a stack's icons, bitmap fonts and sounds are looked for: its own
// resource fork first, then the forks named with --resources (a Home stack,
// a System file, a font suitcase, a folder of such files), in the order
// given. The first fork that holds a resource of the type and id (or name)
// asked for gives it, so the stack's own always wins over the others, as it
// did in HyperCard, which looked in the stack, then the Home stack, then
// itself and the System file.
//
// Every file is opened by resource/input's rules (openfork()): a raw fork,
// AppleDouble, MacBinary, AppleSingle, BinHex, or a data fork with its fork
// beside it. A folder gives the forks of the regular files directly in it,
// in name order, each fork once (a data fork and its ._NAME are one fork);
// at most `maxfiles` files of a folder are looked at, and the extra forks
// together are at most `maxbytes`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/problem.h"
#include "resource/fork.h"

namespace resource {

class forkchain {
 public:
  static constexpr std::size_t maxfiles = 4096;
  static constexpr std::size_t maxbytes = std::size_t(1) << 31;

  // The stack's own fork, looked at first; its bytes are the caller's and
  // must outlive the chain. `file` is where it came from ("" for none).
  void own(base::bytes fork, std::string file);

  // Adds the forks of `path` (a file or a folder) after those already
  // there. A path that cannot be read, or holds no fork (nor any file of a
  // folder), gives the failure, its object left to the caller, and adds
  // nothing.
  base::problem add(const std::string& path);

  // The resource of that type and id, the first fork in order that has one;
  // nullptr when none does. `file`, when given, is set to its fork's file.
  const entry* find(const std::string& type, std::int16_t id,
                    std::string* file = nullptr) const;
  // The same by name: `name` in UTF-8, compared with the resource's name
  // (Mac Roman) without case in ASCII letters.
  const entry* findnamed(const std::string& type, const std::string& name,
                         std::string* file = nullptr) const;

  // Every ICON of the chain by id, the first fork's of each id.
  std::map<int, std::array<std::uint8_t, 128>> buttonicons() const;

  // The forks in order (the stack's own first, when it has one).
  std::vector<base::bytes> forks() const;
  // The files the extra forks came from, and wrapper damage found in them
  // (each problem's object is its file).
  std::vector<std::string> files() const;
  const std::vector<base::problem>& problems() const { return problems_; }

 private:
  struct link {
    std::string file;
    std::string bytes;  // owned for an extra fork; empty for the stack's own
    base::bytes fork;
    forkmap map;
  };
  void push(std::string file, std::string bytes);
  // The first resource `look` finds in a link, the links in order.
  template <class finder>
  const entry* first(finder look) const;

  std::unique_ptr<link> own_;
  std::vector<std::unique_ptr<link>> extra_;
  std::vector<base::problem> problems_;
  std::size_t total_ = 0;
};

}  // namespace resource
