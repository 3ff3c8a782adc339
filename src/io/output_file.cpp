#include "io/output_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "common/os.h"
#include "common/system.h"
#include "io/jobs.h"

namespace {

// Batches handed over and not yet written bound what the output holds of
// the input: their leases keep input buffers from going back to the pool.
// The writing lags behind in bursts (the disk's own work comes and goes),
// so several batches may wait before the filling waits in turn.
constexpr size_t kBatches = 8;

// A batch goes out in one system call, once it has this many pieces or
// bytes.
constexpr size_t kBatchPieces = os::kMaxPieces;
constexpr size_t kBatchBytes = 256 << 10;

}  // namespace

// What one write call takes: the pieces in order, the composed bytes some of
// them point into, and leases on the buffers that records among them lie in.
struct OutputBatch : io::Job {
  const os::File* file = nullptr;
  std::unique_ptr<uint8_t[]> composed;  // kComposedBufferSize bytes
  size_t composed_used = 0;
  std::unique_ptr<os::Piece[]> pieces;  // kBatchPieces
  size_t piece_count = 0;
  size_t bytes = 0;                    // in its pieces
  std::vector<io::Lease> kept;         // room for kBatchPieces, made when the batch is
  int error = 0;                       // of its write
  std::atomic<int>* failed = nullptr;  // the channel's
};

// The file and its batches, written in the order they were handed over.
// Only the thread that fills the batches reaps them (takes their errors in,
// lets go of their leases), after the queue is done with them.
struct OutputChannel {
  io::JobQueue& queue = io::io_pool();
  os::File file;
  OutputBatch batches[kBatches];
  size_t filling = 0;  // the batch that pieces are added to
  Writing writing = Writing::kInPlace;
  // The error of the first batch whose write failed since the file was
  // opened, set by whoever wrote it: batches are reaped only when their
  // slot comes round again, and a run of many small blocks read thousands
  // more before it heard of a full disk.
  std::atomic<int> failed{0};

  ~OutputChannel() {
    for (OutputBatch& b : batches) queue.wait(&b);
  }
};

namespace {

void write_batch(io::Job* job) {
  OutputBatch* b = static_cast<OutputBatch*>(job);
  errno = 0;
  if (!os::system().write_pieces(*b->file, b->pieces.get(), b->piece_count)) {
    b->error = errno ? errno : EIO;
    int none = 0;
    b->failed->compare_exchange_strong(none, b->error, std::memory_order_release);
  }
}

}  // namespace

void OutputFile::note_error() {
  fail(errno ? errno : EIO);
}

// A written batch, made ready to be filled again.
void OutputFile::reap(OutputBatch* b) {
  if (b->error) fail(b->error);
  b->error = 0;
  b->kept.clear();
  b->composed_used = 0;
  b->piece_count = 0;
  b->bytes = 0;
}

// Waits until every batch handed over is written, and takes in their errors.
void OutputFile::drain() {
  OutputChannel* ch = channel_.get();
  for (size_t i = 0; i < kBatches; ++i) {
    if (i == ch->filling) continue;
    ch->queue.wait(&ch->batches[i]);
    reap(&ch->batches[i]);
  }
}

// Sends the batch being filled on its way, and starts filling the next one
// once that one is written.
void OutputFile::hand_over() {
  OutputChannel* ch = channel_.get();
  OutputBatch* b = &ch->batches[ch->filling];
  b->file = &ch->file;
  b->failed = &ch->failed;
  if (ch->writing == Writing::kInPlace) {
    write_batch(b);
    reap(b);
    return;
  }
  ch->queue.submit(b);
  // Written already where the queue has no thread.
  if (!b->queued) {
    reap(b);
    return;
  }
  ch->filling = (ch->filling + 1) % kBatches;
  OutputBatch* next = &ch->batches[ch->filling];
  ch->queue.wait(next);
  reap(next);
}

void OutputFile::add_piece(const void* data, size_t n) {
  OutputBatch* b = &channel_->batches[channel_->filling];
  b->pieces[b->piece_count++] = {data, n};
  b->bytes += n;
  position_ += static_cast<int64_t>(n);
  if (b->piece_count == kBatchPieces || b->bytes >= kBatchBytes) hand_over();
}

OutputFile::OutputFile() = default;

OutputFile::OutputFile(OutputFile&&) noexcept = default;

OutputFile::~OutputFile() {
  close(false);
}

bool OutputFile::open(const char* path, Writing writing) {
  if (!channel_) {
    try {
      channel_.reset(new OutputChannel);
      for (OutputBatch& b : channel_->batches) {
        b.run = write_batch;
        b.composed.reset(new uint8_t[kComposedBufferSize]);
        b.pieces.reset(new os::Piece[kBatchPieces]);
        // Leases are then taken without making room, which could fail.
        b.kept.reserve(kBatchPieces);
      }
    } catch (const std::bad_alloc&) {
      channel_.reset();
      errno = ENOMEM;
      return false;
    }
  }
  drain();
  reap(&channel_->batches[channel_->filling]);
  error_ = 0;
  channel_->failed.store(0, std::memory_order_relaxed);
  position_ = 0;
  channel_->writing = writing;
  channel_->file = os::system().create_for_writing(path);
  return channel_->file.is_open();
}

void OutputFile::set_writing(Writing writing) {
  // Batches handed over to be written behind are written in order before
  // any written in place.
  if (writing == Writing::kInPlace) drain();
  channel_->writing = writing;
}

void OutputFile::write_bytes(const void* data, size_t n) {
  if (error_ || n == 0) return;
  OutputChannel* ch = channel_.get();
  OutputBatch* b = &ch->batches[ch->filling];
  if (n > kComposedBufferSize - b->composed_used) {
    flush();
    if (n > kComposedBufferSize) {
      // Too large to gather: out at once, while the caller's memory is there.
      drain();
      errno = 0;
      if (!error_ && !os::system().write_all(ch->file, data, n)) note_error();
      position_ += static_cast<int64_t>(n);
      return;
    }
    b = &ch->batches[ch->filling];
  }
  uint8_t* at = b->composed.get() + b->composed_used;
  std::memcpy(at, data, n);
  b->composed_used += n;
  // Composed bytes that follow each other go out as one piece.
  os::Piece* last = b->piece_count ? &b->pieces[b->piece_count - 1] : nullptr;
  if (last && static_cast<const uint8_t*>(last->data) + last->size == at) {
    last->size += n;
    b->bytes += n;
    position_ += static_cast<int64_t>(n);
  } else {
    add_piece(at, n);
  }
}

void OutputFile::write_record(const void* data, size_t n, const io::Lease& buffer) {
  if (error_ || n == 0) return;
  OutputBatch* b = &channel_->batches[channel_->filling];
  // One lease per run of pieces from one buffer.
  if (buffer && (b->kept.empty() || !b->kept.back().same_buffer(buffer)))
    b->kept.push_back(buffer.share());
  add_piece(data, n);
}

// Written even after a failure: what was handed over before it belongs to
// the file as far as it got.
void OutputFile::flush() {
  OutputChannel* ch = channel_.get();
  if (ch->batches[ch->filling].piece_count > 0) hand_over();
}

void OutputFile::seek(int64_t offset) {
  flush();
  drain();
  position_ = offset;
  if (error_) return;
  errno = 0;
  if (!os::system().seek(channel_->file, offset)) note_error();
}

void OutputFile::truncate(int64_t size) {
  flush();
  drain();
  if (error_) return;
  errno = 0;
  if (!os::system().truncate(channel_->file, size)) note_error();
}

int OutputFile::error() const {
  if (error_ || !channel_) return error_;
  return channel_->failed.load(std::memory_order_acquire);
}

void OutputFile::fail(int error) {
  if (error_ == 0) error_ = error;
}

bool OutputFile::is_open() const {
  return channel_ && channel_->file.is_open();
}

bool OutputFile::close(bool sync) {
  if (!is_open()) return error_ == 0;
  flush();
  drain();
  errno = 0;
  os::System& system = os::system();
  os::File& file = channel_->file;
  if (sync && error_ == 0 && !system.sync(file)) note_error();
  if (!system.close(file)) note_error();
  return error_ == 0;
}
