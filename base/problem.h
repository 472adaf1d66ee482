// The one shape of a fault found in bytes from outside: what kind of fault,
// what it concerns (an object, an offset, or both) and a sentence that says
// it. Libraries return it (one, or a list of what they met) and never print;
// a program prints each through base::diag, so every reader's faults read
// alike:
//
//   object at offset: sentence     "CARD #3004 at 40960: part 3 cut short"
//   object: sentence               "._Home: resource map cut short"
//   sentence                       "block size 4 at offset 120", "not a stack"
//
// An offset with no object is for the program to sort or count by; the
// sentence says it in words where it matters.
#pragma once

#include <cstdint>
#include <string>

namespace base {

enum class problemkind {
  none,         // no fault: the value means "ok"
  cutshort,     // the bytes end inside something they declare
  malformed,    // a value that cannot be right (a size, a rectangle, an id)
  trailing,     // bytes beyond the end of what was declared; nothing lost
  toolarge,     // beyond a documented limit; refused before any allocation
  unsupported,  // recognised, but a form this project does not read
  readerror,    // reading failed: the sentence gives the system's reason
  writeerror,   // writing or encoding an output failed: the sentence gives why
};

struct problem {
  static constexpr std::uint64_t nooffset = UINT64_MAX;

  problemkind kind = problemkind::none;
  std::string object;               // "CARD #3004", a file; "" for the input as a whole
  std::uint64_t offset = nooffset;  // where in the input, as the reader documents it
  std::string sentence;             // what is wrong, in words, with no object or offset

  bool ok() const { return kind == problemkind::none; }
  bool hasoffset() const { return offset != nooffset; }
};

// A problem of `kind` at `offset` (of the input as a whole).
problem problemat(problemkind kind, std::uint64_t offset, std::string sentence);
// A problem of `kind` concerning `object`, at `offset` when one is given.
problem problemin(problemkind kind, std::string object, std::string sentence,
                  std::uint64_t offset = problem::nooffset);

// The problem as one line's reason, in the shapes shown above ("" for none).
std::string problemtext(const problem& p);

// A short name for each kind ("cut short", "malformed", ...), for a program
// that lists problems by kind (JSON, a summary).
const char* problemkindname(problemkind kind);

}  // namespace base
