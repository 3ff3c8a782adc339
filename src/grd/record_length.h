// Measuring one GRF sprite record, so that it can be copied whole without
// being decoded.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest record there can be: a compressed stream of 65527 one-pixel
// back-references (two bytes each) behind the 10 bytes of size, info and header.
inline constexpr size_t kMaxRecordLength = 10 + 2 * 65527;

// Why a record could not be measured.
enum class RecordFault {
  kNone,
  kEndsInSize,       // the input ends inside the 16-bit size
  kEndsInInfo,       // ... before the info byte
  kEndsInHeader,     // ... inside the seven header bytes
  kEndsInPixels,     // ... inside the compressed pixel stream
  kEndsInData,       // ... inside the data of a pseudo or uncompressed sprite
  kZeroSize,         // the size field is 0
  kSizeBelowHeader,  // a compressed record whose size is below 8
  kTooManyPixels,    // a token yields more pixels than remain
};

// Describes a fault in a few words, for messages ("the record's size is 0").
const char* record_fault_text(RecordFault fault);

// Measures the record that starts at p, of which `avail` bytes are at hand
// (the rest of the input, or at least kMaxRecordLength bytes). On success sets
// *length to the record's whole length, size field included, and returns
// kNone; the record then lies entirely within the `avail` bytes.
RecordFault measure_record(const uint8_t* p, size_t avail, uint32_t* length);
