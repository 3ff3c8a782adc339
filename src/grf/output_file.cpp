#include "grf/output_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "common/os.h"

// Without threads (see os.h) the pieces are written where they are handed over.
#if DIFFWELD_THREADS
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace {

// The writing lags behind the reading in bursts (a large block is handed over
// all at once, and the disk's own work comes and goes), so several batches,
// up to 2 MiB of records, may wait to be written before the filling waits in
// turn: the records they hold keep their input buffers from being read into
// again, which is what the limit bounds.
constexpr size_t kBatches = 16;
constexpr size_t kMaxBytesInFlight = 2 << 20;

// A batch goes out in one system call.
constexpr size_t kBatchPieces = os::kMaxPieces;

}  // namespace

// What one write call takes: the pieces in order, the composed bytes some of
// them point into, and the input buffers that records among them lie in.
struct OutputBatch {
  std::unique_ptr<uint8_t[]> composed;  // kComposedBufferSize bytes
  size_t composed_used = 0;
  std::unique_ptr<os::Piece[]> pieces;  // kBatchPieces
  size_t piece_count = 0;
  std::vector<SharedBuffer> kept;
  size_t bytes = 0;  // in its pieces, counted when it is handed over
  int error = 0;     // of its write
};

// The file and its batches. Batches go out in the order they were handed
// over; the thread that fills them is the only one that touches `kept` and
// the file's position, so buffers are let go, and errors read, only by it,
// after the writer is done with them.
struct OutputChannel {
  os::File file;
  OutputBatch batches[kBatches];
  size_t filling = 0;  // the batch that pieces are added to
  Writing writing = Writing::kInPlace;
#if DIFFWELD_THREADS
  std::thread writer;
  bool no_thread = false;  // one could not be started: write in place
  std::mutex lock;
  std::condition_variable handed_over;  // wakes the writer
  std::condition_variable written;      // wakes the one filling
  size_t oldest = 0;                    // the first batch handed over and not yet written
  size_t in_flight = 0;                 // batches handed over and not yet written
  size_t bytes_in_flight = 0;
  bool closing = false;

  ~OutputChannel() {
    if (!writer.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(lock);
      closing = true;
    }
    handed_over.notify_one();
    writer.join();
  }
#endif
};

namespace {

void note_error(OutputFile* out) {
  fail_output(out, errno ? errno : EIO);
}

void write_batch(OutputChannel* ch, OutputBatch* b) {
  errno = 0;
  if (!os::write_pieces(ch->file, b->pieces.get(), b->piece_count)) b->error = errno ? errno : EIO;
}

// A written batch, made ready to be filled again.
void reap(OutputFile* out, OutputBatch* b) {
  if (b->error) fail_output(out, b->error);
  b->error = 0;
  b->kept.clear();
  b->composed_used = 0;
  b->piece_count = 0;
}

#if DIFFWELD_THREADS
void run_writer(OutputChannel* ch) {
  std::unique_lock<std::mutex> hold(ch->lock);
  for (;;) {
    ch->handed_over.wait(hold, [ch] { return ch->in_flight > 0 || ch->closing; });
    if (ch->in_flight == 0) return;
    OutputBatch* b = &ch->batches[ch->oldest];
    hold.unlock();
    write_batch(ch, b);
    hold.lock();
    ch->oldest = (ch->oldest + 1) % kBatches;
    --ch->in_flight;
    ch->bytes_in_flight -= b->bytes;
    ch->written.notify_one();
  }
}

bool have_writer(OutputChannel* ch) {
  if (ch->writer.joinable()) return true;
  if (ch->no_thread) return false;
  try {
    ch->writer = std::thread(run_writer, ch);
  } catch (...) {
    ch->no_thread = true;  // out of threads or memory: the file is written in place
    return false;
  }
  return true;
}
#endif

// Waits until every batch handed over is written, and takes in their errors.
void drain(OutputFile* out) {
  OutputChannel* ch = out->channel.get();
#if DIFFWELD_THREADS
  {
    std::unique_lock<std::mutex> hold(ch->lock);
    ch->written.wait(hold, [ch] { return ch->in_flight == 0; });
  }
#endif
  for (size_t i = 0; i < kBatches; ++i)
    if (i != ch->filling) reap(out, &ch->batches[i]);
}

// Sends the batch being filled on its way, and starts filling the next one
// once that one is written.
void hand_over(OutputFile* out) {
  OutputChannel* ch = out->channel.get();
  OutputBatch* b = &ch->batches[ch->filling];
#if DIFFWELD_THREADS
  if (ch->writing == Writing::kBehind && have_writer(ch)) {
    b->bytes = 0;
    for (size_t i = 0; i < b->piece_count; ++i) b->bytes += b->pieces[i].size;
    std::unique_lock<std::mutex> hold(ch->lock);
    ++ch->in_flight;  // the batches in flight run from oldest to filling
    ch->bytes_in_flight += b->bytes;
    ch->handed_over.notify_one();
    ch->filling = (ch->filling + 1) % kBatches;
    ch->written.wait(hold, [ch] {
      return ch->in_flight < kBatches && ch->bytes_in_flight <= kMaxBytesInFlight;
    });
    // Every batch from the filling one up to the oldest still in flight is
    // written: let go of their buffers now, so that the input can read into
    // them again.
    size_t written = kBatches - ch->in_flight;
    hold.unlock();
    for (size_t i = 0; i < written; ++i) reap(out, &ch->batches[(ch->filling + i) % kBatches]);
    return;
  }
#endif
  write_batch(ch, b);
  reap(out, b);
}

void add_piece(OutputFile* out, const void* data, size_t n) {
  OutputBatch* b = &out->channel->batches[out->channel->filling];
  if (b->piece_count == kBatchPieces) {
    flush_output(out);
    b = &out->channel->batches[out->channel->filling];
  }
  b->pieces[b->piece_count++] = {data, n};
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::OutputFile(OutputFile&&) noexcept = default;

OutputFile::~OutputFile() {
  close_output(this, false);
}

bool open_output(const char* path, OutputFile* out, Writing writing) {
  if (!out->channel) {
    out->channel.reset(new (std::nothrow) OutputChannel);
    if (out->channel) {
      for (OutputBatch& b : out->channel->batches) {
        b.composed.reset(new (std::nothrow) uint8_t[kComposedBufferSize]);
        b.pieces.reset(new (std::nothrow) os::Piece[kBatchPieces]);
        if (!b.composed || !b.pieces) out->channel.reset();
        if (!out->channel) break;
      }
    }
    if (!out->channel) {
      errno = ENOMEM;
      return false;
    }
  }
  drain(out);
  reap(out, &out->channel->batches[out->channel->filling]);
  out->error = 0;
  out->channel->writing = writing;
  out->channel->file = os::create_for_writing(path);
  return out->channel->file.is_open();
}

void write_bytes(OutputFile* out, const void* data, size_t n) {
  if (out->error || n == 0) return;
  OutputChannel* ch = out->channel.get();
  OutputBatch* b = &ch->batches[ch->filling];
  // Room for the bytes and for a piece, before they are copied: a flush
  // moves on to an empty batch.
  if (n > kComposedBufferSize - b->composed_used || b->piece_count == kBatchPieces) {
    flush_output(out);
    if (n > kComposedBufferSize) {
      // Too large to gather: out at once, while the caller's memory is there.
      drain(out);
      errno = 0;
      if (!out->error && !os::write_all(ch->file, data, n)) note_error(out);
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
  } else {
    add_piece(out, at, n);
  }
}

void write_record(OutputFile* out, const void* data, size_t n) {
  if (out->error || n == 0) return;
  add_piece(out, data, n);
}

// Written even after a failure: what was handed over before it belongs to
// the file as far as it got.
void flush_output(OutputFile* out, const RecordStore* keep) {
  OutputChannel* ch = out->channel.get();
  OutputBatch* b = &ch->batches[ch->filling];
  if (b->piece_count == 0) {
    // Records handed over earlier may still be on their way.
    if (keep) drain(out);
    return;
  }
  if (keep) {
    try {
      b->kept.insert(b->kept.end(), keep->buffers.begin(), keep->buffers.end());
    } catch (const std::bad_alloc&) {
      // The records cannot be kept for the writer: write them before the
      // caller lets go of them.
      hand_over(out);
      drain(out);
      return;
    }
  }
  hand_over(out);
}

void seek_output(OutputFile* out, int64_t offset) {
  flush_output(out);
  drain(out);
  if (out->error) return;
  errno = 0;
  if (!os::seek(out->channel->file, offset)) note_error(out);
}

void fail_output(OutputFile* out, int error) {
  if (out->error == 0) out->error = error;
}

bool close_output(OutputFile* out, bool sync) {
  if (!out->channel || !out->channel->file.is_open()) return out->error == 0;
  flush_output(out);
  drain(out);
  errno = 0;
  os::File& file = out->channel->file;
  if (sync && out->error == 0 && !os::sync(file)) note_error(out);
  if (!file.close()) note_error(out);
  return out->error == 0;
}
