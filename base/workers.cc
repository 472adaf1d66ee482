#include "base/workers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

namespace base {

unsigned corecount() { return std::max(1u, std::thread::hardware_concurrency()); }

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

}  // namespace base
