#include "grf/output_file.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

void note_error(OutputFile* out) {
  fail_output(out, errno ? errno : EIO);
}

// Records of a few hundred bytes each: gathering this many into one call
// keeps the calls large without holding much.
constexpr size_t kPendingPieces = os::kMaxPieces;

void add_piece(OutputFile* out, const void* data, size_t n) {
  if (out->piece_count == kPendingPieces) flush_output(out);
  out->pieces[out->piece_count++] = {data, n};
}

}  // namespace

OutputFile::~OutputFile() {
  close_output(this, false);
}

bool open_output(const char* path, OutputFile* out) {
  out->composed_used = 0;
  out->piece_count = 0;
  out->error = 0;
  if (!out->composed) out->composed.reset(new (std::nothrow) uint8_t[kComposedBufferSize]);
  if (!out->pieces) out->pieces.reset(new (std::nothrow) os::Piece[os::kMaxPieces]);
  if (!out->composed || !out->pieces) {
    errno = ENOMEM;
    return false;
  }
  out->file = os::create_for_writing(path);
  return out->file.is_open();
}

void write_bytes(OutputFile* out, const void* data, size_t n) {
  if (out->error || n == 0) return;
  // Room for the bytes and for a piece, before they are copied: a flush
  // starts the composed buffer again.
  if (n > kComposedBufferSize - out->composed_used || out->piece_count == kPendingPieces) {
    flush_output(out);
    if (n > kComposedBufferSize) {
      // Too large to gather: out at once, while the caller's memory is there.
      errno = 0;
      if (!out->error && !os::write_all(out->file, data, n)) note_error(out);
      return;
    }
  }
  uint8_t* at = out->composed.get() + out->composed_used;
  std::memcpy(at, data, n);
  out->composed_used += n;
  // Composed bytes that follow each other go out as one piece.
  os::Piece* last = out->piece_count ? &out->pieces[out->piece_count - 1] : nullptr;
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
void flush_output(OutputFile* out) {
  size_t count = out->piece_count;
  out->piece_count = 0;
  out->composed_used = 0;
  if (count == 0) return;
  errno = 0;
  if (!os::write_pieces(out->file, out->pieces.get(), count)) note_error(out);
}

void seek_output(OutputFile* out, int64_t offset) {
  flush_output(out);
  if (out->error) return;
  errno = 0;
  if (!os::seek(out->file, offset)) note_error(out);
}

void fail_output(OutputFile* out, int error) {
  if (out->error == 0) out->error = error;
}

bool close_output(OutputFile* out, bool sync) {
  if (!out->file.is_open()) return out->error == 0;
  flush_output(out);
  errno = 0;
  if (sync && out->error == 0 && !os::sync(out->file)) note_error(out);
  if (!out->file.close()) note_error(out);
  return out->error == 0;
}
