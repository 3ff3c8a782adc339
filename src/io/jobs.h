// Work done beside the run's own thread: reading an input on ahead of the
// reader, writing an output behind the writer. A queue runs its jobs one
// after the other, in the order they were queued, on one thread of its own;
// its users bound how many jobs (and so how many buffers) are out at once.
//
// The inputs and the outputs share one queue (io_pool()): on a machine of
// two CPUs, a thread for the reading and another for the writing beside the
// run's own left three threads taking turns on two CPUs, and the bytes read
// went cold before they were measured. With one, the second CPU reads and
// writes, and a read it has not come to yet (it is still writing) is taken
// back by the reader (claim()) and done at once, in the cache of the CPU
// that measures it.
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

  // Takes back a job that has not started: true when it was taken (it will
  // not run; the caller may run it itself), false when it has run or is
  // running (wait() for it). A job not queued is not taken.
  bool claim(Job* job);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The queue that reads ahead and writes behind for every input and output.
inline JobQueue& io_pool() {
  static JobQueue pool;
  return pool;
}

}  // namespace io
