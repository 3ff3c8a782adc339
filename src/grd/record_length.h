// Measuring one GRF sprite record, so that it can be copied whole without
// being decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The ways measure_record can take through a compressed pixel stream. Each
// gives the same lengths and faults; the vector ones are faster and need the
// CPU's instructions.
enum class ScanPath {
  kPlain,       // word arithmetic, any CPU
  kAvx2,        // window tables, 16-byte windows
  kAvx512Vbmi,  // window tables, 32-byte windows
  kNeon,        // window tables, 16-byte windows (64-bit ARM)
};

const char* scan_path_name(ScanPath path);  // "plain", "avx2", "avx512vbmi", "neon"

// Whether this CPU (and its operating system) can take the path.
bool scan_path_available(ScanPath path);

// The paths this CPU can take, plain first and the fastest last.
std::vector<ScanPath> available_scan_paths();

// The fastest path this CPU can take, found once.
ScanPath best_scan_path();

// Measures the record that starts at p, of which `avail` bytes are at hand.
// On success sets *length to the record's whole length, size field
// included, and returns kNone; the record then lies entirely within the
// `avail` bytes. A fault that ends_too_soon may be mended by more bytes;
// with the rest of the input or at least kMaxRecordLength bytes at hand,
// every answer is final. `path` must be one this CPU can take; every path
// gives the same answer.
RecordFault measure_record(const uint8_t* p, size_t avail, uint32_t* length,
                           ScanPath path = best_scan_path());

// Whether the fault is only that the bytes at hand end too soon, so that
// measuring again with more of the input may succeed.
inline bool ends_too_soon(RecordFault fault) {
  return fault == RecordFault::kEndsInSize || fault == RecordFault::kEndsInInfo ||
         fault == RecordFault::kEndsInHeader || fault == RecordFault::kEndsInPixels ||
         fault == RecordFault::kEndsInData;
}
