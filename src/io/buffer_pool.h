// Buffers lent out by lease. Input is read into them, and a record read
// there is written out from there, never copied: its bytes stay as long as
// some lease on their buffer lives, and the buffer goes back to its pool
// the moment the last lease goes. A few buffers thus go round and round,
// warm in the cache, whatever the size of the input.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace io {

class BufferPool;

// One buffer of a pool and the leases on it.
struct PooledBuffer {
  std::atomic<int> leases{0};
  BufferPool* pool = nullptr;
  uint8_t* bytes = nullptr;
};

// A claim on a pooled buffer. Move-only: a second claim is taken with
// share(), so that every holder of a buffer is visible in the code. The
// last lease to go gives the buffer back, on whatever thread it goes.
class Lease {
 public:
  Lease() = default;
  Lease(Lease&& other) noexcept : buffer_(std::exchange(other.buffer_, nullptr)) {}
  Lease& operator=(Lease&& other) noexcept {
    if (this != &other) {
      release();
      buffer_ = std::exchange(other.buffer_, nullptr);
    }
    return *this;
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  ~Lease() { release(); }

  explicit operator bool() const { return buffer_ != nullptr; }
  uint8_t* data() const { return buffer_->bytes; }

  // Another lease on the same buffer.
  Lease share() const {
    if (buffer_) buffer_->leases.fetch_add(1, std::memory_order_relaxed);
    return Lease(buffer_);
  }

  bool same_buffer(const Lease& other) const { return buffer_ == other.buffer_; }

  // Gives up this claim now.
  void release();

 private:
  friend class BufferPool;
  explicit Lease(PooledBuffer* buffer) : buffer_(buffer) {}
  PooledBuffer* buffer_ = nullptr;
};

// Buffers of one size. The pool must outlive every lease on its buffers.
class BufferPool {
 public:
  // Buffers of `bytes` bytes; up to `keep` free ones are kept for reuse,
  // the rest freed.
  BufferPool(size_t bytes, size_t keep);
  ~BufferPool();
  BufferPool(const BufferPool&) = delete;
  BufferPool& operator=(const BufferPool&) = delete;

  // A free buffer, or a new one; an empty lease when there is no memory.
  Lease lend();

  // Buffers made so far and not freed: lent out or kept.
  size_t buffers_made() const;

 private:
  friend class Lease;
  void give_back(PooledBuffer* buffer);

  const size_t bytes_;
  const size_t keep_;
  mutable std::mutex lock_;
  std::vector<PooledBuffer*> free_;
  size_t made_ = 0;
};

inline void Lease::release() {
  PooledBuffer* b = std::exchange(buffer_, nullptr);
  if (b && b->leases.fetch_sub(1, std::memory_order_acq_rel) == 1) b->pool->give_back(b);
}

}  // namespace io
