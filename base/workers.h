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

// One thread per core this process may use (at least 1): the number of
// threads when -j gives none.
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

// The jobs of a run with workers, as the threads see them: which job a
// worker takes next, within a window of jobs ahead of the commits, and which
// are done; one lock for all of it, taken once per job on each side.
class jobwindow {
 public:
  jobwindow(std::size_t jobs, std::size_t workers);

  // For a worker: the next job to make into k; false once every job is
  // taken or the run is stopped. Waits while the worker is too far ahead.
  bool take(std::size_t& k);
  // For a worker: job k is made, failed with e (or not, nullptr).
  void done(std::size_t k, std::exception_ptr e);
  // For the committing thread: waits until job k is made; its failure.
  std::exception_ptr waitfor(std::size_t k);
  // For the committing thread: jobs up to k are committed, so workers that
  // sleep for room may go on.
  void committed(std::size_t k);
  // No job is taken from now on; sleeping workers wake to see it.
  void stop();

 private:
  std::mutex m_;
  std::condition_variable cv_;      // for workers: a job may be taken, or stop
  std::condition_variable donecv_;  // for the committing thread: a job is done
  std::size_t jobs_;
  std::size_t ahead_;          // how far the workers may run ahead of the commits
  std::size_t next_ = 0;       // the first job not taken
  std::size_t committed_ = 0;  // jobs committed
  int sleeping_ = 0;           // workers waiting for room in the window
  bool stop_ = false;
  std::vector<char> done_;
  std::vector<std::exception_ptr> failed_;
};

// The worker threads of a run, stopped and joined however the run ends.
class workerthreads {
 public:
  explicit workerthreads(jobwindow& w) : window_(w) {}
  ~workerthreads();
  workerthreads(const workerthreads&) = delete;
  workerthreads& operator=(const workerthreads&) = delete;

  // Starts them, one a state, with the signals of tempfiles held back.
  template <class State, class Body>
  void start(std::vector<State>& states, Body& body) {
    const heldsignals held;
    for (auto& s : states) threads_.emplace_back([&body, p = s.get()] { body(*p); });
  }

 private:
  jobwindow& window_;
  std::vector<std::thread> threads_;
};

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
  jobwindow window(jobs.size(), workers);
  auto worker = [&](auto& state) {
    yieldtocommits();
    for (std::size_t k; window.take(k);) {
      std::exception_ptr e;
      try {
        work(jobs[k], state);
      } catch (...) {
        e = std::current_exception();
      }
      window.done(k, e);
    }
  };
  workerthreads running(window);
  running.start(states, worker);
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    if (std::exception_ptr e = window.waitfor(k)) std::rethrow_exception(e);
    commit(jobs[k]);
    jobs[k] = Job{};
    window.committed(k);
  }
}

}  // namespace base
