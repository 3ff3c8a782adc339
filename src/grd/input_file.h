// A GRD input opened for reading, with a buffer large enough that any one GRF
// sprite record can be measured and copied from contiguous memory.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/os.h"
#include "common/record_store.h"

inline constexpr size_t kInputBufferSize = 1 << 20;

// Move-only: the file closes when the InputFile goes.
//
// Records that a block keeps lie in the buffer they were read into (see
// RecordStore). While a block holds the current buffer, the input never
// moves bytes within it: it reads on into a spare buffer instead.
struct InputFile {
  os::File file;
  SharedBuffer buffer;              // kInputBufferSize bytes, being read into
  std::vector<SharedBuffer> spare;  // read into before; free again once no block holds them
  int64_t buffer_offset = 0;        // where in the file buffer[0] was read from
  size_t begin = 0;                 // first unread byte in buffer
  size_t end = 0;                   // one past the last valid byte in buffer
  bool at_eof = false;
  int read_error = 0;  // errno of the first failed read, 0 if none
};

// Opens path for binary reading (see os::open_for_reading). Returns false
// with errno set on failure. An InputFile opened before is closed first.
bool open_input(const char* path, InputFile* in);

// Moves to an absolute offset. Returns false when the offset cannot be
// reached.
bool seek_input(InputFile* in, int64_t offset);

// Makes up to `want` bytes available contiguously at input_data() and returns
// how many are: fewer only when the input ends (or a read fails) first.
// `want` must not exceed kInputBufferSize.
size_t fill_input(InputFile* in, size_t want);

inline const uint8_t* input_data(const InputFile& in) {
  return in.buffer.get() + in.begin;
}

inline void consume_input(InputFile* in, size_t n) {
  assert(n <= in->end - in->begin);
  in->begin += n;
}

// Reads exactly n bytes (n <= kInputBufferSize) into dst; false if the input
// ends first, in which case nothing is consumed.
bool read_exact(InputFile* in, void* dst, size_t n);
