// What the converter programs share: one shape for every diagnostic, reading
// a whole input file into one buffer of its exact length, the rules that name
// the output files, and the decode and write steps with their messages.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/io.h"
#include "picture/picture.h"
#include "resource/forkchain.h"

namespace convert {

// Prints "program: what: reason" as one line on standard error (base::diag).
void report(const char* program, const std::string& what, const std::string& reason);

// A whole input file.
using input = base::wholefile;

// Files of this size or more are refused rather than read.
constexpr std::size_t maxinput = std::size_t(1) << 31;

// Reads the file at path whole (regular files, pipes and devices alike).
// On failure reports "program: path: reason" and returns false.
bool readinput(const char* program, const char* path, input& in);
// The same with a smaller cap than maxinput (inputs of `limit` bytes or more
// are refused); for tests of the cap.
bool readinput(const char* program, const char* path, input& in, std::size_t limit);

// Checks that `in` holds a bitmap block (at least its 64-byte header, type
// BMAP). Otherwise reports "program: path: ..." saying what it is instead (its
// block type, or too short) and returns false.
bool checkbitmap(const char* program, const char* path, const input& in);

// The four type bytes as they may be shown in a message: printable ASCII as
// it is, a backslash or double quote escaped, every other byte as \xHH.
std::string showtype(const char* type);

// Output names derived from the input path (the whole path is kept, so the
// outputs land next to the input):
//   woba2rbit: a trailing ".woba" becomes ".rbit", else ".rbit" is appended;
//   woba2pbm:  ".pbm" and "_mask.pbm" are appended.
std::string rbitname(const std::string& inputpath);
std::string pbmname(const std::string& inputpath);
std::string pbmmaskname(const std::string& inputpath);
// The mask image's name when the bitmap image's name is given: a trailing
// ".pbm" taken off, then "_mask.pbm" added.
std::string masknamefor(const std::string& bitmappath);

// How decoding went.
enum class decoded {
  whole,    // every row decoded
  damaged,  // the picture holds what decoded soundly; a warning was printed
  refused,  // nothing to write; an error was printed
};

// Decodes the bitmap block in `in` into pict with the length-bounded decoder
// and prints the diagnostic for a block that breaks its limits:
//   "program: path: warning: <problem> at offset N"   (damaged)
//   "program: path: <problem> at offset N"            (refused)
decoded decode(const char* program, const char* path, const input& in, picture& pict);

// Reads the block file at path, checks that it holds a bitmap block and
// decodes it into pict: readinput, checkbitmap and decode in one, the input
// released before returning. `refused` when any step leaves nothing to write.
// The first 8 bytes are looked at before the rest is read, so a stream that
// is plainly no bitmap block is refused at once. `id`, when given, receives
// the input's identity (to refuse writing onto it).
decoded load(const char* program, const char* path, picture& pict, base::fileid* id = nullptr);

// One of picture's appending writers.
using writer = int (picture::*)(const char*, const base::appendrule&) const;

// Appends pict to the file at path with `write`, by `rule` (see
// base::append). On failure reports "program: path: cannot write: reason"
// and returns false. (The writers leave an existing file as it was and
// remove one that they created.)
bool writeoutput(const char* program, const std::string& path, const picture& pict, writer write,
                 const base::appendrule& rule = {});

// Before anything is written to `out`, a named output ("-" for standard
// output only): status 2 with the message when `out` or standard output is
// one of the files the program registered as its inputs
// (base::refuseinputs), or when `out` is a stack or a wrapped Mac file
// (resource::looksstack), which no output ever replaces or is appended to.
std::optional<int> refuseoutput(const char* program, const std::string& out);

// Adds every --resources FILE to `chain`, in order, and registers each as
// an input (base/inputs.h). A FILE that is missing, unreadable or holds no
// fork is "program: FILE: reason" and status 2, before anything is written;
// damage found in a fork is a warning line each, and sets `damaged`.
std::optional<int> openresources(const char* program, const std::vector<std::string>& files,
                                 resource::forkchain& chain, bool& damaged);

}  // namespace convert
