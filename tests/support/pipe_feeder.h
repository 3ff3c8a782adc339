// A FIFO fed from a thread of its own, so that a reader in the test's
// thread sees its input arrive as from a real pipe.
#pragma once

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>

#include "support/grd_builder.h"

namespace grdtest {

// Writes `bytes` into the FIFO at `path`, which a reader must have open
// already, in small pieces that keep the reader waiting on it now and then.
// The writing stops early when the reader closes its end; the thread is
// joined when the feeder goes, so the reader must be done (or closed) by
// then.
class PipeFeeder {
 public:
  PipeFeeder(const std::string& path, const Bytes& bytes) {
    signal(SIGPIPE, SIG_IGN);
    int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) return;
    thread_ = std::thread([fd, &bytes] {
      for (size_t at = 0; at < bytes.size(); at += 4093) {
        size_t n = std::min<size_t>(4093, bytes.size() - at);
        if (write(fd, bytes.data() + at, n) != static_cast<ssize_t>(n)) break;
      }
      close(fd);
    });
  }
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;
  ~PipeFeeder() {
    if (thread_.joinable()) thread_.join();
  }

  bool started() const { return thread_.joinable(); }

 private:
  std::thread thread_;
};

}  // namespace grdtest
#endif
