/*
 * Gives tests a scratch directory that removes itself, a way to run a program with its input fed
 * and output captured, and small file and lookup helpers. Several helpers report trouble through
 * ADD_FAILURE, which marks the test failed but lets it go on, and then return an empty or default
 * result. realstacks builds on sharedstacks and listdir to find the sample files.
 */
#include "testing/testhelp.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace hctest {

tempdir::tempdir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/hctest.XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy;
  // path_ is taken from that buffer afterwards.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  path_ = buf.data();
}

tempdir::~tempdir() {
  std::error_code ec;
  // Tests take permissions away on purpose; give them back so removal works.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so the second test keeps chmod away from a link's target, which
    // may lie outside this tree. The chmod comes before the increment that opens the directory, so
    // the walk can enter it.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      ::chmod(it->path().c_str(), 0700);
    }
  }
  ::chmod(path_.c_str(), 0700);
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::string tempdir::file(const std::string& name) const { return path_ + "/" + name; }

runresult run(const std::string& program, const std::vector<std::string>& args,
              const std::string& cwd, const std::string& input) {
  runresult result;
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  // posix_spawn rather than fork: it copies nothing of this process, whose
  // memory under the address sanitizer is large and makes every fork slow.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Actions run in the order added: the pipe ends are first copied to 0, 1 and 2, then all six
  // originals are closed. A write end of `in` left open in the child would keep it from seeing the
  // end of its input.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn does not search PATH, and it returns the error number instead of setting errno.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "could not start " << program << " in " << cwd << ": "
                  << std::strerror(spawned);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    return result;
  }
  // The parent must drop its copies of the child's ends; while it held a write end, the reads
  // below would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // Input is written as the child takes it while its output is drained, so
  // neither side can block the other; a child that never reads is fine too.
  signal(SIGPIPE, SIG_IGN);
  // POLLOUT promises only some room, so a blocking write of a large input could stall here while
  // the child waits for its output to be read.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  size_t fed = 0;
  bool inopen = true;
  // Closing at once gives the child end of file on its input.
  if (input.empty()) {
    close(in[1]);
    inopen = false;
  }
  bool outopen = true, erropen = true;
  char buf[65536];
  // Ends when both output pipes reach end of file, not when the child exits, so a descendant that
  // still holds one open keeps this waiting.
  while (outopen || erropen) {
    pollfd fds[3];
    int n = 0;
    // Slots in fds, or -1 for a closed pipe. They shift as pipes close: once the input is done,
    // output is slot 0 and errors slot 1.
    int io = -1, oo = -1, eo = -1;
    if (inopen) { io = n; fds[n++] = {in[1], POLLOUT, 0}; }
    if (outopen) { oo = n; fds[n++] = {out[0], POLLIN, 0}; }
    if (erropen) { eo = n; fds[n++] = {err[0], POLLIN, 0}; }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (io >= 0 && fds[io].revents) {
      ssize_t w = ::write(in[1], input.data() + fed, input.size() - fed);
      if (w > 0) fed += static_cast<size_t>(w);
      // A child that stopped reading gives EPIPE, as SIGPIPE is ignored; the rest of the input is
      // then counted as fed so that the pipe gets closed.
      if (w < 0 && errno != EAGAIN && errno != EINTR) fed = input.size();
      if (fed == input.size()) { close(in[1]); inopen = false; }
    }
    if (oo >= 0 && fds[oo].revents) {
      ssize_t r = ::read(out[0], buf, sizeof buf);
      if (r > 0) result.out.append(buf, static_cast<size_t>(r));
      else if (r == 0 || errno != EINTR) { close(out[0]); outopen = false; }
    }
    if (eo >= 0 && fds[eo].revents) {
      ssize_t r = ::read(err[0], buf, sizeof buf);
      if (r > 0) result.err.append(buf, static_cast<size_t>(r));
      else if (r == 0 || errno != EINTR) { close(err[0]); erropen = false; }
    }
  }
  // The child may close its outputs before taking all its input.
  if (inopen) close(in[1]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A signal death becomes 128 plus its number, as shells report it: SIGKILL, 9, gives 137.
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  // A program that exits with 126 or 127 by itself is reported as a failure to start too.
  if (result.status == 127 || result.status == 126) {
    ADD_FAILURE() << "could not start " << program << " in " << cwd;
  }
  return result;
}

// An empty file gives an empty string without a failure; only a file that cannot be opened is
// reported.
std::string readall(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeall(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symlink exists too.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> listdir(const std::string& path) {
  std::vector<std::string> names;
  // A directory that cannot be opened gives an empty list and no failure.
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  // readdir promises no order; sorting makes results repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

std::string sharedstacks() {
  const char* env = std::getenv("HC_STACKS");
  // An empty variable counts as unset and falls back to the folder set at build time.
  if (env != nullptr && *env != '\0') return env;
  return HC_STACKS_DIR;
}

std::vector<std::string> realstacks() {
  std::vector<std::string> stacks;
  const std::string dir = sharedstacks();
  if (dir.empty()) return stacks;
  for (const auto& n : listdir(dir)) {
    // The size test asks for at least one character before the suffix, so a file named just .stak
    // is skipped.
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".stak") == 0) stacks.push_back(dir + "/" + n);
  }
  // Outside a test (a list of test parameters, say) there is nothing to fail.
  if (stacks.empty() && testing::UnitTest::GetInstance()->current_test_info() != nullptr) {
    ADD_FAILURE() << "the real-stack folder " << dir << " holds no .stak file";
  }
  return stacks;
}

bool haveprogram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // Empty PATH entries are skipped rather than taken as the current directory.
    if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace hctest
