// Running a write where it must fail: under a file-size limit, or without the
// rights of root. Each runs in a forked child so that this process keeps its
// own limits, signal dispositions and user.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace picturetest {

// Runs job in a forked child after setup; returns 1 when job returned true,
// 0 when it returned false, and another value when the child could not run it
// (setup failed, an exception escaped, a signal killed it).
inline int inchild(const std::function<bool()>& setup, const std::function<bool()>& job) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int code = 3;
    try {
      if (setup()) code = job() ? 1 : 0;
    } catch (...) {
      code = 4;
    }
    _exit(code);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Files may grow to at most limit bytes, with SIGXFSZ ignored so that an
// oversized write fails with EFBIG instead of killing the child.
inline int withfilesizelimit(rlim_t limit, const std::function<bool()>& job) {
  return inchild(
      [limit] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        return setrlimit(RLIMIT_FSIZE, &r) == 0;
      },
      job);
}

// Run as the unprivileged user nobody when started as root, so that file
// permissions hold.
inline int unprivileged(const std::function<bool()>& job) {
  return inchild(
      [] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }, job);
}

}  // namespace picturetest
