// A file being written. The first write error is kept, so that a file that
// could not be written whole is never given its final name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "io/buffer_pool.h"

// Bytes the tool composes itself (pseudo-sprites, the end marker) gathered,
// per batch of pieces, before they go out: a batch's pseudo-sprites take a
// few KiB.
inline constexpr size_t kComposedBufferSize = 16 << 10;

// Where the bytes handed over wait and who writes them (output_file.cpp).
struct OutputChannel;
struct OutputBatch;

// Who writes what is handed over: the caller, at once, or a queue of its
// own while the caller goes on. Handing over costs a wake-up of that
// thread, which only pays off when the caller has other work meanwhile.
enum class Writing { kInPlace, kBehind };

// Move-only. One that goes while still open is closed as it stands, with
// what was written so far: an abandoned file, never a committed one.
//
// Records are not copied: the file keeps where they are, with a lease on
// their buffer, and writes them with the composed bytes between them in one
// system call per batch of pieces; the lease goes once they are written.
// With Writing::kBehind the batches are written on the pool that also
// reads ahead (io/jobs.h), so that the input is measured on while the output
// goes to disk; every call that changes the position or ends the file waits
// for them first.
class OutputFile {
 public:
  OutputFile();
  OutputFile(OutputFile&&) noexcept;
  OutputFile& operator=(OutputFile&&) = delete;
  ~OutputFile();

  // Opens path for binary writing, emptying it. False with errno set on
  // failure (ENOMEM when there is no memory for the buffers).
  bool open(const char* path, Writing writing = Writing::kInPlace);

  // From now on, who writes what is handed over (the file keeps its bytes
  // in order either way).
  void set_writing(Writing writing);

  // Writes n bytes at the current position; they are copied, so the caller
  // may reuse its memory at once. After a failure, writes nothing more.
  void write_bytes(const void* data, size_t n);

  // Writes n bytes at the current position without copying them. They lie
  // in the pooled buffer `buffer`, on which the file takes a lease until
  // they are written. With an empty lease the memory is the caller's, and
  // must stay as it is until the file is sought, cut or closed.
  void write_record(const void* data, size_t n, const io::Lease& buffer);

  // Hands everything so far over to be written.
  void flush();

  // Moves to an absolute position, once everything before is written.
  void seek(int64_t offset);

  // Cuts the file to `size` bytes, once everything before is written.
  void truncate(int64_t size);

  // Marks the file as failed with `error` unless it failed before, so that
  // it is not committed.
  void fail(int error);

  // Whether a file is open (and not yet closed).
  bool is_open() const;

  // Writes what is pending, makes the file durable (when `sync`) and closes
  // it; false when this or any earlier step failed, with error() telling
  // why.
  bool close(bool sync);

  // errno of the first failed write, seek or close; 0 if none. A batch
  // written behind counts as soon as its write has failed, not only once
  // it is waited for: a caller that checks after each piece of its work
  // stops there, not batches later.
  int error() const;

  // Where the next byte goes.
  int64_t position() const { return position_; }

 private:
  void note_error();
  void reap(OutputBatch* b);
  void drain();
  void hand_over();
  void add_piece(const void* data, size_t n);

  std::unique_ptr<OutputChannel> channel_;
  int error_ = 0;
  int64_t position_ = 0;
};
