#include "grf/output_file.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

void note_error(OutputFile* out) {
  fail_output(out, errno ? errno : EIO);
}

// Written even after a failure: what was gathered before it belongs to the
// file as far as it got.
bool flush_buffer(OutputFile* out) {
  size_t n = out->buffered;
  out->buffered = 0;
  if (n == 0) return out->error == 0;
  errno = 0;
  if (!os::write_all(out->file, out->buffer.get(), n)) note_error(out);
  return out->error == 0;
}

}  // namespace

OutputFile::~OutputFile() {
  close_output(this, false);
}

bool open_output(const char* path, OutputFile* out) {
  out->file = os::create_for_writing(path);
  out->buffered = 0;
  out->error = 0;
  if (!out->file.is_open()) return false;
  // Without memory for the buffer every write goes straight to the file.
  if (!out->buffer) out->buffer.reset(new (std::nothrow) uint8_t[kOutputBufferSize]);
  return true;
}

void write_bytes(OutputFile* out, const void* data, size_t n) {
  if (out->error || n == 0) return;
  size_t capacity = out->buffer ? kOutputBufferSize : 0;
  if (n > capacity - out->buffered && !flush_buffer(out)) return;
  if (n >= capacity) {
    // Larger than the buffer: gathering it first would only copy it.
    errno = 0;
    if (!os::write_all(out->file, data, n)) note_error(out);
    return;
  }
  std::memcpy(out->buffer.get() + out->buffered, data, n);
  out->buffered += n;
}

void seek_output(OutputFile* out, int64_t offset) {
  if (!flush_buffer(out)) return;
  errno = 0;
  if (!os::seek(out->file, offset)) note_error(out);
}

void fail_output(OutputFile* out, int error) {
  if (out->error == 0) out->error = error;
}

bool close_output(OutputFile* out, bool sync) {
  if (!out->file.is_open()) return out->error == 0;
  flush_buffer(out);
  errno = 0;
  if (sync && out->error == 0 && !os::sync(out->file)) note_error(out);
  if (!out->file.close()) note_error(out);
  return out->error == 0;
}
