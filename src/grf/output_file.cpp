#include "grf/output_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

void note_error(OutputFile* out) {
  if (out->error == 0) out->error = errno ? errno : EIO;
}

}  // namespace

bool open_output(const char* path, OutputFile* out) {
  out->file = std::fopen(path, "wb");
  out->error = 0;
  out->buffer = nullptr;
  if (!out->file) return false;
  // Without a buffer of our own stdio picks one of a page or so, which
  // turns a large GRF into tens of thousands of small writes. Without memory
  // for it, stdio's will do.
  out->buffer = static_cast<char*>(std::malloc(kOutputBufferSize));
  if (out->buffer) std::setvbuf(out->file, out->buffer, _IOFBF, kOutputBufferSize);
  return true;
}

void write_bytes(OutputFile* out, const void* data, size_t n) {
  if (out->error || n == 0) return;
  errno = 0;
  if (fwrite_unlocked(data, 1, n, out->file) != n) note_error(out);
}

void seek_output(OutputFile* out, int64_t offset) {
  if (out->error) return;
  errno = 0;
  if (fseeko(out->file, static_cast<off_t>(offset), SEEK_SET) != 0) note_error(out);
}

bool close_output(OutputFile* out, bool sync) {
  if (!out->file) return out->error == 0;
  errno = 0;
  if (std::fflush(out->file) != 0) note_error(out);
  if (sync && out->error == 0 && fsync(fileno(out->file)) != 0) note_error(out);
  if (std::fclose(out->file) != 0) note_error(out);
  out->file = nullptr;
  std::free(out->buffer);
  out->buffer = nullptr;
  return out->error == 0;
}
