#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/os.h"

namespace os {

bool File::close() {
  if (fd_ < 0) return true;
  int fd = std::exchange(fd_, -1);
  return ::close(fd) == 0;
}

File open_for_reading(const char* path) {
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return File();
  File file(fd);
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return File();
  }
  // Reads then wait for data as usual.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Read front to back once: a larger read-ahead when the input is not
  // cached yet. Only advice, so its failure does not matter. macOS has no
  // posix_fadvise; its read-ahead is asked for with fcntl.
#if defined(POSIX_FADV_SEQUENTIAL)
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#elif defined(F_RDAHEAD)
  fcntl(fd, F_RDAHEAD, 1);
#endif
  return file;
}

bool is_regular_file(const File& file) {
  struct stat st;
  return fstat(file.fd(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t read_some(const File& file, void* buffer, size_t n) {
  for (;;) {
    ssize_t got = read(file.fd(), buffer, n);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool seek(const File& file, int64_t offset) {
  return lseek(file.fd(), static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool truncate(const File& file, int64_t size) {
  return ftruncate(file.fd(), static_cast<off_t>(size)) == 0;
}

File create_for_writing(const char* path) {
  return File(open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

bool write_all(const File& file, const void* data, size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t put = write(file.fd(), p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool write_pieces(const File& file, const Piece* pieces, size_t count) {
  static_assert(kMaxPieces <= IOV_MAX);
  assert(count <= kMaxPieces);
  iovec vec[kMaxPieces];
  for (size_t i = 0; i < count; ++i) vec[i] = {const_cast<void*>(pieces[i].data), pieces[i].size};
  iovec* next = vec;
  while (count > 0) {
    ssize_t put = writev(file.fd(), next, static_cast<int>(count));
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write: go on from where it stopped.
    size_t done = static_cast<size_t>(put);
    while (count > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  return true;
}

bool sync(const File& file) {
#ifdef F_FULLFSYNC
  // macOS: fsync hands the data to the drive, which may still hold it in its
  // cache; F_FULLFSYNC waits until it is on the disk. Not every file system
  // takes it, and then fsync is the best there is.
  if (fcntl(file.fd(), F_FULLFSYNC) == 0) return true;
#endif
  return fsync(file.fd()) == 0;
}

bool remove_file(const char* path) {
  // unlink, not remove: remove would also take away an empty directory.
  return unlink(path) == 0;
}

bool exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

bool is_directory(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int folder_write_error(const char* path) {
  std::string folder(path);
  size_t slash = folder.find_last_of('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  return access(folder.c_str(), W_OK) == 0 ? 0 : errno;
}

bool rename_no_replace(const char* from, const char* to) {
#ifdef __EMSCRIPTEN__
  // The web page's build: Emscripten has neither renameat2 nor hard links.
  // Its file system lives inside one page that runs one conversion at a
  // time, so nothing can create the target between the look and the rename.
  struct stat st;
  if (lstat(to, &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from, to) == 0;
#else
#if defined(__APPLE__)
  if (renamex_np(from, to, RENAME_EXCL) == 0) return true;
  if (errno != ENOTSUP && errno != EINVAL) return false;
#elif defined(RENAME_NOREPLACE)
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
  // The file system cannot rename without replacing; a hard link can never
  // replace either, and fails with EEXIST when the target is there.
  if (link(from, to) != 0) return false;
  unlink(from);
  return true;
#endif
}

bool rename_replacing(const char* from, const char* to) {
  return std::rename(from, to) == 0;
}

LockState lock_directory(const char* path, bool wait, File* lock) {
  // flock, not fcntl: an fcntl lock belongs to the process and would go
  // with any descriptor of the directory that the process closes.
  File dir(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.is_open()) return LockState::kUnsupported;
  for (;;) {
    if (flock(dir.fd(), LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) break;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? LockState::kBusy : LockState::kUnsupported;
  }
  *lock = std::move(dir);
  return LockState::kHeld;
}

bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool stdout_is_terminal() {
  // Asked once: asking on every call would cost a system call per sprite.
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}

bool in_own_console_window() {
  return false;
}

void write_stdout(const void* data, size_t n) {
#ifdef __APPLE__
  // macOS has no fwrite_unlocked; the lock is uncontended all the same.
  std::fwrite(data, 1, n, stdout);
#else
  fwrite_unlocked(data, 1, n, stdout);
#endif
}

void prepare_stdout() {
  // Into a file or a pipe, glibc buffers one disk block (4 KiB) at a time:
  // a write call for every 4 KiB of a listing, which for 500 MB of patches
  // runs to 30 MB. A terminal keeps its line buffering, for the progress
  // bars. glibc ignores the size unless it is given the buffer too.
  static char buffer[1 << 16];
  if (!stdout_is_terminal()) std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

const char* error_text(int error) {
  return std::strerror(error);
}

std::vector<std::string> expand_file_argument(const char* argument) {
  return {argument};
}

}  // namespace os
