// An input opened for reading, with a buffer large enough that any one GRF
// sprite record can be measured and copied from contiguous memory.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/os.h"
#include "io/buffer_pool.h"

// Bytes read into a buffer at a time.
inline constexpr size_t kInputBufferSize = 1 << 20;

// Room in front of them for the start of a record that the buffer before
// ended in, so that the record lies whole in the next buffer: the most
// bytes fill_input makes contiguous.
inline constexpr size_t kInputHeadroom = 128 << 10;

// Reading on ahead of the reader (input_file.cpp).
struct ReadAhead;

// Move-only: the file closes when the InputFile goes.
//
// The bytes lie in buffers lent by a pool (io/buffer_pool.h). Whoever keeps
// bytes of the current buffer beyond the next read takes a lease on it
// (input_lease): the input never writes into a buffer again once it has
// moved past it, it moves into another one, and the pool has the old one
// back when the last lease on it goes.
//
// A regular file larger than one buffer is read on a few buffers ahead,
// beside the reader, where the build has threads, so that the kernel's
// copying of the bytes runs while the records are measured. Pipes and
// terminals are read only as far as the reader asks, as their reads may
// wait for ever.
struct InputFile {
  InputFile();
  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  os::File file;
  io::Lease buffer;           // kInputHeadroom + kInputBufferSize bytes
  int64_t buffer_offset = 0;  // the offset in the file that buffer[0] stands for
  size_t start = 0;           // first byte in buffer that holds input
  size_t begin = 0;           // first unread byte in buffer
  size_t end = 0;             // one past the last valid byte in buffer
  bool at_eof = false;
  int read_error = 0;  // errno of the first failed read, 0 if none
  std::unique_ptr<ReadAhead> ahead;
};

// Opens path for binary reading (see os::open_for_reading). Returns false
// with errno set on failure. An InputFile opened before is closed first.
bool open_input(const char* path, InputFile* in);

// Moves to an absolute offset. Returns false when the offset cannot be
// reached.
bool seek_input(InputFile* in, int64_t offset);

// Makes up to `want` bytes available contiguously at input_data() and returns
// how many are: fewer only when the input ends (or a read fails) first.
// `want` must not exceed kInputHeadroom.
size_t fill_input(InputFile* in, size_t want);

inline const uint8_t* input_data(const InputFile& in) {
  return in.buffer.data() + in.begin;
}

// The buffer that input_data() lies in, for a lease on it.
inline const io::Lease& input_lease(const InputFile& in) {
  return in.buffer;
}

// The offset in the file of the next unread byte.
inline int64_t input_offset(const InputFile& in) {
  return in.buffer_offset + static_cast<int64_t>(in.begin);
}

inline void consume_input(InputFile* in, size_t n) {
  assert(n <= in->end - in->begin);
  in->begin += n;
}

// Reads exactly n bytes (n <= kInputHeadroom) into dst; false if the input
// ends first, in which case nothing is consumed.
bool read_exact(InputFile* in, void* dst, size_t n);

// The pool input buffers come from, for what measures it.
io::BufferPool& input_buffers();
