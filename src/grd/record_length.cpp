#include "grd/record_length.h"

#include "common/coding.h"

const char* record_fault_text(RecordFault fault) {
  switch (fault) {
    case RecordFault::kNone:
      return "no fault";
    case RecordFault::kEndsInSize:
      return "the input ends inside the record's size";
    case RecordFault::kEndsInInfo:
      return "the input ends before the record's info byte";
    case RecordFault::kEndsInHeader:
      return "the input ends inside the record's header";
    case RecordFault::kEndsInPixels:
      return "the input ends inside the record's pixel stream";
    case RecordFault::kEndsInData:
      return "the input ends inside the record's data";
    case RecordFault::kZeroSize:
      return "the record's size is 0";
    case RecordFault::kSizeBelowHeader:
      return "the compressed record's size is below 8";
    case RecordFault::kTooManyPixels:
      return "a pixel token yields more pixels than remain";
  }
  return "unknown fault";
}

RecordFault measure_record(const uint8_t* p, size_t avail, uint32_t* length) {
  if (avail < 2) return RecordFault::kEndsInSize;
  uint32_t size = decode_u16(p);
  if (size == 0) return RecordFault::kZeroSize;
  if (avail < 3) return RecordFault::kEndsInInfo;
  uint8_t info = p[2];
  uint32_t whole;
  if (info == 0xFF) {
    whole = size + 3;  // the size counts only what follows the info byte
  } else if (info & 0x02) {
    whole = size + 2;  // the size counts info, header and stored pixels
  } else {
    if (size < 8) return RecordFault::kSizeBelowHeader;
    if (avail < 10) return RecordFault::kEndsInHeader;
    uint32_t pixels = size - 8;
    size_t pos = 10;
    while (pixels != 0) {
      if (pos >= avail) return RecordFault::kEndsInPixels;
      uint8_t t = p[pos++];
      uint32_t yield;
      size_t skip;
      if (t >= 0x80) {
        yield = 16 - ((t >> 3) & 0x0F);  // back-reference: 1 to 16 pixels
        skip = 1;                        // its offset byte
      } else {
        yield = t ? t : 128;  // literal run, its pixels follow
        skip = yield;
      }
      if (yield > pixels) return RecordFault::kTooManyPixels;
      if (avail - pos < skip) return RecordFault::kEndsInPixels;
      pos += skip;
      pixels -= yield;
    }
    *length = static_cast<uint32_t>(pos);
    return RecordFault::kNone;
  }
  if (avail < whole) return RecordFault::kEndsInData;
  *length = whole;
  return RecordFault::kNone;
}
