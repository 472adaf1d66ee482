// The worker pool: jobs taken back in their order whatever the number of
// threads, each worker with a state of its own, an exception at its job's
// turn, the temporaries' signals held on every worker, and as many threads
// by default as the cores the process may use.
#include "base/workers.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct job {
  int n = 0;
  long square = 0;
  bool held = false;  // SIGINT was blocked where the job was done
  const void* state = nullptr;
};

struct state {
  int jobs = 0;
};

std::vector<job> numbered(int count) {
  std::vector<job> jobs(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) jobs[static_cast<std::size_t>(i)].n = i;
  return jobs;
}

TEST(Workers, CommitsInOrderWithAStateEach) {
  for (unsigned threads : {1u, 2u, 8u}) {
    SCOPED_TRACE(threads);
    std::vector<job> jobs = numbered(500);
    std::vector<long> seen;
    int states = 0;
    bool held = true, leftgoing = true;
    base::runjobs(
        jobs, threads,
        [&] {
          ++states;
          return std::make_unique<state>();
        },
        [&](job& j, state& s) {
          ++s.jobs;
          j.square = long(j.n) * j.n;
          sigset_t now;
          ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
          j.held = sigismember(&now, SIGINT) == 1;
        },
        [&](job& j) {
          seen.push_back(j.square);
          held = held && (threads == 1 || j.held);
          // Jobs before this one were let go.
          leftgoing = leftgoing && (j.n == 0 || jobs[static_cast<std::size_t>(j.n - 1)].square == 0);
        });
    ASSERT_EQ(seen.size(), 500u);
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], long(i) * long(i));
    EXPECT_EQ(states, threads == 1 ? 1 : int(threads) - 1);
    EXPECT_TRUE(held);
    EXPECT_TRUE(leftgoing);
    // The calling thread's signals are as they were.
    sigset_t now;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &now);
    EXPECT_EQ(sigismember(&now, SIGINT), 0);
  }
}

TEST(Workers, AnExceptionComesOutAtItsTurn) {
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    std::vector<job> jobs = numbered(100);
    int committed = 0;
    EXPECT_THROW(base::runjobs(
                     jobs, threads, [] { return std::make_unique<state>(); },
                     [](job& j, state&) {
                       if (j.n == 40) throw std::runtime_error("job 40");
                     },
                     [&](job&) { ++committed; }),
                 std::runtime_error);
    EXPECT_EQ(committed, 40);
  }
}

// Under taskset (or a container given some cores) only those cores count.
TEST(Workers, CoresAreThoseThisProcessMayUse) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned pinned = base::corecount();
  ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(pinned, 1u);
  EXPECT_EQ(base::corecount(), static_cast<unsigned>(CPU_COUNT(&all)));
}

}  // namespace
