// An input opened for reading, with a buffer large enough that any one GRF
// sprite record can be measured and copied from contiguous memory.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/os.h"
#include "io/buffer_pool.h"

// Bytes read into a buffer at a time: few enough that they are still in
// the cache when they are measured.
inline constexpr size_t kInputBufferSize = 256 << 10;

// Room in front of them for the start of a record that the buffer before
// ended in, so that the record lies whole in the next buffer: the most
// bytes fill() makes contiguous.
inline constexpr size_t kInputHeadroom = 128 << 10;

// Reading on ahead of the reader (input_file.cpp).
struct ReadAhead;
struct ReadJob;

// Move-only: the file closes when the InputFile goes.
//
// The reader sees a window of bytes read and not yet consumed (data(),
// size()), which fill() widens and consume() moves on.
//
// The bytes lie in buffers lent by a pool (io/buffer_pool.h). Whoever keeps
// bytes of the window beyond the next fill takes a lease on its buffer
// (lease()): the input never writes into a buffer again once it has moved
// past it, it moves into another one, and the pool has the old one back
// when the last lease on it goes.
//
// A regular file larger than one buffer is read on a few buffers ahead,
// beside the reader, on the pool that also writes behind (io/jobs.h), where
// the build has threads, so that the kernel's copying of the bytes runs
// while the records are measured; a read the pool has not come to is done
// by the reader itself. Pipes and terminals are read only as far as the
// reader asks, as their reads may wait for ever.
class InputFile {
 public:
  InputFile();
  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  // Opens path for binary reading (see os::open_for_reading). Returns false
  // with errno set on failure. A file opened before is closed first.
  bool open(const char* path);

  // Moves to an absolute offset. Returns false when the offset cannot be
  // reached.
  bool seek(int64_t offset);

  // Widens the window to up to `want` bytes and returns how many it holds:
  // fewer only when the input ends (or a read fails) first. `want` must not
  // exceed kInputHeadroom.
  size_t fill(size_t want);

  // The window: bytes read and not yet consumed, contiguous.
  const uint8_t* data() const { return buffer_.data() + begin_; }
  size_t size() const { return end_ - begin_; }

  void consume(size_t n) {
    assert(n <= size());
    begin_ += n;
  }

  // Reads exactly n bytes (n <= kInputHeadroom) into dst; false if the
  // input ends first, in which case nothing is consumed.
  bool read_exact(void* dst, size_t n);

  // The offset in the file of the window's first byte.
  int64_t offset() const { return buffer_offset_ + static_cast<int64_t>(begin_); }

  // The buffer the window lies in, for a lease on it.
  const io::Lease& lease() const { return buffer_; }

  // Whether reading has stopped, at the end of the input or at a failed
  // read: no byte joins the window any more.
  bool at_end() const { return at_eof_; }

  // errno of the first failed read, 0 if none.
  int error() const { return read_error_; }

 private:
  void move_unread(io::Lease next);
  void submit_read(ReadJob* job);
  bool start_ahead();
  bool next_ahead();
  size_t fill_ahead(size_t want);
  void stop_ahead();

  os::File file_;
  io::Lease buffer_;           // kInputHeadroom + kInputBufferSize bytes
  int64_t buffer_offset_ = 0;  // the offset in the file that buffer_[0] stands for
  size_t start_ = 0;           // first byte in buffer_ that holds input
  size_t begin_ = 0;           // first unread byte in buffer_
  size_t end_ = 0;             // one past the last valid byte in buffer_
  bool at_eof_ = false;
  int read_error_ = 0;
  std::unique_ptr<ReadAhead> ahead_;
};

// The pool input buffers come from, for what measures it.
io::BufferPool& input_buffers();
