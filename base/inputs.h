// The files a program is reading, so that nothing it writes ever lands on
// one of them.
//
// A program registers every file it reads (the stack's data fork, its
// resource fork, any file beside them that was read) by device and inode.
// From then on every file written through files.h (replacefile, append,
// writeinfolder) that is one of them fails with `samefile`, the file left
// as it was, whatever name leads to it: a hard link, a symbolic link the
// user named, /dev/stdout, or a name in an output folder that a stack
// happens to carry. Standard output is checked with isinput(1) by the
// programs that write to it.
//
// The set is the process's, like the table of temporary files: one check
// that every writer meets without each caller handing it on. Registering
// and asking are safe from any thread.
#pragma once

#include <sys/stat.h>

#include <string>

#include "base/files.h"

namespace base::inputs {

// Registers the regular file open on fd; false when it is none (a pipe, a
// device: those are never written over) or cannot be told.
bool add(int fd);
// Registers the regular file at path, a link followed; false when there is
// none.
bool add(const std::string& path);
// Forgets them all; for tests.
void clear();

// Whether the file described by `info` (from stat or fstat) is registered.
bool has(const struct stat& info);
bool has(fileid id);
// Whether the file open on fd is registered (standard output: isinput(1)).
bool isinput(int fd);
// Whether a named output at path (a link followed, as the shell's `>`
// would) would be written onto a registered file.
bool reaches(const std::string& path);

}  // namespace base::inputs
