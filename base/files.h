// Files that appear whole or not at all, and the rule for what may stand at
// an output's name.
//
// Two kinds of output name:
//   - named: one output the user named (or one named after the user's input,
//     beside it). It may be /dev/stdout, a FIFO or a device the user chose:
//     those are written straight into (/dev/stdin, /dev/stdout, /dev/stderr,
//     /dev/fd/N and /proc/self/fd/N through the descriptor itself, so that
//     a file behind it is written as the shell opened it, never replaced).
//     A symbolic link to a regular file has its target replaced, the link
//     kept, as the shell's `>` would.
//   - infolder: a file inside an output folder the program makes, under a name
//     the program chose (often from the input's own bytes). Nothing is ever
//     written through a symbolic link there: a link at the name is replaced by
//     the file. A FIFO, device or socket in the way is not touched and the
//     write fails with `notregular`, so the caller reports it and goes on.
// A regular file is written to a temporary file in the same directory and
// renamed onto the name once complete, so no reader meets a half-written
// file and a failed write leaves what was there as it was. The temporary
// name is short (".hc" and seven letters), so any name the file system
// takes for the final file works. While it exists it is registered in
// tempfiles.h, so SIGINT, SIGTERM and SIGHUP remove it.
//
// No output is ever written onto a file the program registered as one of
// its inputs (inputs.h): such a write fails with `samefile`, as one onto
// `avoid` does.
//
// Errors are returned as values: an errno value, or one of the codes below.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace base {

// Error codes beside errno values (all negative, errno values are positive).
constexpr int notregular = -1;   // a FIFO, device or socket stands at the name
constexpr int samefile = -2;     // the output is the input file itself
constexpr int toomanytemps = -3;  // no room left in the temporary file table
constexpr int islink = -4;       // a symbolic link at a name that is not followed

// What an error code means, for the reason part of a diagnostic.
std::string errortext(int error);

enum class outputkind { named, infolder };

// A file's identity, to tell whether two names are one file.
struct fileid {
  dev_t dev = 0;
  ino_t ino = 0;
  bool known = false;
};
fileid idof(int fd);

// One output being written. open(), write() any number of times, commit();
// dropped uncommitted (or after a failure) it removes its temporary file.
class replacefile {
 public:
  replacefile() = default;
  ~replacefile();
  replacefile(const replacefile&) = delete;
  replacefile& operator=(const replacefile&) = delete;

  // 0 or an error code. A directory at the name fails with EISDIR. When the
  // name (or, for a named output, the file a link there leads to) is
  // `avoid`, an input being read, it fails with `samefile` and nothing is
  // made: the output never takes the place of what is being rescued.
  int open(const std::string& path, outputkind kind, fileid avoid = {});
  // Writes all n bytes; 0 or an error code.
  int write(const void* data, std::size_t n);
  // Closes and renames the file into place; 0 or an error code.
  int commit();

 private:
  void discard();

  std::string final_;
  std::string temp_;
  int fd_ = -1;
  int slot_ = -1;
};

// A file written whole before it has a name, so that any thread may make
// and write it and the one that decides the order only names it: made
// unnamed in a folder (Linux's O_TMPFILE), it takes its name in place(), and
// if that never happens nothing is left behind, however the program ends.
// It only ever takes a name at which nothing stands: a caller that gets an
// error from make(), write() or place() writes the file through replacefile
// instead, which replaces what stands there by its own rules and says why
// it cannot.
class unnamedfile {
 public:
  unnamedfile() = default;
  ~unnamedfile();
  unnamedfile(unnamedfile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  unnamedfile& operator=(unnamedfile&& other) noexcept;
  unnamedfile(const unnamedfile&) = delete;
  unnamedfile& operator=(const unnamedfile&) = delete;

  // 0 or an error code (EOPNOTSUPP where such files cannot be made).
  int make(const std::string& dir);
  // All n bytes; 0 or an error code (the file is dropped then).
  int write(const void* data, std::size_t n);
  // The file under path, in its folder, if nothing stands there (EEXIST
  // otherwise); 0 or an error code. Either way the file is let go.
  int place(const std::string& path);
  bool made() const { return fd_ >= 0; }

 private:
  void drop();
  int fd_ = -1;
};

// The whole file at path in one go, as replacefile does it.
int replacewith(const std::string& path, outputkind kind, std::string_view bytes,
                fileid avoid = {});

// The file `name` in the output folder `dir`, written whole by the folder
// rule (outputkind::infolder). `name` must be one plain name: "", ".", ".."
// and names holding '/' are refused with EINVAL, so that nothing a stack
// holds can lead out of the folder. Every program that writes a folder
// writes its files through this. A name that is `avoid`, the input being
// read, fails with `samefile` (a stack may sit in the folder under a name
// the program would choose).
int writeinfolder(const std::string& dir, std::string_view name, std::string_view bytes,
                  fileid avoid = {});
// The same from pieces written one after another (a large text and what
// goes around it, never joined in memory).
int writeinfolder(const std::string& dir, std::string_view name,
                  std::initializer_list<std::string_view> pieces, fileid avoid = {});

// Makes the output folder at path (and the folders above it) unless it is
// there. With outputkind::named a link to a folder is followed; with
// outputkind::infolder (a folder name the program made from the input's) a
// link there is refused with `islink`. Something other than a folder at the
// name gives ENOTDIR. 0 or an error code.
int makefolder(const std::string& path, outputkind kind);

// Appends the parts to the file at path in one write (created when missing).
// With outputkind::named a symbolic link is followed and a FIFO or device is
// written into, as the shell's `>>` does; with outputkind::infolder (a name
// the program made up) a link is refused with `islink` and anything but a
// regular file with `notregular`, without waiting on a FIFO. A file that is
// `avoid` (an input being read) is refused with `samefile` before anything
// is written. On a failure a regular file is cut back to its old length
// through the same open descriptor, and a file this call created is removed,
// but only while the name still leads to that very file. 0 or an error code.
struct part {
  const void* data;
  std::size_t length;
};
struct appendrule {
  fileid avoid;
  outputkind kind = outputkind::named;
};
int append(const char* path, const part* parts, int count, const appendrule& rule = {});

}  // namespace base
