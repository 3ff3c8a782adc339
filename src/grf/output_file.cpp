#include "grf/output_file.h"

#include <unistd.h>

#include <cerrno>

namespace {

void note_error(OutputFile* out) {
  if (out->error == 0) out->error = errno ? errno : EIO;
}

}  // namespace

bool open_output(const char* path, OutputFile* out) {
  out->file = std::fopen(path, "wb");
  out->error = 0;
  if (!out->file) return false;
  std::setvbuf(out->file, nullptr, _IOFBF, 1 << 20);
  return true;
}

void write_bytes(OutputFile* out, const void* data, size_t n) {
  if (out->error || n == 0) return;
  errno = 0;
  if (std::fwrite(data, 1, n, out->file) != n) note_error(out);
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
  return out->error == 0;
}
