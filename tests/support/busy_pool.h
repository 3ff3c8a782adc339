// Keeps the pool that reads ahead and writes behind (io/jobs.h) busy while
// a test reads, as a conversion's writing does: throughout, so that every
// read queued meanwhile is taken back and done by its reader; or now and
// then, so that some reads are done by the pool and some by the reader.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "io/jobs.h"

class BusyPool {
 public:
  enum class Busy { kThroughout, kNowAndThen };

  explicit BusyPool(Busy busy) {
    if (busy == Busy::kThroughout) {
      hold_.self = this;
      hold_.run = [](io::Job* job) {
        BusyPool* self = static_cast<Hold*>(job)->self;
        std::unique_lock<std::mutex> lock(self->lock_);
        self->released_changed_.wait(lock, [self] { return self->released_; });
      };
      io::io_pool().submit(&hold_);
      return;
    }
    // Jobs of about 50 microseconds, with as long between them.
    feeder_ = std::thread([this] {
      io::Job spin;
      spin.run = [](io::Job*) {
        auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < until) {
        }
      };
      while (!stop_) {
        io::io_pool().submit(&spin);
        io::io_pool().wait(&spin);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
  }

  ~BusyPool() {
    if (feeder_.joinable()) {
      stop_ = true;
      feeder_.join();
      return;
    }
    {
      std::lock_guard<std::mutex> lock(lock_);
      released_ = true;
    }
    released_changed_.notify_all();
    io::io_pool().wait(&hold_);
  }

  BusyPool(const BusyPool&) = delete;
  BusyPool& operator=(const BusyPool&) = delete;

 private:
  struct Hold : io::Job {
    BusyPool* self = nullptr;
  };
  Hold hold_;
  std::mutex lock_;
  std::condition_variable released_changed_;
  bool released_ = false;
  std::thread feeder_;
  std::atomic<bool> stop_{false};
};
