#include "grd/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#if DIFFWELD_THREADS
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#endif

namespace {

constexpr size_t kBufferEnd = kInputHeadroom + kInputBufferSize;

// Buffers read ahead of the one the reader is in: enough that the reading
// never waits for the disk while the measuring goes on, few enough that an
// input costs little memory.
constexpr size_t kBuffersAhead = 2;

SharedBuffer new_buffer() {
  try {
    return SharedBuffer(new (std::nothrow) uint8_t[kBufferEnd]);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A buffer to read on into while a block holds the current one: a spare
// that no block holds any more, or a new one.
SharedBuffer free_buffer(InputFile* in) {
  for (SharedBuffer& b : in->spare) {
    if (b.use_count() == 1) {
      SharedBuffer found = std::move(b);
      b = std::move(in->spare.back());
      in->spare.pop_back();
      return found;
    }
  }
  return new_buffer();
}

// Keeps a buffer the reader has left for reading into again, once no block
// holds it.
void keep_spare(InputFile* in, SharedBuffer buffer) {
  try {
    in->spare.push_back(std::move(buffer));
  } catch (const std::bad_alloc&) {
    // Not kept for reuse: the blocks that hold it still do.
  }
}

// Moves the reader into `next` (which may be its own buffer), the bytes it
// has not read yet copied in front of kInputHeadroom, where the bytes to come
// will follow them. A buffer it leaves is kept as a spare.
void move_unread(InputFile* in, SharedBuffer next) {
  size_t have = in->end - in->begin;
  size_t to = kInputHeadroom - have;
  std::memmove(next.get() + to, in->buffer.get() + in->begin, have);
  if (next != in->buffer) {
    keep_spare(in, std::move(in->buffer));
    in->buffer = std::move(next);
  }
  in->buffer_offset += static_cast<int64_t>(in->begin) - static_cast<int64_t>(to);
  in->start = in->begin = to;
  in->end = kInputHeadroom;
}

// The reader's buffer is used up: what is left in it goes in front of the
// bytes to come, in this buffer or, while a block holds it, in a spare one.
// False when there is no memory for one.
bool make_room(InputFile* in) {
  SharedBuffer next = in->buffer.use_count() > 1 ? free_buffer(in) : in->buffer;
  if (!next) return false;
  move_unread(in, std::move(next));
  return true;
}

}  // namespace

#if DIFFWELD_THREADS

// The thread that reads a regular file on, buffer after buffer, while the
// reader measures what came before. The reader is in the first buffer of
// `chunks`; the thread fills the last. Buffers pass between them only under
// `lock`, and only the reader decides that a buffer is free again (no block
// holds it): blocks belong to the reader's thread.
struct ReadAhead {
  struct Chunk {
    SharedBuffer buffer;
    size_t end;  // one past the last byte read into it
    bool full;   // the thread has moved on from it
  };

  const os::File* file = nullptr;
  std::thread thread;
  std::mutex lock;
  std::condition_variable arrived;  // wakes the reader: bytes, or the end
  std::condition_variable room;     // wakes the thread: a buffer, or stop
  std::deque<Chunk> chunks;
  std::vector<SharedBuffer> free;  // buffers the reader gave back
  bool done = false;               // no bytes come after the last chunk's
  int error = 0;                   // why, when a read failed
  bool stop = false;
};

namespace {

void run_ahead(ReadAhead* a) {
  std::unique_lock<std::mutex> hold(a->lock);
  auto finish = [a](int error) {
    a->done = true;
    a->error = error;
    a->arrived.notify_one();
  };
  while (!a->stop) {
    ReadAhead::Chunk* c = &a->chunks.back();
    if (c->full) {
      if (a->chunks.size() > kBuffersAhead) {
        a->room.wait(hold);
        continue;
      }
      SharedBuffer b;
      if (!a->free.empty()) {
        b = std::move(a->free.back());
        a->free.pop_back();
      } else {
        hold.unlock();
        b = new_buffer();
        hold.lock();
        if (!b) return finish(ENOMEM);
      }
      try {
        a->chunks.push_back({std::move(b), kInputHeadroom, false});
      } catch (const std::bad_alloc&) {
        return finish(ENOMEM);
      }
      continue;
    }
    // The reader only reads this chunk's bytes below c->end, and takes no
    // chunk away that is not full: the bytes above are the thread's alone.
    uint8_t* into = c->buffer.get() + c->end;
    size_t n = kBufferEnd - c->end;
    hold.unlock();
    errno = 0;
    int64_t got = os::read_some(*a->file, into, n);
    int error = got < 0 ? (errno ? errno : EIO) : 0;
    hold.lock();
    if (got <= 0) return finish(error);
    c->end += static_cast<size_t>(got);
    c->full = c->end == kBufferEnd;
    a->arrived.notify_one();
  }
}

// Starts reading on ahead of the reader, whose buffer is used up. False
// where it cannot: the reader then reads in turn.
bool start_ahead(InputFile* in) {
  if (!os::is_regular_file(in->file)) return false;
  std::unique_ptr<ReadAhead> a;
  try {
    a.reset(new ReadAhead);  // its deque allocates as it is made
    a->file = &in->file;
    a->chunks.push_back({in->buffer, in->end, true});
    a->thread = std::thread(run_ahead, a.get());
  } catch (...) {
    return false;  // out of memory or threads
  }
  in->ahead = std::move(a);
  return true;
}

// Takes the reader into the next buffer the thread read, its unread bytes
// in front of the new ones. Under a->lock.
void next_chunk(InputFile* in, ReadAhead* a) {
  // The thread writes the new chunk only above kInputHeadroom.
  a->chunks.pop_front();
  move_unread(in, a->chunks.front().buffer);
  // The buffer left, and those blocks no longer hold, go back to the thread.
  for (size_t i = 0; i < in->spare.size();) {
    if (in->spare[i].use_count() != 1) {
      ++i;
      continue;
    }
    try {
      a->free.push_back(std::move(in->spare[i]));
    } catch (const std::bad_alloc&) {
    }
    in->spare[i] = std::move(in->spare.back());
    in->spare.pop_back();
  }
  a->room.notify_one();
}

size_t fill_ahead(InputFile* in, size_t want) {
  ReadAhead* a = in->ahead.get();
  std::unique_lock<std::mutex> hold(a->lock);
  while (in->end - in->begin < want) {
    ReadAhead::Chunk& current = a->chunks.front();
    if (current.end > in->end) {
      in->end = current.end;
    } else if (current.full && a->chunks.size() > 1) {
      next_chunk(in, a);
    } else if (a->done && a->chunks.size() == 1) {
      in->at_eof = true;
      if (in->read_error == 0) in->read_error = a->error;
      break;
    } else {
      a->arrived.wait(hold);
    }
  }
  return std::min(in->end - in->begin, want);
}

}  // namespace

#else

// Never made without threads; defined for InputFile's destructor.
struct ReadAhead {};

#endif

namespace {

// Stops the thread reading ahead; the reader's buffer stays as it is. The
// file's position is then wherever the thread got to.
void stop_ahead(InputFile* in) {
#if DIFFWELD_THREADS
  ReadAhead* a = in->ahead.get();
  if (!a) return;
  {
    std::lock_guard<std::mutex> hold(a->lock);
    a->stop = true;
  }
  a->room.notify_one();
  a->thread.join();
  in->ahead.reset();
#else
  (void)in;
#endif
}

}  // namespace

InputFile::InputFile() = default;

InputFile::InputFile(InputFile&& other) noexcept {
  // The thread reads into `other`'s file by its address.
  stop_ahead(&other);
  file = std::move(other.file);
  buffer = std::move(other.buffer);
  spare = std::move(other.spare);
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
  in->file = os::open_for_reading(path);
  if (!in->file.is_open()) return false;
  if (!in->buffer || in->buffer.use_count() > 1) in->buffer = new_buffer();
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
  stop_ahead(in);
  in->start = in->begin = in->end = kInputHeadroom;
  in->at_eof = false;
  if (in->buffer.use_count() > 1) {
    // Reading from 0 again would overwrite records a block holds.
    SharedBuffer next = free_buffer(in);
    if (!next) return false;
    keep_spare(in, std::move(in->buffer));
    in->buffer = std::move(next);
  }
  if (offset < 0 || !os::seek(in->file, offset)) return false;
  in->buffer_offset = offset - static_cast<int64_t>(kInputHeadroom);
  return true;
}

size_t fill_input(InputFile* in, size_t want) {
  assert(want <= kInputHeadroom);
  size_t have = in->end - in->begin;
  if (have >= want || in->at_eof) return std::min(have, want);
#if DIFFWELD_THREADS
  if (in->ahead || (in->end == kBufferEnd && start_ahead(in))) return fill_ahead(in, want);
#endif
  while (in->end - in->begin < want && !in->at_eof) {
    if (in->end == kBufferEnd && !make_room(in)) {
      in->at_eof = true;
      if (in->read_error == 0) in->read_error = ENOMEM;
      break;
    }
    errno = 0;
    int64_t got = os::read_some(in->file, in->buffer.get() + in->end, kBufferEnd - in->end);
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
