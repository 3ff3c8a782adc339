#include "io/output_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "common/os.h"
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
  size_t bytes = 0;             // in its pieces
  std::vector<io::Lease> kept;  // room for kBatchPieces, made when the batch is
  int error = 0;                // of its write
};

// The file and its batches, written in the order they were handed over.
// Only the thread that fills the batches reaps them (takes their errors in,
// lets go of their leases), after the queue is done with them.
struct OutputChannel {
  io::JobQueue queue;  // declared first: it goes last, once no batch is written
  os::File file;
  OutputBatch batches[kBatches];
  size_t filling = 0;  // the batch that pieces are added to
  Writing writing = Writing::kInPlace;

  ~OutputChannel() { queue.wait_all(); }
};

namespace {

void note_error(OutputFile* out) {
  fail_output(out, errno ? errno : EIO);
}

void write_batch(io::Job* job) {
  OutputBatch* b = static_cast<OutputBatch*>(job);
  errno = 0;
  if (!os::write_pieces(*b->file, b->pieces.get(), b->piece_count)) b->error = errno ? errno : EIO;
}

// A written batch, made ready to be filled again.
void reap(OutputFile* out, OutputBatch* b) {
  if (b->error) fail_output(out, b->error);
  b->error = 0;
  b->kept.clear();
  b->composed_used = 0;
  b->piece_count = 0;
  b->bytes = 0;
}

// Waits until every batch handed over is written, and takes in their errors.
void drain(OutputFile* out) {
  OutputChannel* ch = out->channel.get();
  for (size_t i = 0; i < kBatches; ++i) {
    if (i == ch->filling) continue;
    ch->queue.wait(&ch->batches[i]);
    reap(out, &ch->batches[i]);
  }
}

// Sends the batch being filled on its way, and starts filling the next one
// once that one is written.
void hand_over(OutputFile* out) {
  OutputChannel* ch = out->channel.get();
  OutputBatch* b = &ch->batches[ch->filling];
  b->file = &ch->file;
  if (ch->writing == Writing::kInPlace) {
    write_batch(b);
    reap(out, b);
    return;
  }
  ch->queue.submit(b);
  // Written already where the queue has no thread.
  if (!b->queued) {
    reap(out, b);
    return;
  }
  ch->filling = (ch->filling + 1) % kBatches;
  OutputBatch* next = &ch->batches[ch->filling];
  ch->queue.wait(next);
  reap(out, next);
}

void add_piece(OutputFile* out, const void* data, size_t n) {
  OutputBatch* b = &out->channel->batches[out->channel->filling];
  b->pieces[b->piece_count++] = {data, n};
  b->bytes += n;
  out->position += static_cast<int64_t>(n);
  if (b->piece_count == kBatchPieces || b->bytes >= kBatchBytes) hand_over(out);
}

}  // namespace

OutputFile::OutputFile() = default;

OutputFile::OutputFile(OutputFile&&) noexcept = default;

OutputFile::~OutputFile() {
  close_output(this, false);
}

bool open_output(const char* path, OutputFile* out, Writing writing) {
  if (!out->channel) {
    try {
      out->channel.reset(new OutputChannel);
      for (OutputBatch& b : out->channel->batches) {
        b.run = write_batch;
        b.composed.reset(new uint8_t[kComposedBufferSize]);
        b.pieces.reset(new os::Piece[kBatchPieces]);
        // Leases are then taken without making room, which could fail.
        b.kept.reserve(kBatchPieces);
      }
    } catch (const std::bad_alloc&) {
      out->channel.reset();
      errno = ENOMEM;
      return false;
    }
  }
  drain(out);
  reap(out, &out->channel->batches[out->channel->filling]);
  out->error = 0;
  out->position = 0;
  out->channel->writing = writing;
  out->channel->file = os::create_for_writing(path);
  return out->channel->file.is_open();
}

void set_writing(OutputFile* out, Writing writing) {
  // Batches handed over to be written behind are written in order before
  // any written in place.
  if (writing == Writing::kInPlace) drain(out);
  out->channel->writing = writing;
}

void write_bytes(OutputFile* out, const void* data, size_t n) {
  if (out->error || n == 0) return;
  OutputChannel* ch = out->channel.get();
  OutputBatch* b = &ch->batches[ch->filling];
  if (n > kComposedBufferSize - b->composed_used) {
    flush_output(out);
    if (n > kComposedBufferSize) {
      // Too large to gather: out at once, while the caller's memory is there.
      drain(out);
      errno = 0;
      if (!out->error && !os::write_all(ch->file, data, n)) note_error(out);
      out->position += static_cast<int64_t>(n);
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
    out->position += static_cast<int64_t>(n);
  } else {
    add_piece(out, at, n);
  }
}

void write_record(OutputFile* out, const void* data, size_t n, const io::Lease& buffer) {
  if (out->error || n == 0) return;
  OutputBatch* b = &out->channel->batches[out->channel->filling];
  // One lease per run of pieces from one buffer.
  if (buffer && (b->kept.empty() || !b->kept.back().same_buffer(buffer)))
    b->kept.push_back(buffer.share());
  add_piece(out, data, n);
}

// Written even after a failure: what was handed over before it belongs to
// the file as far as it got.
void flush_output(OutputFile* out) {
  OutputChannel* ch = out->channel.get();
  if (ch->batches[ch->filling].piece_count > 0) hand_over(out);
}

void seek_output(OutputFile* out, int64_t offset) {
  flush_output(out);
  drain(out);
  out->position = offset;
  if (out->error) return;
  errno = 0;
  if (!os::seek(out->channel->file, offset)) note_error(out);
}

void truncate_output(OutputFile* out, int64_t size) {
  flush_output(out);
  drain(out);
  if (out->error) return;
  errno = 0;
  if (!os::truncate(out->channel->file, size)) note_error(out);
}

void fail_output(OutputFile* out, int error) {
  if (out->error == 0) out->error = error;
}

bool output_is_open(const OutputFile& out) {
  return out.channel && out.channel->file.is_open();
}

bool close_output(OutputFile* out, bool sync) {
  if (!output_is_open(*out)) return out->error == 0;
  flush_output(out);
  drain(out);
  errno = 0;
  os::File& file = out->channel->file;
  if (sync && out->error == 0 && !os::sync(file)) note_error(out);
  if (!file.close()) note_error(out);
  return out->error == 0;
}
