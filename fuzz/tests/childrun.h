// Running a built program in a child process with the faults that tests
// inject: a file-size limit (SIGXFSZ ignored, so writes fail with EFBIG
// instead of killing it), standard input from a file or a pipe, another
// user's permissions, and something done once it has started. Reports its
// peak memory, so that tests can hold it to a bound.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace hctest {

struct childspec {
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  // Standard input: fed through a pipe when `pipeinput` is set (it must fit
  // in the pipe's buffer), else the file at `stdinpath`.
  bool pipeinput = false;
  std::string input;
  std::string stdinpath = "/dev/null";
  long long fsizelimit = -1;  // RLIMIT_FSIZE in bytes; -1 leaves it alone
  bool asnobody = false;      // run as uid and gid 65534 (needs root)
  // Called in the parent right after the child has started.
  std::function<void()> started;
};

struct childresult {
  int status = -1;      // exit status, or 128 + signal number when killed
  bool signaled = false;
  std::string out;      // standard output
  std::string err;      // standard error
  long maxrsskib = 0;   // peak resident memory of the child, KiB
};

// Runs the program and waits for it. Fails the current test when it cannot
// be started.
childresult runchild(const childspec& plan);

// Can this process start children as uid 65534 (only root can), and can that
// user run each of `programs` (the folders above them may be closed to it)?
bool candropprivileges(const std::vector<std::string>& programs = {});

// Lines of s (each ending in '\n'); the count, for one-line checks.
int linecount(const std::string& s);

}  // namespace hctest
