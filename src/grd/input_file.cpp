#include "grd/input_file.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace {

SharedBuffer new_buffer() {
  try {
    return SharedBuffer(new (std::nothrow) uint8_t[kInputBufferSize]);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A buffer to read on into while a block holds the current one: a spare
// that no block holds any more, or a new one.
SharedBuffer free_buffer(InputFile* in) {
  for (SharedBuffer& b : in->spare) {
    if (b.use_count() == 1) {
      SharedBuffer found = std::move(b);
      b = std::move(in->spare.back());
      in->spare.pop_back();
      return found;
    }
  }
  return new_buffer();
}

}  // namespace

bool open_input(const char* path, InputFile* in) {
  in->file = os::open_for_reading(path);
  if (!in->file.is_open()) return false;
  if (!in->buffer || in->buffer.use_count() > 1) in->buffer = new_buffer();
  if (!in->buffer) {
    in->file = os::File();
    errno = ENOMEM;
    return false;
  }
  in->buffer_offset = 0;
  in->begin = in->end = 0;
  in->at_eof = false;
  in->read_error = 0;
  return true;
}

bool seek_input(InputFile* in, int64_t offset) {
  // A position among the bytes at hand is reached without reading them
  // again: GRD data is found by reading the file's first bytes, and then
  // starts at 0 or, in an executable, often within the first buffer. This
  // also works on inputs that cannot seek.
  if (offset >= in->buffer_offset && offset - in->buffer_offset <= static_cast<int64_t>(in->end)) {
    in->begin = static_cast<size_t>(offset - in->buffer_offset);
    return true;
  }
  in->begin = in->end = 0;
  in->at_eof = false;
  if (in->buffer.use_count() > 1) {
    // Reading from 0 again would overwrite records a block holds.
    SharedBuffer next = free_buffer(in);
    if (!next) return false;
    in->buffer = std::move(next);
  }
  if (offset < 0 || !os::seek(in->file, offset)) return false;
  in->buffer_offset = offset;
  return true;
}

size_t fill_input(InputFile* in, size_t want) {
  assert(want <= kInputBufferSize);
  size_t have = in->end - in->begin;
  if (have >= want || in->at_eof) return have < want ? have : want;
  if (in->begin > 0 && in->buffer.use_count() > 1) {
    SharedBuffer next = free_buffer(in);
    if (!next) {
      in->at_eof = true;
      if (in->read_error == 0) in->read_error = ENOMEM;
      return have < want ? have : want;
    }
    std::memcpy(next.get(), in->buffer.get() + in->begin, have);
    try {
      in->spare.push_back(std::move(in->buffer));
    } catch (const std::bad_alloc&) {
      // Not kept for reuse: the blocks that hold it still do.
    }
    in->buffer = std::move(next);
    in->buffer_offset += static_cast<int64_t>(in->begin);
    in->begin = 0;
    in->end = have;
  } else if (in->begin > 0) {
    std::memmove(in->buffer.get(), in->buffer.get() + in->begin, have);
    in->buffer_offset += static_cast<int64_t>(in->begin);
    in->begin = 0;
    in->end = have;
  }
  while (in->end < want && !in->at_eof) {
    int64_t got = os::read_some(in->file, in->buffer.get() + in->end, kInputBufferSize - in->end);
    if (got > 0) {
      in->end += static_cast<size_t>(got);
      continue;
    }
    in->at_eof = true;
    if (got < 0 && in->read_error == 0) in->read_error = errno ? errno : EIO;
  }
  have = in->end - in->begin;
  return have < want ? have : want;
}

bool read_exact(InputFile* in, void* dst, size_t n) {
  if (fill_input(in, n) < n) return false;
  std::memcpy(dst, input_data(*in), n);
  consume_input(in, n);
  return true;
}
