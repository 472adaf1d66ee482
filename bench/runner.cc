/*
 * Runs one program at a time through fork and exec and fills an outcome with its wall time, CPU
 * time, peak memory, exit status and first error line. The child reports a failed setup or exec by
 * writing errno into a close-on-exec pipe. The parent drains that pipe before it reaps the child
 * with wait4, since the pipe tells a program that never started from one that ran and failed. The
 * rest are small file helpers and a median, which report failure through their return values.
 */
#include "bench/runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

namespace benchrun {

namespace {

// The monotonic clock keeps a change of the system time during a run out of the difference.
double now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double seconds(const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6; }

std::string firstline(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

outcome run(const command& c, const std::string& cwd, const std::string& errfile) {
  outcome o;
  if (c.argv.empty()) {
    o.error = "no command";
    return o;
  }
  std::vector<char*> args;
  // These pointers borrow from c.argv. The array is built before the fork because the child must
  // not allocate.
  for (const auto& a : c.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // fork, not posix_spawn: a child that shares our memory until exec takes
  // our peak along as its ru_maxrss. A forked child still counts the pages
  // we hold at the time, so the driver keeps nothing large while it runs
  // programs.
  int errpipe[2];
  // A successful exec closes the child's write end, so the parent reads end of file; a failure
  // leaves an errno to read.
  if (::pipe2(errpipe, O_CLOEXEC) != 0) {
    o.error = std::string("pipe: ") + std::strerror(errno);
    return o;
  }
  const bool search = c.argv[0].find('/') == std::string::npos;
  const double start = now();
  pid_t pid = ::fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    int err = 0;
    int in = -1, out = -1, errfd = -1;
    // chdir comes first so that relative output paths land in cwd.
    if (::chdir(cwd.c_str()) != 0 || (in = ::open("/dev/null", O_RDONLY)) < 0 ||
        (out = ::open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0 ||
        (errfd = ::open(errfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)) < 0 ||
        ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(errfd, 2) < 0) {
      err = errno;
    } else {
      if (search) ::execvp(args[0], args.data());
      else ::execv(args[0], args.data());
      err = errno;
    }
    ssize_t ignored = ::write(errpipe[1], &err, sizeof err);
    (void)ignored;
    ::_exit(127);
  }
  ::close(errpipe[1]);
  if (pid < 0) {
    ::close(errpipe[0]);
    o.error = std::string("fork: ") + std::strerror(errno);
    return o;
  }
  int childerr = 0;
  ssize_t got;
  do {
    // The parent's own write end is closed by now; otherwise this read would never see end of
    // file.
    got = ::read(errpipe[0], &childerr, sizeof childerr);
  } while (got < 0 && errno == EINTR);
  ::close(errpipe[0]);
  int status = 0;
  rusage ru{};
  pid_t w;
  do {
    w = ::wait4(pid, &status, 0, &ru);
  } while (w < 0 && errno == EINTR);
  o.seconds = now() - start;
  if (w < 0) {
    o.error = std::string("wait4: ") + std::strerror(errno);
    return o;
  }
  o.cpu = seconds(ru.ru_utime) + seconds(ru.ru_stime);
  o.maxrsskb = ru.ru_maxrss;
  // A program killed by signal 9 gives 137, as in a shell.
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // A full int means exec never happened, so the errno text wins over whatever errfile holds.
  if (got == sizeof childerr) o.error = c.argv[0] + ": " + std::strerror(childerr);
  else if (o.status != 0) o.error = firstline(errfile);
  return o;
}

bool makedir(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st;
  // EEXIST also comes back for a plain file, so stat has to confirm a directory.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void removetree(const std::string& path) {
  ::nftw(
      path.c_str(),
      [](const char* p, const struct stat*, int type, FTW*) {
        // FTW_DEPTH delivers a directory after its contents, so it is empty by the time rmdir sees
        // it.
        if (type == FTW_DP) ::rmdir(p);
        else ::unlink(p);
        return 0;
      },
      64, FTW_DEPTH | FTW_PHYS);
}

std::vector<std::string> listdir(const std::string& path) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(path.c_str()), &::closedir);
  if (!d) return names;
  while (dirent* e = ::readdir(d.get())) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool placefile(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return bool(in) && bool(out);
}

long filesize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  // Sorted 1, 2, 3, 4 has n = 4 and gives (2 + 3) / 2 = 2.5.
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace benchrun
