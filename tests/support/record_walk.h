// The plain reading of a GRF sprite record, one token at a time: what the
// record length scan must agree with, whatever shortcuts it takes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "grd/record_length.h"

namespace grdtest {

inline RecordFault walk_record(const uint8_t* p, size_t avail, uint32_t* length) {
  if (avail < 2) return RecordFault::kEndsInSize;
  uint32_t size = p[0] | p[1] << 8;
  if (size == 0) return RecordFault::kZeroSize;
  if (avail < 3) return RecordFault::kEndsInInfo;
  if (p[2] == 0xFF || (p[2] & 0x02)) {
    size_t whole = size + (p[2] == 0xFF ? 3 : 2);
    if (avail < whole) return RecordFault::kEndsInData;
    *length = static_cast<uint32_t>(whole);
    return RecordFault::kNone;
  }
  if (size < 8) return RecordFault::kSizeBelowHeader;
  if (avail < 10) return RecordFault::kEndsInHeader;
  uint32_t pixels = size - 8;
  size_t pos = 10;
  while (pixels != 0) {
    if (pos >= avail) return RecordFault::kEndsInPixels;
    uint8_t t = p[pos++];
    uint32_t yield = t >= 0x80 ? 16 - ((t >> 3) & 0x0F) : (t ? t : 128);
    size_t skip = t >= 0x80 ? 1 : yield;
    if (yield > pixels) return RecordFault::kTooManyPixels;
    if (avail - pos < skip) return RecordFault::kEndsInPixels;
    pos += skip;
    pixels -= yield;
  }
  *length = static_cast<uint32_t>(pos);
  return RecordFault::kNone;
}

}  // namespace grdtest
