// The worker pool of the programs that draw many cards: jobs made on worker
// threads and taken back on the calling thread in their own order, so files,
// messages and pages come out the same whatever the number of threads.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace base {

// One thread per core (at least 1): the number of threads when -j gives none.
unsigned corecount();

// While one lives, this thread holds back the signals that remove temporary
// files (base/tempfiles.h), so the threads it starts keep them blocked and
// they are taken on the main thread alone, where making a file holds them
// back until it is registered.
class heldsignals {
 public:
  heldsignals();
  ~heldsignals();
  heldsignals(const heldsignals&) = delete;
  heldsignals& operator=(const heldsignals&) = delete;

 private:
  struct saved;
  std::unique_ptr<saved> old_;
};

// Asks that the calling thread not take the processor from the committing
// thread when it wakes; only a wish, so a refusal changes nothing.
void yieldtocommits();

// Runs the jobs on `threads` threads in all: this one, which calls
// commit(job) in the jobs' order, and threads - 1 workers, which call
// work(job, state) with a state of their own from makestate() (a
// std::unique_ptr, made on this thread before any starts); with one thread
// this one does both. The committing thread keeps a core of its own. Each
// job is let go (assigned Job{}) once committed, and workers run at most a
// few jobs each ahead of the commits, so memory stays bounded whatever the
// number of jobs. An exception from a job comes out of here when that job's
// turn comes, after the workers are stopped.
template <class Job, class MakeState, class Work, class Commit>
void runjobs(std::vector<Job>& jobs, unsigned threads, MakeState&& makestate, Work&& work,
             Commit&& commit) {
  const std::size_t workers =
      threads <= 1 ? 0 : std::min<std::size_t>(threads - 1, jobs.size());
  if (workers == 0) {
    auto state = makestate();
    for (Job& j : jobs) {
      work(j, *state);
      commit(j);
      j = Job{};
    }
    return;
  }
  std::vector<decltype(makestate())> states;
  for (std::size_t t = 0; t < workers; ++t) states.push_back(makestate());
  const std::size_t ahead = 4 * workers;
  std::mutex m;
  std::condition_variable cv;      // for workers: a job may be taken, or stop
  std::condition_variable donecv;  // for this thread: a job is done
  std::size_t next = 0;            // the first job not taken
  std::size_t committed = 0;       // jobs committed
  int sleeping = 0;                // workers waiting for room in the window
  bool stop = false;
  std::vector<char> done(jobs.size(), 0);
  std::vector<std::exception_ptr> failed(jobs.size());
  auto worker = [&](auto& state) {
    yieldtocommits();
    for (;;) {
      std::size_t k;
      {
        std::unique_lock lock(m);
        if (!(next >= jobs.size() || next < committed + ahead)) {
          // Too far ahead: sleep until half the window is free again, so
          // that this thread is not woken for every job committed.
          ++sleeping;
          cv.wait(lock, [&] {
            return stop || next >= jobs.size() || next + ahead / 2 < committed + ahead;
          });
          --sleeping;
        }
        if (stop || next >= jobs.size()) return;
        k = next++;
      }
      std::exception_ptr e;
      try {
        work(jobs[k], state);
      } catch (...) {
        e = std::current_exception();
      }
      {
        std::lock_guard lock(m);
        failed[k] = e;
        done[k] = 1;
      }
      donecv.notify_one();
    }
  };
  // However this ends, the workers are stopped and joined first.
  struct pool {
    std::mutex& m;
    std::condition_variable& cv;
    bool& stop;
    std::vector<std::thread> threads;
    ~pool() {
      {
        std::lock_guard lock(m);
        stop = true;
      }
      cv.notify_all();
      for (auto& t : threads) t.join();
    }
  } running{m, cv, stop, {}};
  {
    const heldsignals held;
    std::lock_guard lock(m);
    for (auto& s : states) running.threads.emplace_back([&worker, p = s.get()] { worker(*p); });
  }
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    {
      std::unique_lock lock(m);
      donecv.wait(lock, [&] { return done[k] != 0; });
    }
    if (failed[k]) std::rethrow_exception(failed[k]);
    commit(jobs[k]);
    jobs[k] = Job{};
    bool wake = false;
    {
      std::lock_guard lock(m);
      committed = k + 1;
      wake = sleeping > 0 && next + ahead / 2 < committed + ahead;
    }
    if (wake) cv.notify_all();
  }
}

}  // namespace base
