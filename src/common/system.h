// The calls of os.h that inputs are read and outputs written, committed and
// removed through, on one object that a test can replace: a full disk, a
// read-only folder or a target on another drive is then a fake's answer,
// with no small volume or read-only mount to make (which needs root).
//
// The base class is the real system, with every call going to os.h; a
// fake overrides the calls it makes fail. Files are read and written on
// the thread that reads ahead and writes behind too, so a fake must be safe
// to call from several threads at once.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/os.h"

namespace os {

class System {
 public:
  virtual ~System() = default;

  virtual File open_for_reading(const char* path) { return os::open_for_reading(path); }
  virtual bool is_regular_file(const File& file) { return os::is_regular_file(file); }
  virtual int64_t read_some(const File& file, void* buffer, size_t n) {
    return os::read_some(file, buffer, n);
  }
  virtual bool seek(const File& file, int64_t offset) { return os::seek(file, offset); }
  virtual bool truncate(const File& file, int64_t size) { return os::truncate(file, size); }

  virtual File create_for_writing(const char* path) { return os::create_for_writing(path); }
  virtual bool write_all(const File& file, const void* data, size_t n) {
    return os::write_all(file, data, n);
  }
  virtual bool write_pieces(const File& file, const Piece* pieces, size_t count) {
    return os::write_pieces(file, pieces, count);
  }
  virtual bool sync(const File& file) { return os::sync(file); }
  virtual bool close(File& file) { return file.close(); }

  virtual bool remove_file(const char* path) { return os::remove_file(path); }
  virtual bool exists(const char* path) { return os::exists(path); }
  virtual bool is_directory(const char* path) { return os::is_directory(path); }
  virtual int folder_write_error(const char* path) { return os::folder_write_error(path); }
  virtual bool rename_no_replace(const char* from, const char* to) {
    return os::rename_no_replace(from, to);
  }
  virtual bool rename_replacing(const char* from, const char* to) {
    return os::rename_replacing(from, to);
  }
  virtual bool same_file(const char* a, const char* b) { return os::same_file(a, b); }
  virtual LockState lock_directory(const char* path, bool wait, File* lock) {
    return os::lock_directory(path, wait, lock);
  }
};

namespace detail {

inline std::atomic<System*>& installed_system() {
  static std::atomic<System*> installed{nullptr};
  return installed;
}

}  // namespace detail

// The system files go through: the real one unless a test installed another.
inline System& system() {
  static System real;
  System* installed = detail::installed_system().load(std::memory_order_acquire);
  return installed ? *installed : real;
}

// Installs `fake` as the system for as long as it lives, then the one
// before again. Install it before a run starts its threads and let it go
// after they end.
class ScopedSystem {
 public:
  explicit ScopedSystem(System* fake)
      : before_(detail::installed_system().exchange(fake, std::memory_order_acq_rel)) {}
  ScopedSystem(const ScopedSystem&) = delete;
  ScopedSystem& operator=(const ScopedSystem&) = delete;
  ~ScopedSystem() { detail::installed_system().store(before_, std::memory_order_release); }

 private:
  System* before_;
};

}  // namespace os
