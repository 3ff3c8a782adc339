#include "io/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/system.h"
#include "io/jobs.h"

namespace {

constexpr size_t kBufferEnd = kInputHeadroom + kInputBufferSize;

// Buffers read ahead of the one the reader is in: enough that the reader
// seldom waits for the pool or takes a read back while it measures, few
// enough that an input costs little memory.
constexpr size_t kBuffersAhead = 4;

}  // namespace

// One buffer read on ahead: from kInputHeadroom to its end, or to the
// file's.
struct ReadJob : io::Job {
  const os::File* file = nullptr;
  io::Lease buffer;  // empty when none could be had
  size_t end = kInputHeadroom;
  bool ended = false;  // no byte follows this buffer's
  int error = 0;       // why, when a read failed (or no buffer was had)
};

namespace {

void read_on(io::Job* job) {
  ReadJob* r = static_cast<ReadJob*>(job);
  if (!r->buffer) {
    r->ended = true;
    r->error = ENOMEM;
    return;
  }
  while (r->end < kBufferEnd) {
    errno = 0;
    int64_t got = os::system().read_some(*r->file, r->buffer.data() + r->end, kBufferEnd - r->end);
    if (got <= 0) {
      r->ended = true;
      if (got < 0) r->error = errno ? errno : EIO;
      return;
    }
    r->end += static_cast<size_t>(got);
  }
}

}  // namespace

// The buffers read on ahead, in the order of the file: jobs[next] is the
// next one the reader moves into.
struct ReadAhead {
  io::JobQueue& queue = io::io_pool();
  ReadJob jobs[kBuffersAhead];
  size_t next = 0;
  bool ended = false;  // the reader moved into the buffer the file ends in
  int error = 0;       // why it ended, when a read failed

  // Reads not started are dropped; one under way is waited for.
  ~ReadAhead() {
    for (ReadJob& job : jobs)
      if (!queue.claim(&job)) queue.wait(&job);
  }
};

io::BufferPool& input_buffers() {
  // Enough kept for the reader, the buffers ahead, and records held on
  // their way out.
  static io::BufferPool pool(kBufferEnd, 16);
  return pool;
}

// Moves the reader into `next`, the bytes it has not read yet copied in
// front of kInputHeadroom, where the bytes to come follow them. The lease
// on the buffer it leaves goes.
void InputFile::move_unread(io::Lease next) {
  size_t have = end_ - begin_;
  size_t to = kInputHeadroom - have;
  std::memcpy(next.data() + to, buffer_.data() + begin_, have);
  buffer_ = std::move(next);
  buffer_offset_ += static_cast<int64_t>(begin_) - static_cast<int64_t>(to);
  start_ = begin_ = to;
  end_ = kInputHeadroom;
}

void InputFile::submit_read(ReadJob* job) {
  job->file = &file_;
  job->buffer = input_buffers().lend();
  job->end = kInputHeadroom;
  job->ended = false;
  job->error = 0;
  ahead_->queue.submit(job);
}

// Starts reading on ahead of the reader, whose buffer is used up. False
// where it cannot: the reader then reads in turn.
bool InputFile::start_ahead() {
  if (!os::system().is_regular_file(file_)) return false;
  try {
    ahead_.reset(new ReadAhead);
  } catch (...) {
    return false;  // out of memory: read in turn
  }
  for (ReadJob& job : ahead_->jobs) {
    job.run = read_on;
    submit_read(&job);
  }
  return true;
}

// Takes the reader into the next buffer read ahead. False when there is
// none: the input has ended.
bool InputFile::next_ahead() {
  ReadAhead* a = ahead_.get();
  if (a->ended) return false;
  ReadJob* job = &a->jobs[a->next];
  // A read the pool has not started (it is still writing) is taken back and
  // done here rather than waited for. The reads behind it are taken back
  // first, the last first, so that none starts meanwhile: the file is read
  // in order. They are queued again once this one is read.
  bool taken[kBuffersAhead] = {};
  for (size_t k = kBuffersAhead - 1; k > 0; --k)
    taken[k] = a->queue.claim(&a->jobs[(a->next + k) % kBuffersAhead]);
  if (a->queue.claim(job)) {
    read_on(job);
  } else {
    a->queue.wait(job);
  }
  // The jobs behind an ended one would read nothing.
  for (size_t k = 1; k < kBuffersAhead; ++k)
    if (taken[k] && !job->ended) a->queue.submit(&a->jobs[(a->next + k) % kBuffersAhead]);
  a->next = (a->next + 1) % kBuffersAhead;
  if (job->ended) {
    a->ended = true;
    a->error = job->error;
  }
  if (!job->buffer) return false;
  size_t bytes = job->end;
  move_unread(std::move(job->buffer));
  end_ = bytes;
  // The jobs behind an ended one would read nothing.
  if (!a->ended) submit_read(job);
  return true;
}

size_t InputFile::fill_ahead(size_t want) {
  while (end_ - begin_ < want) {
    if (!next_ahead()) {
      at_eof_ = true;
      if (read_error_ == 0) read_error_ = ahead_->error;
      break;
    }
  }
  return std::min(end_ - begin_, want);
}

// Ends reading ahead; the reader's buffer stays as it is. The file's
// position is then wherever the reading got to.
void InputFile::stop_ahead() {
  ahead_.reset();
}

InputFile::InputFile() = default;

InputFile::InputFile(InputFile&& other) noexcept {
  // The jobs read `other`'s file by its address.
  other.stop_ahead();
  file_ = std::move(other.file_);
  buffer_ = std::move(other.buffer_);
  buffer_offset_ = other.buffer_offset_;
  start_ = other.start_;
  begin_ = other.begin_;
  end_ = other.end_;
  at_eof_ = other.at_eof_;
  read_error_ = other.read_error_;
}

InputFile::~InputFile() {
  stop_ahead();
}

bool InputFile::open(const char* path) {
  stop_ahead();
  buffer_.release();
  file_ = os::system().open_for_reading(path);
  if (!file_.is_open()) return false;
  buffer_ = input_buffers().lend();
  if (!buffer_) {
    file_ = os::File();
    errno = ENOMEM;
    return false;
  }
  buffer_offset_ = -static_cast<int64_t>(kInputHeadroom);
  start_ = begin_ = end_ = kInputHeadroom;
  at_eof_ = false;
  read_error_ = 0;
  return true;
}

bool InputFile::seek(int64_t offset) {
  // A position among the bytes at hand is reached without reading them
  // again: GRD data is found by reading the file's first bytes, and then
  // starts at 0 or, in an executable, often within the first buffer. This
  // also works on inputs that cannot seek.
  int64_t first = buffer_offset_ + static_cast<int64_t>(start_);
  int64_t last = buffer_offset_ + static_cast<int64_t>(end_);
  if (offset >= first && offset <= last) {
    begin_ = static_cast<size_t>(offset - buffer_offset_);
    return true;
  }
  if (offset > last && !os::system().is_regular_file(file_)) {
    // A pipe cannot seek, and an executable's GRD data may start megabytes
    // in: the bytes before it are read and passed by.
    begin_ = end_;
    while (this->offset() < offset) {
      size_t step = static_cast<size_t>(
          std::min<int64_t>(offset - this->offset(), static_cast<int64_t>(kInputHeadroom)));
      size_t got = fill(step);
      consume(got);
      if (got < step) return false;
    }
    return true;
  }
  stop_ahead();
  start_ = begin_ = end_ = kInputHeadroom;
  at_eof_ = false;
  // A fresh buffer: records read into this one may still be held.
  buffer_ = input_buffers().lend();
  if (!buffer_) return false;
  if (offset < 0 || !os::system().seek(file_, offset)) return false;
  buffer_offset_ = offset - static_cast<int64_t>(kInputHeadroom);
  return true;
}

size_t InputFile::fill(size_t want) {
  assert(want <= kInputHeadroom);
  size_t have = end_ - begin_;
  if (have >= want || at_eof_) return std::min(have, want);
  if (ahead_ || (end_ == kBufferEnd && start_ahead())) return fill_ahead(want);
  while (end_ - begin_ < want && !at_eof_) {
    if (end_ == kBufferEnd) {
      io::Lease next = input_buffers().lend();
      if (!next) {
        at_eof_ = true;
        if (read_error_ == 0) read_error_ = ENOMEM;
        break;
      }
      move_unread(std::move(next));
    }
    errno = 0;
    int64_t got = os::system().read_some(file_, buffer_.data() + end_, kBufferEnd - end_);
    if (got > 0) {
      end_ += static_cast<size_t>(got);
      continue;
    }
    at_eof_ = true;
    if (got < 0 && read_error_ == 0) read_error_ = errno ? errno : EIO;
  }
  return std::min(end_ - begin_, want);
}

bool InputFile::read_exact(void* dst, size_t n) {
  if (fill(n) < n) return false;
  std::memcpy(dst, data(), n);
  consume(n);
  return true;
}
