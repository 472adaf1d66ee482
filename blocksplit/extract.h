// The block loop of blocksplit: list the blocks of a stack, or write the
// selected ones to block files, and say what went wrong without ending the
// process, so that other programs and the fuzz target can run it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/files.h"
#include "base/problem.h"
#include "blocksplit/stackblocks.h"

enum class splitmode { list, extract };

struct splitoptions {
  splitmode mode = splitmode::extract;
  std::int32_t type = 0;  // type code to select; 0 selects every type
  std::int32_t id = 0;    // id to select; 0 selects every id
  std::string outdir = ".";
};

enum class problemkind {
  cutshort,     // the stack ends inside a block (it was still handled)
  leftover,     // 1 to 3 bytes after the last block
  badsize,      // block size below 12: the stack is malformed from there
  readerror,    // reading the stack failed (a block begun was still handled)
  badname,      // a selected block whose name cannot be a file name
  writefailed,  // a block file could not be written; nothing left at its name
};

struct splitproblem {
  problemkind kind;
  std::uint64_t offset = 0;     // of the block concerned
  const char* name = "";        // its block name
  const char* file = "";        // writefailed: the block file, outdir included
  std::int32_t declared = 0;    // cutshort, badsize: the block size read
  std::size_t present = 0;      // cutshort, readerror: bytes of it present
  int error = 0;                // readerror: errno; writefailed: an error
                                // code of base/files.h
  // cutshort, leftover, badsize, readerror: the problem (blockproblem()).
  base::problem what;
};

struct splitsink {
  // Listing mode, once per block with its name; returning false stops the
  // loop (the listing could not be written).
  std::function<bool(const char* name)> listed;
  // Each problem, as it happens.
  std::function<void(const splitproblem&)> problem;
};

struct splitresult {
  std::size_t blocks = 0;    // blocks read, whole or cut short
  std::size_t selected = 0;  // blocks the type and id chose, written or not
  std::size_t written = 0;   // block files written
  std::size_t problems = 0;  // problems reported
  bool stopped = false;      // the listing callback asked to stop
  bool ok() const { return problems == 0 && !stopped; }
};

// Runs the block loop over the stack at fd (see stackreader) until its end,
// a malformed block size or a read error. `seen`, when given, is handed
// every block after it was handled, the last one (`end` or the one that
// ended the loop) included.
splitresult splitstack(int fd, const splitoptions& options, const splitsink& sink,
                       const std::function<void(stackblock&)>& seen = nullptr);

// Writes n bytes as the file `dir`/`file`, a file in an output folder as
// base::replacefile writes it: the name never shows a partial block, an
// existing file or symbolic link there is replaced, not written through, and
// a directory, FIFO or device of that name is left alone, and so is the
// file `avoid` (the stack being read). On failure returns false with the
// error code in `error` and leaves nothing behind.
bool writeblockfile(const std::string& dir, const char* file, const char* bytes, std::size_t n,
                    int& error, const base::fileid& avoid = {});

// The type filter for a four-byte blocktype argument: upper-cased, then
// taken as a type code.
std::int32_t typefilter(const char* arg);

// The id filter from an id argument, read the way atoi reads it (leading
// white space, a sign, digits up to the first non-digit; 0 without digits).
// Returns false when the number lies outside the 32-bit signed range.
bool parseid(const char* arg, std::int32_t& id);
