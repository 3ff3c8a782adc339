// A GRF file being written. The first write error is kept, so that a file
// that could not be written whole is never given its final name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/os.h"

// Bytes gathered before each write to the file: a GRF is mostly sprite
// records of a few hundred bytes to a few KiB, each written on its own.
inline constexpr size_t kOutputBufferSize = 256 << 10;

// Move-only. One that goes while still open is closed as it stands, with
// what was written so far: an abandoned file, never a committed one.
struct OutputFile {
  OutputFile() = default;
  OutputFile(OutputFile&&) = default;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();

  os::File file;
  std::unique_ptr<uint8_t[]> buffer;  // kOutputBufferSize bytes, or none without memory for it
  size_t buffered = 0;                // bytes in buffer not yet written to the file
  int error = 0;                      // errno of the first failed write, seek or close; 0 if none
};

// Opens path for binary writing, emptying it. False with errno set on failure.
bool open_output(const char* path, OutputFile* out);

// Writes n bytes at the current position. After a failure, writes nothing more.
void write_bytes(OutputFile* out, const void* data, size_t n);

// Moves to an absolute position.
void seek_output(OutputFile* out, int64_t offset);

// Marks the file as failed with `error` unless it failed before, so that
// it is not committed.
void fail_output(OutputFile* out, int error);

// Writes what is gathered, makes the file durable (when `sync`) and closes
// it; false when this or any earlier step failed, with out->error telling why.
bool close_output(OutputFile* out, bool sync);
