// A system that fails as a full disk, a read-only folder or a target on
// another drive does, for tests that must not need root to make one: every
// call it does not fail goes to the real system. Install it with
// os::ScopedSystem.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

#include "common/system.h"

namespace grdtest {

class FailingSystem : public os::System {
 public:
  // Bytes the disk takes, from all writes together (a rewritten byte
  // counts again); -1 for no end. A write past them puts what fits and
  // fails with ENOSPC, as a full disk's does.
  int64_t room = -1;

  // EROFS or EACCES: no file can be created, removed or renamed in the
  // current folder, as when it is on a read-only mount or not the user's.
  int read_only = 0;

  // Every rename fails with EXDEV, as to a target on another drive, whose
  // folder answers folder_write_error with target_folder_error.
  bool other_drive = false;
  int target_folder_error = 0;

  // Writes refused for want of room so far.
  int refused() {
    std::lock_guard<std::mutex> hold(mutex_);
    return refused_;
  }

  os::File create_for_writing(const char* path) override {
    if (read_only) return fail(read_only, os::File());
    return System::create_for_writing(path);
  }

  bool remove_file(const char* path) override {
    if (read_only) return fail(read_only, false);
    return System::remove_file(path);
  }

  bool rename_no_replace(const char* from, const char* to) override {
    if (int error = rename_error()) return fail(error, false);
    return System::rename_no_replace(from, to);
  }

  bool rename_replacing(const char* from, const char* to) override {
    if (int error = rename_error()) return fail(error, false);
    return System::rename_replacing(from, to);
  }

  int folder_write_error(const char* path) override {
    return other_drive ? target_folder_error : System::folder_write_error(path);
  }

  // Called on the thread that writes behind too.
  bool write_all(const os::File& file, const void* data, size_t n) override {
    size_t fits = take(n);
    if (!System::write_all(file, data, fits)) return false;
    return fits == n || fail(ENOSPC, false);
  }

  bool write_pieces(const os::File& file, const os::Piece* pieces, size_t count) override {
    size_t bytes = 0;
    for (size_t i = 0; i < count; ++i) bytes += pieces[i].size;
    size_t fits = take(bytes);
    if (fits == bytes) return System::write_pieces(file, pieces, count);
    std::vector<os::Piece> part;
    for (size_t i = 0; i < count && fits > 0; ++i) {
      part.push_back({pieces[i].data, std::min(pieces[i].size, fits)});
      fits -= part.back().size;
    }
    if (!System::write_pieces(file, part.data(), part.size())) return false;
    return fail(ENOSPC, false);
  }

 private:
  template <typename T>
  static T fail(int error, T result) {
    errno = error;
    return result;
  }

  int rename_error() const { return read_only ? read_only : other_drive ? EXDEV : 0; }

  // How many of n bytes still fit; they are then taken.
  size_t take(size_t n) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (room < 0) return n;
    size_t fits = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), room - used_));
    used_ += static_cast<int64_t>(fits);
    if (fits < n) ++refused_;
    return fits;
  }

  std::mutex mutex_;
  int64_t used_ = 0;
  int refused_ = 0;
};

}  // namespace grdtest
