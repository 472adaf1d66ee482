/*
 * Starts a program with its standard streams redirected, collects what it prints, and reports how
 * it ended and its peak memory. The child is spawned or forked depending on the plan, and a
 * close-on-exec status pipe tells a failed start from a program that ran and failed. The parent
 * closes its copies of the child's ends, runs the plan's hook, waits for the status pipe, drains
 * both outputs and only then reaps the child. Failures to start are reported as test failures,
 * with the result left at its defaults.
 */
#include "fuzz/tests/childrun.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "testing/testhelp.h"

namespace hctest {

namespace {

constexpr uid_t nobody = 65534;

// Async-signal-safe: only system calls between fork and exec.
[[noreturn]] void childfail(int pipefd) {
  int e = errno;
  (void)!::write(pipefd, &e, sizeof e);
  ::_exit(127);
}

// The user id goes last: once it is given up, the process may no longer change its groups.
bool dropprivileges() {
  return ::setgroups(0, nullptr) == 0 && ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
}

}  // namespace

childresult runchild(const childspec& plan) {
  childresult result;
  // Pipes, not files: a file-size limit on the child must not cut its
  // messages short.
  int outpipe[2] = {-1, -1}, errpipe[2] = {-1, -1};
  if (::pipe2(outpipe, O_CLOEXEC) != 0 || ::pipe2(errpipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  int outfd = outpipe[1], errfd = errpipe[1];
  int infd = -1;
  if (plan.pipeinput) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) == 0) {
      // The whole input is written before the child exists, so nothing is reading yet. Closing the
      // write end afterwards lets the child see end of file after the last byte.
      bool fed = ::write(p[1], plan.input.data(), plan.input.size()) ==
                 static_cast<ssize_t>(plan.input.size());
      ::close(p[1]);
      if (fed) infd = p[0]; else ::close(p[0]);
    }
  } else {
    infd = ::open(plan.stdinpath.c_str(), O_RDONLY | O_CLOEXEC);
  }
  int status[2] = {-1, -1};  // carries errno from a child that could not exec
  if (outfd < 0 || errfd < 0 || infd < 0 || ::pipe2(status, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "cannot set up the child of " << plan.program << ": " << std::strerror(errno);
    for (int fd : {outfd, errfd, infd, outpipe[0], errpipe[0]}) if (fd >= 0) ::close(fd);
    return result;
  }

  std::vector<std::string> argstore;
  argstore.push_back(plan.program);
  for (const std::string& a : plan.args) argstore.push_back(a);
  // Pointers are taken only once argstore is complete, since a push_back that reallocates could
  // move the strings and leave them dangling.
  std::vector<char*> argv;
  for (std::string& a : argstore) argv.push_back(a.data());
  argv.push_back(nullptr);

  // A plain child is spawned, which copies nothing of this process (large
  // under the address sanitizer, every fork of it slow); one with a limit or
  // another user's permissions is forked, to set them before exec.
  pid_t pid = -1;
  // A limit of 0 is a real limit, under which the first byte written to a file fails, so only
  // negative values count as none.
  if (plan.fsizelimit < 0 && !plan.asnobody) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, infd, 0);
    posix_spawn_file_actions_adddup2(&actions, outfd, 1);
    posix_spawn_file_actions_adddup2(&actions, errfd, 2);
    posix_spawn_file_actions_addchdir_np(&actions, plan.cwd.c_str());
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno; it goes through the status
    // pipe, where the pid < 0 branch below picks it up.
    if (spawned != 0) {
      pid = -1;
      (void)!::write(status[1], &spawned, sizeof spawned);
    }
  } else {
    pid = ::fork();
  }
  if (pid == 0) {
    ::close(status[0]);
    if (::dup2(infd, 0) < 0 || ::dup2(outfd, 1) < 0 || ::dup2(errfd, 2) < 0) childfail(status[1]);
    if (::chdir(plan.cwd.c_str()) != 0) childfail(status[1]);
    if (plan.fsizelimit >= 0) {
      ::signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
      rlimit lim{static_cast<rlim_t>(plan.fsizelimit), static_cast<rlim_t>(plan.fsizelimit)};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) childfail(status[1]);
    }
    // Comes after chdir, which may need permissions that the new user lacks.
    if (plan.asnobody && !dropprivileges()) childfail(status[1]);
    ::execv(argv[0], argv.data());
    childfail(status[1]);
  }
  ::close(status[1]);
  // With these left open in the parent, the output pipes would never reach end of file and the
  // loop below would not finish.
  for (int fd : {outfd, errfd, infd}) ::close(fd);
  if (pid < 0) {
    // A failed fork writes nothing to the pipe, so e then keeps the value of errno.
    int e = errno;
    (void)!::read(status[0], &e, sizeof e);
    ADD_FAILURE() << "cannot start " << plan.program << ": " << std::strerror(e);
    for (int fd : {status[0], outpipe[0], errpipe[0]}) ::close(fd);
    return result;
  }
  if (plan.started) plan.started();

  int childerror = 0;
  ssize_t n;
  // Blocks until exec closes the child's write end, giving 0 bytes, or until childfail sends a
  // whole int.
  while ((n = ::read(status[0], &childerror, sizeof childerror)) < 0 && errno == EINTR) {
  }
  ::close(status[0]);

  // Both pipes drained together, so that neither can fill up and stall it.
  pollfd fds[2] = {{outpipe[0], POLLIN, 0}, {errpipe[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int live = 2;
  while (live > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed pipe may report only POLLHUP.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got > 0) {
        into[i]->append(buf, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        --live;
      }
    }
  }
  for (const pollfd& f : fds) if (f.fd >= 0) ::close(f.fd);

  int ws = 0;
  rusage ru{};
  while (::wait4(pid, &ws, 0, &ru) < 0 && errno == EINTR) {
  }
  // Checked after wait4, so that a child that failed to exec is reaped too.
  if (n == static_cast<ssize_t>(sizeof childerror)) {
    ADD_FAILURE() << "cannot start " << plan.program << ": " << std::strerror(childerror);
    return result;
  }
  if (WIFEXITED(ws)) {
    result.status = WEXITSTATUS(ws);
  } else if (WIFSIGNALED(ws)) {
    result.signaled = true;
    // A child killed by SIGABRT (6) gives 134; signaled tells it from one that exited with 134.
    result.status = 128 + WTERMSIG(ws);
  }
  result.maxrsskib = ru.ru_maxrss;
  return result;
}

bool candropprivileges(const std::vector<std::string>& programs) {
  if (::geteuid() != 0) return false;
  // Tried in a throwaway child, because the parent could not become root again.
  pid_t pid = ::fork();
  if (pid == 0) {
    if (!dropprivileges()) ::_exit(1);
    for (const std::string& p : programs)
      if (::access(p.c_str(), X_OK) != 0) ::_exit(1);
    ::_exit(0);
  }
  int ws = 0;
  if (pid < 0 || ::waitpid(pid, &ws, 0) != pid) return false;
  return WIFEXITED(ws) && WEXITSTATUS(ws) == 0;
}

// Text after the last newline is not counted: "a\nb" gives 1.
int linecount(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

}  // namespace hctest
