#include "io/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/jobs.h"

namespace {

constexpr size_t kBufferEnd = kInputHeadroom + kInputBufferSize;

// Buffers read ahead of the one the reader is in: enough that the reader
// never waits for the disk while it measures, few enough that an input
// costs little memory.
constexpr size_t kBuffersAhead = 2;

// One buffer read on ahead: from kInputHeadroom to its end, or to the
// file's.
struct ReadJob : io::Job {
  const os::File* file = nullptr;
  io::Lease buffer;  // empty when none could be had
  size_t end = kInputHeadroom;
  bool ended = false;  // no byte follows this buffer's
  int error = 0;       // why, when a read failed (or no buffer was had)
};

void read_on(io::Job* job) {
  ReadJob* r = static_cast<ReadJob*>(job);
  if (!r->buffer) {
    r->ended = true;
    r->error = ENOMEM;
    return;
  }
  while (r->end < kBufferEnd) {
    errno = 0;
    int64_t got = os::read_some(*r->file, r->buffer.data() + r->end, kBufferEnd - r->end);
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
  io::JobQueue queue;  // declared first: it goes last, once no job runs
  ReadJob jobs[kBuffersAhead];
  size_t next = 0;
  bool ended = false;  // the reader moved into the buffer the file ends in
  int error = 0;       // why it ended, when a read failed

  ~ReadAhead() { queue.wait_all(); }
};

io::BufferPool& input_buffers() {
  // Enough kept for the reader, the buffers ahead, and records held on
  // their way out.
  static io::BufferPool pool(kBufferEnd, 8);
  return pool;
}

namespace {

// Moves the reader into `next`, the bytes it has not read yet copied in
// front of kInputHeadroom, where the bytes to come follow them. The lease
// on the buffer it leaves goes.
void move_unread(InputFile* in, io::Lease next) {
  size_t have = in->end - in->begin;
  size_t to = kInputHeadroom - have;
  std::memcpy(next.data() + to, in->buffer.data() + in->begin, have);
  in->buffer = std::move(next);
  in->buffer_offset += static_cast<int64_t>(in->begin) - static_cast<int64_t>(to);
  in->start = in->begin = to;
  in->end = kInputHeadroom;
}

void submit_read(InputFile* in, ReadJob* job) {
  job->file = &in->file;
  job->buffer = input_buffers().lend();
  job->end = kInputHeadroom;
  job->ended = false;
  job->error = 0;
  in->ahead->queue.submit(job);
}

// Starts reading on ahead of the reader, whose buffer is used up. False
// where it cannot: the reader then reads in turn.
bool start_ahead(InputFile* in) {
  if (!os::is_regular_file(in->file)) return false;
  try {
    in->ahead.reset(new ReadAhead);
  } catch (...) {
    return false;  // out of memory: read in turn
  }
  for (ReadJob& job : in->ahead->jobs) {
    job.run = read_on;
    submit_read(in, &job);
  }
  return true;
}

// Takes the reader into the next buffer read ahead. False when there is
// none: the input has ended.
bool next_ahead(InputFile* in) {
  ReadAhead* a = in->ahead.get();
  if (a->ended) return false;
  ReadJob* job = &a->jobs[a->next];
  a->queue.wait(job);
  a->next = (a->next + 1) % kBuffersAhead;
  if (job->ended) {
    a->ended = true;
    a->error = job->error;
  }
  if (!job->buffer) return false;
  size_t bytes = job->end;
  move_unread(in, std::move(job->buffer));
  in->end = bytes;
  // The jobs behind an ended one would read nothing.
  if (!a->ended) submit_read(in, job);
  return true;
}

size_t fill_ahead(InputFile* in, size_t want) {
  while (in->end - in->begin < want) {
    if (!next_ahead(in)) {
      in->at_eof = true;
      if (in->read_error == 0) in->read_error = in->ahead->error;
      break;
    }
  }
  return std::min(in->end - in->begin, want);
}

// Ends reading ahead; the reader's buffer stays as it is. The file's
// position is then wherever the reading got to.
void stop_ahead(InputFile* in) {
  in->ahead.reset();
}

}  // namespace

InputFile::InputFile() = default;

InputFile::InputFile(InputFile&& other) noexcept {
  // The jobs read `other`'s file by its address.
  stop_ahead(&other);
  file = std::move(other.file);
  buffer = std::move(other.buffer);
  buffer_offset = other.buffer_offset;
  start = other.start;
  begin = other.begin;
  end = other.end;
  at_eof = other.at_eof;
  read_error = other.read_error;
}

InputFile::~InputFile() {
  stop_ahead(this);
}

bool open_input(const char* path, InputFile* in) {
  stop_ahead(in);
  in->buffer.release();
  in->file = os::open_for_reading(path);
  if (!in->file.is_open()) return false;
  in->buffer = input_buffers().lend();
  if (!in->buffer) {
    in->file = os::File();
    errno = ENOMEM;
    return false;
  }
  in->buffer_offset = -static_cast<int64_t>(kInputHeadroom);
  in->start = in->begin = in->end = kInputHeadroom;
  in->at_eof = false;
  in->read_error = 0;
  return true;
}

bool seek_input(InputFile* in, int64_t offset) {
  // A position among the bytes at hand is reached without reading them
  // again: GRD data is found by reading the file's first bytes, and then
  // starts at 0 or, in an executable, often within the first buffer. This
  // also works on inputs that cannot seek.
  int64_t first = in->buffer_offset + static_cast<int64_t>(in->start);
  int64_t last = in->buffer_offset + static_cast<int64_t>(in->end);
  if (offset >= first && offset <= last) {
    in->begin = static_cast<size_t>(offset - in->buffer_offset);
    return true;
  }
  if (offset > last && !os::is_regular_file(in->file)) {
    // A pipe cannot seek, and an executable's GRD data may start megabytes
    // in: the bytes before it are read and passed by.
    in->begin = in->end;
    while (input_offset(*in) < offset) {
      size_t step = static_cast<size_t>(
          std::min<int64_t>(offset - input_offset(*in), static_cast<int64_t>(kInputHeadroom)));
      size_t got = fill_input(in, step);
      consume_input(in, got);
      if (got < step) return false;
    }
    return true;
  }
  stop_ahead(in);
  in->start = in->begin = in->end = kInputHeadroom;
  in->at_eof = false;
  // A fresh buffer: records read into this one may still be held.
  in->buffer = input_buffers().lend();
  if (!in->buffer) return false;
  if (offset < 0 || !os::seek(in->file, offset)) return false;
  in->buffer_offset = offset - static_cast<int64_t>(kInputHeadroom);
  return true;
}

size_t fill_input(InputFile* in, size_t want) {
  assert(want <= kInputHeadroom);
  size_t have = in->end - in->begin;
  if (have >= want || in->at_eof) return std::min(have, want);
  if (in->ahead || (in->end == kBufferEnd && start_ahead(in))) return fill_ahead(in, want);
  while (in->end - in->begin < want && !in->at_eof) {
    if (in->end == kBufferEnd) {
      io::Lease next = input_buffers().lend();
      if (!next) {
        in->at_eof = true;
        if (in->read_error == 0) in->read_error = ENOMEM;
        break;
      }
      move_unread(in, std::move(next));
    }
    errno = 0;
    int64_t got = os::read_some(in->file, in->buffer.data() + in->end, kBufferEnd - in->end);
    if (got > 0) {
      in->end += static_cast<size_t>(got);
      continue;
    }
    in->at_eof = true;
    if (got < 0 && in->read_error == 0) in->read_error = errno ? errno : EIO;
  }
  return std::min(in->end - in->begin, want);
}

bool read_exact(InputFile* in, void* dst, size_t n) {
  if (fill_input(in, n) < n) return false;
  std::memcpy(dst, input_data(*in), n);
  consume_input(in, n);
  return true;
}
