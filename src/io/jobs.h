// Work done beside the run's own thread: reading an input on ahead of the
// reader, writing an output behind the writer. A queue runs its jobs one
// after the other, in the order they were queued, on one thread of its own;
// its users bound how many jobs (and so how many buffers) are out at once.
//
// Two builds: with threads (jobs_threads.cpp), and without (jobs_inline.cpp,
// the web page's), where a job runs the moment it is queued. The format
// code never knows which.
#pragma once

#include <memory>

namespace io {

// A piece of work; embed it in the record that holds the work's inputs and
// results. Between submit and the wait that returns, the job belongs to the
// queue's thread.
struct Job {
  void (*run)(Job* job) = nullptr;
  bool queued = false;  // submitted and not yet waited for; the submitter's own
};

class JobQueue {
 public:
  JobQueue();
  ~JobQueue();  // waits for every job queued
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;

  // Queues job to run after the jobs queued before it. Where no thread can
  // be had (none in this build, or none could be started) it runs now.
  void submit(Job* job);

  // Returns once job has run; at once when it was not queued.
  void wait(Job* job);

  // Returns once every queued job has run.
  void wait_all();

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace io
