// The one way every program opens what the user gave it: a bare data fork,
// any wrapped form of a stack, and its resource fork wherever it was kept.
//
// The file is read whole and its form told from its bytes (wrapper.h). When
// the form carries no resource fork, one is looked for beside the file, in
// this order, and the first that holds one is used:
//   the file given with --rsrc (any form: raw fork, AppleDouble, MacBinary);
//   ._NAME in the same folder (AppleDouble);
//   __MACOSX/.../._NAME in the folder or one above, as zip archives made on
//     a Mac unpack;
//   NAME.rsrc, and NAME with its extension replaced by .rsrc (Home.stak ->
//     Home.rsrc);
//   RESOURCE.FRK/NAME (PC Exchange), and RESOURCE.FRK/SHORTNAME when the
//     folder's FINDER.DAT maps the long Mac name NAME to a short one.
// An AppleDouble file given as the input takes its data fork from NAME
// beside it, for ._NAME, the same way. A file beside the input is opened
// without following a link and without waiting, and read only when the open
// file is a regular one below the limit whose reading ends where its size
// says: a FIFO, a device, a link or a /proc file there is reported by name
// (a problem) and passed over, and can never stall a program or fill its
// memory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/problem.h"
#include "resource/wrapper.h"

namespace resource {

struct openoptions {
  std::string rsrcpath;  // --rsrc FILE; "" to look beside
  bool lookbeside = true;
  std::size_t limit = std::size_t(1) << 31;  // files this size or more are refused
};

struct opened {
  // Not ok() when nothing could be read (a read error, a file too large) or
  // the input is an archive or disk image we do not open (`unsupported`):
  // the sentence says why; the file's name is the caller's to add. Nothing
  // else is filled in then.
  base::problem failure;

  std::string data;  // the data fork
  bool hasdata = false;
  std::string rsrc;  // the resource fork
  bool hasrsrc = false;

  // Where each came from: the file and its form.
  std::string datafile;
  wrapper dataform = wrapper::bare;
  std::string rsrcfile;  // "" when there is no resource fork
  wrapper rsrcform = wrapper::bare;
  std::string name;      // the file name a wrapper kept, if any

  // Damage in the wrappers, one for each thing found, its object the file it
  // was found in (the input or one beside it); what could be saved is still
  // in data and rsrc.
  std::vector<base::problem> problems;
};

opened openstack(const std::string& path, const openoptions& options = {});

// The resource fork of `path` as one more place to find resources in (a
// Home stack, a System file, a font suitcase): the file read as --rsrc reads
// it (a raw fork or any wrapper holding one), or, for a data fork, its fork
// in the places openstack() looks beside it. Not hasrsrc when there is none:
// `failure` says why (its object is left to the caller). Wrapper damage is
// in `problems`.
opened openfork(const std::string& path, std::size_t limit = std::size_t(1) << 31);

// For readers that stream the data fork from a descriptor: a descriptor
// that reads the data fork of `path`, to be closed by the caller. A regular
// file that no wrapper claims (wrappedhead()) is given back as it is, read
// as it comes with no copy, and so are files whose start cannot be read (the
// reader then reports its own error) and anything that is not a regular
// file (a pipe is read once, so only bare data forks come through one). A
// wrapped file is opened as openstack() does and its data fork handed over
// in a memory file. -1 when there is no data fork: `info.failure` says
// why. Wrapper damage is in `info.problems` either way.
int datafork(const std::string& path, opened& info, const openoptions& options = {});

// The candidates looked at beside a data fork at `path`, in order.
std::vector<std::string> besidecandidates(const std::string& path);

// Registers every file that opening `path` with `options` read, as `in`
// tells them (the given file, the data fork beside an AppleDouble file, the
// resource fork, the --rsrc file, the candidates beside the stack), as the
// program's inputs (base/inputs.h), so that no output is ever written over
// one of them.
void registerinputs(const std::string& path, const openoptions& options, const opened& in);

// Whether path is a file this layer would open as a stack, or a Mac file in
// a wrapper or archive (wrappedhead()): a regular file whose first block is
// a STAK block, or whose start is a wrapper's. The first 4096 bytes are
// read, with O_NONBLOCK, so a FIFO at the name is never waited on; of text
// that may hold a BinHex line further in the rest is read a piece at a time
// until it tells, never held whole. A program never writes its output over
// such a file.
bool looksstack(const std::string& path);

// What a look at a file's start, as looksstack() takes it, says it is: no
// stack or Mac file; a stack (a bare data fork, or a wrapped file holding a
// data fork, or an archive this layer refuses); or a resource fork alone
// (AppleDouble, a raw fork), which belongs to a data fork beside it.
enum class filelook { other, stack, fork };
filelook lookat(const std::string& path);

}  // namespace resource
