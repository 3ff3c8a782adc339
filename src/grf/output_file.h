// A GRF file being written. The first write error is kept, so that a file
// that could not be written whole is never given its final name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct OutputFile {
  std::FILE* file = nullptr;
  int error = 0;           // errno of the first failed write, seek or close; 0 if none
  char* buffer = nullptr;  // stdio's buffer for `file`, ours to release after closing
};

// Bytes gathered before each write to the file: a GRF is mostly sprite
// records of a few hundred bytes to a few KiB, each written on its own.
inline constexpr size_t kOutputBufferSize = 256 << 10;

// Opens path for binary writing, emptying it. False with errno set on failure.
bool open_output(const char* path, OutputFile* out);

// Writes n bytes at the current position. After a failure, writes nothing more.
void write_bytes(OutputFile* out, const void* data, size_t n);

// Moves to an absolute position.
void seek_output(OutputFile* out, int64_t offset);

// Flushes the file to the disk (when `sync`) and closes it; false when this
// or any earlier step failed, with out->error telling why.
bool close_output(OutputFile* out, bool sync);
