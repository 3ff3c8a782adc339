// Splits a GRF file of container format 1 into its sprite records. The
// measuring here is written apart from the tool's own on purpose: a record
// that the tool measures differently then shows up as a mismatch instead of
// being agreed with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/grd_builder.h"

namespace realdata {

using grdtest::Bytes;

struct SplitGrf {
  std::vector<Bytes> records;  // every record, size field included, in file order
  Bytes trailer;               // what follows the records: the end word and any checksum
  std::string error;           // empty when the file split cleanly
};

// Walks one compressed pixel stream that expands to `pixels` pixels, starting
// at `pos`; returns the position after it, or 0 when the stream is broken.
inline size_t skip_pixel_stream(const Bytes& f, size_t pos, uint32_t pixels) {
  while (pixels > 0) {
    if (pos >= f.size()) return 0;
    uint8_t code = f[pos++];
    uint32_t n;
    if (code & 0x80) {
      // A copy from earlier output: length in bits 3..6, counted down from 16.
      n = 16 - ((code >> 3) & 0x0F);
      pos += 1;
    } else {
      n = code == 0 ? 128 : code;
      pos += n;
    }
    if (n > pixels || pos > f.size()) return 0;
    pixels -= n;
  }
  return pos;
}

// Where the record of nonzero size that starts at `pos` ends, or 0 when it is
// broken or cut short.
inline size_t record_end(const Bytes& f, size_t pos) {
  if (pos + 3 > f.size()) return 0;
  uint32_t size = f[pos] | (f[pos + 1] << 8);
  uint8_t info = f[pos + 2];
  size_t end;
  if (info == 0xFF) {
    end = pos + 3 + size;
  } else if (info & 0x02) {
    end = pos + 2 + size;
  } else if (size < 8) {
    end = 0;
  } else {
    end = skip_pixel_stream(f, pos + 10, size - 8);
  }
  return end > f.size() ? 0 : end;
}

inline SplitGrf split_format1(const Bytes& f) {
  SplitGrf out;
  size_t pos = 0;
  for (;;) {
    if (pos + 2 > f.size()) {
      out.error = "file ends without an end word at offset " + std::to_string(pos);
      return out;
    }
    uint32_t size = f[pos] | (f[pos + 1] << 8);
    if (size == 0) break;
    if (pos + 3 > f.size()) {
      out.error = "file ends inside a record head at offset " + std::to_string(pos);
      return out;
    }
    size_t end = record_end(f, pos);
    if (end == 0) {
      out.error = "broken record at offset " + std::to_string(pos);
      return out;
    }
    out.records.emplace_back(f.begin() + static_cast<long>(pos),
                             f.begin() + static_cast<long>(end));
    pos = end;
  }
  out.trailer.assign(f.begin() + static_cast<long>(pos), f.end());
  return out;
}

}  // namespace realdata
