// A GRD input opened for reading, with a buffer large enough that any one GRF
// sprite record can be measured and copied from contiguous memory.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/os.h"
#include "common/record_store.h"

// Bytes read into a buffer at a time.
inline constexpr size_t kInputBufferSize = 1 << 20;

// Room in front of them for the start of a record that the buffer before
// ended in, so that the record lies whole in the next buffer.
inline constexpr size_t kInputHeadroom = 128 << 10;

// The thread that reads on ahead of the reader (input_file.cpp).
struct ReadAhead;

// Move-only: the file closes when the InputFile goes.
//
// Records that a block keeps lie in the buffer they were read into (see
// RecordStore). While a block holds the current buffer, the input never
// moves bytes within it: it reads on into a spare buffer instead.
//
// A regular file larger than one buffer is read on by a thread of its own,
// a few buffers ahead, where the system has threads, so that the kernel's
// copying of the bytes runs beside the measuring of the records. Pipes and
// terminals are read only as far as the reader asks, as their reads may
// wait for ever.
struct InputFile {
  InputFile();
  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) = delete;
  ~InputFile();

  os::File file;
  SharedBuffer buffer;              // kInputHeadroom + kInputBufferSize bytes
  std::vector<SharedBuffer> spare;  // read into before; free again once no block holds them
  int64_t buffer_offset = 0;        // the offset in the file that buffer[0] stands for
  size_t start = 0;                 // first byte in buffer that holds input
  size_t begin = 0;                 // first unread byte in buffer
  size_t end = 0;                   // one past the last valid byte in buffer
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
  return in.buffer.get() + in.begin;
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
