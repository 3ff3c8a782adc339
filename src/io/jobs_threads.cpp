#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include "io/jobs.h"

namespace io {

// The thread is started with the first job, so that a queue that never
// gets one costs nothing.
struct JobQueue::State {
  std::thread thread;
  bool no_thread = false;  // one could not be started: jobs run in submit
  std::mutex lock;
  std::condition_variable arrived;   // wakes the thread
  std::condition_variable finished;  // wakes those waiting for a job
  std::deque<Job*> pending;
  Job* running = nullptr;
  bool stop = false;
};

namespace {

void serve(JobQueue::State* s) {
  std::unique_lock<std::mutex> hold(s->lock);
  for (;;) {
    s->arrived.wait(hold, [s] { return !s->pending.empty() || s->stop; });
    if (s->pending.empty()) return;
    s->running = s->pending.front();
    s->pending.pop_front();
    hold.unlock();
    s->running->run(s->running);
    hold.lock();
    s->running = nullptr;
    s->finished.notify_all();
  }
}

bool is_done(JobQueue::State* s, Job* job) {
  if (s->running == job) return false;
  for (Job* p : s->pending)
    if (p == job) return false;
  return true;
}

}  // namespace

JobQueue::JobQueue() : state_(new State) {}

JobQueue::~JobQueue() {
  if (!state_->thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->stop = true;
  }
  state_->arrived.notify_one();
  state_->thread.join();
}

void JobQueue::submit(Job* job) {
  State* s = state_.get();
  if (!s->thread.joinable() && !s->no_thread) {
    try {
      s->thread = std::thread(serve, s);
    } catch (...) {
      s->no_thread = true;  // out of threads or memory: the jobs run here
    }
  }
  if (s->no_thread) {
    job->run(job);
    return;
  }
  {
    std::unique_lock<std::mutex> hold(s->lock);
    try {
      s->pending.push_back(job);
    } catch (const std::bad_alloc&) {
      // No room to queue it: it runs here, after the jobs queued before it.
      s->finished.wait(hold, [s] { return s->pending.empty() && s->running == nullptr; });
      hold.unlock();
      job->run(job);
      return;
    }
  }
  job->queued = true;
  s->arrived.notify_one();
}

void JobQueue::wait(Job* job) {
  if (!job->queued) return;
  State* s = state_.get();
  std::unique_lock<std::mutex> hold(s->lock);
  s->finished.wait(hold, [s, job] { return is_done(s, job); });
  job->queued = false;
}

bool JobQueue::claim(Job* job) {
  if (!job->queued) return false;
  State* s = state_.get();
  std::lock_guard<std::mutex> hold(s->lock);
  for (auto it = s->pending.begin(); it != s->pending.end(); ++it) {
    if (*it == job) {
      s->pending.erase(it);
      job->queued = false;
      return true;
    }
  }
  return false;
}

}  // namespace io
