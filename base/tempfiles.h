// The temporary files a program has in flight, and the signal handlers that
// remove them.
//
// A file being written appears under its final name only once it is whole
// (see files.h); until then it sits under a temporary name. When SIGINT,
// SIGTERM or SIGHUP ends the program, the handler removes every temporary
// file registered here and then ends the program the way the signal would
// have, so the shell sees the usual status. A signal the program was started
// with ignored (nohup) stays ignored.
//
// The handler may only do what is safe in a signal handler: it walks a fixed
// table of paths and calls unlink on each, nothing else.
#pragma once

#include <cstddef>

namespace base::tempfiles {

// How many temporary files may be in flight at once.
constexpr std::size_t slots = 64;
// The longest temporary path that can be registered, NUL included.
constexpr std::size_t pathroom = 4096;

// Registers path, a file the caller has just made; installs the handlers the
// first time. Returns the slot, or -1 when the table is full or the path too
// long (the caller then removes the file itself).
int add(const char* path);

// Forgets the slot (the file was renamed into place or removed).
void remove(int slot);

// How many slots are in use; for tests.
std::size_t inflight();

}  // namespace base::tempfiles
