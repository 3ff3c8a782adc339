// The build without threads (the web page's): every job runs the moment it
// is queued, on the caller's thread.
#include "io/jobs.h"

namespace io {

struct JobQueue::State {};

JobQueue::JobQueue() = default;
JobQueue::~JobQueue() = default;

void JobQueue::submit(Job* job) {
  job->run(job);
}

void JobQueue::wait(Job*) {}

bool JobQueue::claim(Job*) {
  return false;
}

}  // namespace io
