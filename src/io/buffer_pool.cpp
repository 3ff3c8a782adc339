/*
 * Keeps returned buffers on a list and lends the latest returned first, allocating a new one only
 * when the list is empty. The mutex guards the list and the count, while buffers are allocated and
 * freed outside it.
 */
#include "io/buffer_pool.h"

#include <new>

namespace io {

BufferPool::BufferPool(size_t bytes, size_t keep) : bytes_(bytes), keep_(keep) {
  // Room for all kept buffers up front, so give_back need not allocate.
  free_.reserve(keep);
}

BufferPool::~BufferPool() {
  for (PooledBuffer* b : free_) {
    delete[] b->bytes;
    delete b;
  }
}

Lease BufferPool::lend() {
  PooledBuffer* b = nullptr;
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!free_.empty()) {
      b = free_.back();
      free_.pop_back();
    }
  }
  if (!b) {
    b = new (std::nothrow) PooledBuffer;
    if (!b) return Lease();
    b->pool = this;
    b->bytes = new (std::nothrow) uint8_t[bytes_];
    if (!b->bytes) {
      delete b;
      return Lease();
    }
    std::lock_guard<std::mutex> hold(lock_);
    ++made_;
  }
  // Relaxed is enough, as no other thread can hold this buffer yet.
  b->leases.store(1, std::memory_order_relaxed);
  return Lease(b);
}

size_t BufferPool::buffers_made() const {
  std::lock_guard<std::mutex> hold(lock_);
  return made_;
}

void BufferPool::give_back(PooledBuffer* b) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (free_.size() < keep_) {
      try {
        free_.push_back(b);
        return;
      } catch (const std::bad_alloc&) {
        // Freed below instead of kept.
      }
    }
    --made_;
  }
  delete[] b->bytes;
  delete b;
}

}  // namespace io
