#include "base/tempfiles.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace base::tempfiles {

namespace {

// 0 free, 1 being filled in or emptied, 2 holds a path the handler removes.
struct slot {
  std::atomic<int> state{0};
  char path[pathroom];
};
static_assert(std::atomic<int>::is_always_lock_free);

slot table[slots];

const int handled[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onsignal(int sig) {
  const int saved = errno;
  for (slot& s : table) {
    if (s.state.load(std::memory_order_acquire) == 2) ::unlink(s.path);
  }
  // Then die of the signal itself, so the exit status says so.
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  errno = saved;
}

void install() {
  for (int sig : handled) {
    struct sigaction old;
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    // A signal ignored from the start (nohup) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onsignal;
    sigemptyset(&sa.sa_mask);
    // While one handler runs, the others wait: the table is walked once.
    for (int other : handled) sigaddset(&sa.sa_mask, other);
    ::sigaction(sig, &sa, nullptr);
  }
}

std::once_flag installed;

}  // namespace

int add(const char* path) {
  const std::size_t n = std::strlen(path);
  if (n >= pathroom) return -1;
  std::call_once(installed, install);
  for (std::size_t i = 0; i < slots; ++i) {
    int expected = 0;
    if (!table[i].state.compare_exchange_strong(expected, 1, std::memory_order_acquire)) continue;
    std::memcpy(table[i].path, path, n + 1);
    table[i].state.store(2, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void remove(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= slots) return;
  table[i].state.store(1, std::memory_order_release);
  table[i].path[0] = '\0';
  table[i].state.store(0, std::memory_order_release);
}

std::size_t inflight() {
  std::size_t n = 0;
  for (const slot& s : table) n += s.state.load() != 0 ? 1 : 0;
  return n;
}

}  // namespace base::tempfiles
