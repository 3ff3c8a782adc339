// The floor for a conversion to one file: the same work as `diffweld -1`
// without anything that is not needed to do it, in one thread. Each input is
// read in pieces into one buffer, every sprite record is measured with the
// tool's own scan (so that its end is known), and the records are written
// straight from that buffer, a 12-byte head before every run of 254 records
// (as the replacement records stand between runs), into one output file. The
// figures of run_bench.sh's "floor" mode say how far the tool stands from
// this.
//
// With --behind, the records are copied as with --copy into buffers of
// 256 KiB, and a second thread writes each full buffer while the first reads
// and measures on: the floor on a machine of two CPUs.
//
//   floor [--copy|--behind] OUTPUT INPUT...   exit status 0 on success
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "common/coding.h"
#include "grd/locate.h"
#include "grd/reader.h"
#include "grd/record_length.h"

namespace {

constexpr size_t kPiece = 128 << 10;
constexpr size_t kRoom = kMaxRecordLength + 64;  // a record, and its number, whole

struct Input {
  int fd = -1;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(kRoom + kPiece);
  size_t begin = 0, end = 0;
  bool at_end = false;
};

// Full buffers written on a thread of their own, in order; a few go round.
struct Behind {
  static constexpr size_t kBuffers = 4;
  static constexpr size_t kBytes = 256 << 10;
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::vector<uint8_t>> full, empty;
  bool done = false;
  bool failed = false;
  std::thread thread;

  void serve(int fd) {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      changed.wait(hold, [this] { return !full.empty() || done; });
      if (full.empty()) return;
      std::vector<uint8_t> b = std::move(full.front());
      full.pop_front();
      hold.unlock();
      if (write(fd, b.data(), b.size()) != static_cast<ssize_t>(b.size())) failed = true;
      b.clear();
      hold.lock();
      empty.push_back(std::move(b));
      changed.notify_all();
    }
  }
  // Hands `b` over and returns an empty buffer in its place.
  void hand_over(std::vector<uint8_t>* b) {
    std::unique_lock<std::mutex> hold(lock);
    full.push_back(std::move(*b));
    changed.notify_all();
    changed.wait(hold, [this] { return !empty.empty(); });
    *b = std::move(empty.front());
    empty.pop_front();
  }
  void finish() {
    {
      std::lock_guard<std::mutex> hold(lock);
      done = true;
    }
    changed.notify_all();
    thread.join();
  }
};

struct Output {
  int fd = -1;
  Behind* behind = nullptr;
  // With --copy, records are copied into `staged` and written from there a
  // MiB at a time; else each is written from the input buffer (one iovec a
  // record, up to IOV_MAX a call).
  bool copy = false;
  std::vector<uint8_t> staged;
  std::vector<iovec> pending;
  uint8_t head[12] = {};
  bool failed = false;
};

void flush(Output* out) {
  if (out->behind) {
    if (!out->staged.empty()) out->behind->hand_over(&out->staged);
    return;
  }
  if (!out->staged.empty()) {
    if (write(out->fd, out->staged.data(), out->staged.size()) !=
        static_cast<ssize_t>(out->staged.size()))
      out->failed = true;
    out->staged.clear();
  }
  size_t at = 0;
  while (at < out->pending.size()) {
    int n = static_cast<int>(std::min<size_t>(out->pending.size() - at, IOV_MAX));
    ssize_t w = writev(out->fd, out->pending.data() + at, n);
    if (w < 0) out->failed = true;
    // Short writes do not happen on a regular file short of a full disk.
    at += static_cast<size_t>(n);
  }
  out->pending.clear();
}

// At least `want` bytes from begin, or all that is left. The bytes already
// handed to the output must go before the buffer moves.
size_t fill(Input* in, Output* out, size_t want) {
  if (in->end - in->begin >= want || in->at_end) return in->end - in->begin;
  if (!out->copy) flush(out);  // copied records no longer need the input's bytes
  size_t keep = in->end - in->begin;
  std::memmove(in->buffer.data(), in->buffer.data() + in->begin, keep);
  in->begin = 0;
  in->end = keep;
  while (in->end - in->begin < want && !in->at_end) {
    ssize_t r =
        read(in->fd, in->buffer.data() + in->end, std::min(kPiece, in->buffer.size() - in->end));
    if (r <= 0) {
      in->at_end = true;
      break;
    }
    in->end += static_cast<size_t>(r);
  }
  return in->end - in->begin;
}

bool convert(const char* path, Output* out, ScanPath scan) {
  Input in;
  in.fd = open(path, O_RDONLY);
  if (in.fd < 0) return false;
  size_t got = fill(&in, out, kGrdLocationBytes);
  in.begin += static_cast<size_t>(grd_data_offset(in.buffer.data(), got));
  uint32_t in_run = 0;
  for (;;) {
    if (fill(&in, out, 9) < 9 || decode_u32(&in.buffer[in.begin]) != kGrdMagic) break;
    uint16_t count = decode_u16(&in.buffer[in.begin + 6]);
    size_t name = in.buffer[in.begin + 8];
    in.begin += 9;
    if (fill(&in, out, name) < name) break;
    in.begin += name;
    for (uint16_t i = 0; i < count; ++i) {
      // Measured in the bytes at hand; only a record that runs past them
      // moves to the buffer's front with more read behind it.
      if (in.end - in.begin < 2 && fill(&in, out, 2) < 2) return false;
      uint32_t length = 0;
      RecordFault fault =
          measure_record(&in.buffer[in.begin + 2], in.end - in.begin - 2, &length, scan);
      if (ends_too_soon(fault) && !in.at_end) {
        size_t avail = fill(&in, out, 2 + kMaxRecordLength) - 2;
        fault = measure_record(&in.buffer[in.begin + 2], avail, &length, scan);
      }
      if (fault != RecordFault::kNone) return false;
      const uint8_t* record = &in.buffer[in.begin + 2];
      if (out->copy) {
        if (out->staged.size() + sizeof out->head + length > out->staged.capacity()) flush(out);
        if (in_run++ % 254 == 0) out->staged.insert(out->staged.end(), out->head, out->head + 12);
        out->staged.insert(out->staged.end(), record, record + length);
      } else {
        if (in_run++ % 254 == 0) out->pending.push_back({out->head, sizeof out->head});
        out->pending.push_back({const_cast<uint8_t*>(record), length});
      }
      in.begin += 2 + length;
    }
  }
  flush(out);
  close(in.fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Output out;
  Behind behind;
  if (argc > 1 && std::strcmp(argv[1], "--copy") == 0) {
    out.copy = true;
    out.staged.reserve(1 << 20);
    ++argv;
    --argc;
  } else if (argc > 1 && std::strcmp(argv[1], "--behind") == 0) {
    out.copy = true;
    out.behind = &behind;
    out.staged.reserve(Behind::kBytes);
    for (size_t i = 1; i < Behind::kBuffers; ++i) {
      behind.empty.emplace_back();
      behind.empty.back().reserve(Behind::kBytes);
    }
    ++argv;
    --argc;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: floor [--copy] OUTPUT INPUT...\n");
    return 2;
  }
  out.fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out.fd < 0) return 1;
  if (out.behind) behind.thread = std::thread([&behind, &out] { behind.serve(out.fd); });
  ScanPath scan = best_scan_path();
  for (int i = 2; i < argc; ++i)
    if (!convert(argv[i], &out, scan)) return 1;
  if (out.behind) {
    behind.finish();
    out.failed |= behind.failed;
  }
  return close(out.fd) == 0 && !out.failed ? 0 : 1;
}
