#include "grd/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::FILE* open_for_reading(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Reads then wait for data as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = fdopen(fd, "rb");
  if (!f) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return f;
}

bool open_input(const char* path, InputFile* in) {
  std::FILE* f = open_for_reading(path);
  if (!f) return false;
  struct stat st;
  if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    return false;
  }
  // Our own buffer does the batching; a second one inside stdio only copies.
  std::setvbuf(f, nullptr, _IONBF, 0);
  // Read front to back once: a larger read-ahead when the input is not
  // cached yet. Only advice, so its failure does not matter.
  posix_fadvise(fileno(f), 0, 0, POSIX_FADV_SEQUENTIAL);
  in->file = f;
  in->buffer.resize(kInputBufferSize);
  in->begin = in->end = 0;
  in->at_eof = false;
  in->read_error = 0;
  return true;
}

void close_input(InputFile* in) {
  if (in->file) std::fclose(in->file);
  in->file = nullptr;
  in->buffer.clear();
  in->buffer.shrink_to_fit();
  in->begin = in->end = 0;
}

bool seek_input(InputFile* in, int64_t offset) {
  in->begin = in->end = 0;
  in->at_eof = false;
  if (offset < 0) return false;
  return fseeko(in->file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

size_t fill_input(InputFile* in, size_t want) {
  size_t have = in->end - in->begin;
  if (have >= want || in->at_eof) return have < want ? have : want;
  if (in->begin > 0) {
    std::memmove(in->buffer.data(), in->buffer.data() + in->begin, have);
    in->begin = 0;
    in->end = have;
  }
  while (in->end < want && !in->at_eof) {
    size_t got = std::fread(in->buffer.data() + in->end, 1, in->buffer.size() - in->end, in->file);
    in->end += got;
    if (got == 0) {
      in->at_eof = true;
      if (std::ferror(in->file) && in->read_error == 0) in->read_error = errno ? errno : EIO;
    }
  }
  have = in->end - in->begin;
  return have < want ? have : want;
}

bool read_exact(InputFile* in, void* dst, size_t n) {
  if (fill_input(in, n) < n) return false;
  std::memcpy(dst, input_data(*in), n);
  consume_input(in, n);
  return true;
}
