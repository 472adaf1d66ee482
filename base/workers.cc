#include "base/workers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace base {

// The cores this process may run on: under taskset, or in a container
// given some of the machine's cores, fewer than the machine has; threads
// beyond them would only take turns.
unsigned corecount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int n = CPU_COUNT(&allowed);
    if (n > 0) return static_cast<unsigned>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

struct heldsignals::saved {
  sigset_t mask;
};

heldsignals::heldsignals() : old_(std::make_unique<saved>()) {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
  ::pthread_sigmask(SIG_BLOCK, &held, &old_->mask);
}

heldsignals::~heldsignals() { ::pthread_sigmask(SIG_SETMASK, &old_->mask, nullptr); }

void yieldtocommits() {
#ifdef SCHED_BATCH
  sched_param batch{};
  ::pthread_setschedparam(::pthread_self(), SCHED_BATCH, &batch);
#endif
}

jobwindow::jobwindow(std::size_t jobs, std::size_t workers)
    : jobs_(jobs), ahead_(4 * workers), done_(jobs, 0), failed_(jobs) {}

bool jobwindow::take(std::size_t& k) {
  std::unique_lock lock(m_);
  if (!(next_ >= jobs_ || next_ < committed_ + ahead_)) {
    // Too far ahead: sleep until half the window is free again, so that the
    // committing thread is not woken for every job committed.
    ++sleeping_;
    cv_.wait(lock, [&] { return stop_ || next_ >= jobs_ || next_ + ahead_ / 2 < committed_ + ahead_; });
    --sleeping_;
  }
  if (stop_ || next_ >= jobs_) return false;
  k = next_++;
  return true;
}

void jobwindow::done(std::size_t k, std::exception_ptr e) {
  {
    std::lock_guard lock(m_);
    failed_[k] = std::move(e);
    done_[k] = 1;
  }
  donecv_.notify_one();
}

std::exception_ptr jobwindow::waitfor(std::size_t k) {
  std::unique_lock lock(m_);
  donecv_.wait(lock, [&] { return done_[k] != 0; });
  return failed_[k];
}

void jobwindow::committed(std::size_t k) {
  bool wake = false;
  {
    std::lock_guard lock(m_);
    committed_ = k + 1;
    wake = sleeping_ > 0 && next_ + ahead_ / 2 < committed_ + ahead_;
  }
  if (wake) cv_.notify_all();
}

void jobwindow::stop() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  cv_.notify_all();
}

workerthreads::~workerthreads() {
  window_.stop();
  for (auto& t : threads_) t.join();
}

}  // namespace base
