#include "io/jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

// A job that runs until it is let go, telling when it has started.
struct Gate : io::Job {
  std::promise<void> started;
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();

  Gate() {
    run = [](io::Job* job) {
      Gate* g = static_cast<Gate*>(job);
      g->started.set_value();
      g->opened.wait();
    };
  }
};

struct Counted : io::Job {
  std::atomic<int> runs{0};
  Counted() {
    run = [](io::Job* job) { ++static_cast<Counted*>(job)->runs; };
  }
};

// The reader takes back a read the pool has not come to and does it itself:
// taken back, a job never runs on the queue; one that runs or has run
// cannot be taken back, and is waited for instead.
TEST(JobQueue, OnlyAJobNotStartedIsTakenBack) {
  io::JobQueue queue;
  Gate gate;
  std::future<void> started = gate.started.get_future();
  Counted waiting, other;
  queue.submit(&gate);
  started.wait();
  queue.submit(&waiting);
  queue.submit(&other);

  EXPECT_FALSE(queue.claim(&gate)) << "it is running";
  EXPECT_TRUE(queue.claim(&waiting));
  EXPECT_FALSE(queue.claim(&waiting)) << "taken once, it is no longer queued";
  queue.wait(&waiting);  // returns at once: it is not queued
  gate.open.set_value();
  queue.wait(&other);
  EXPECT_EQ(waiting.runs, 0) << "a job taken back ran all the same";
  EXPECT_EQ(other.runs, 1) << "the job behind the one taken back must still run";
  EXPECT_FALSE(queue.claim(&other)) << "it has run";
}

}  // namespace
