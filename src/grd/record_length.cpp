#include "grd/record_length.h"

#include <bit>

#if defined(__APPLE__)
#include <sys/sysctl.h>
#endif

#include "common/coding.h"
#include "common/sprite_record.h"
#include "grd/record_scan.h"

namespace {

// Compressed pixel streams are mostly back-references (two bytes each) in
// short runs between short literal runs. Walking them token by token costs a
// mispredicted branch at almost every change of kind, so the bulk of a stream
// is taken a step at a time instead: the back-references in a row within the
// next 16 bytes, then the literal run after them, found with word arithmetic
// and no branch on the kinds. These helpers work on the 16 bytes as two
// little-endian words; a token starts at every even byte of a run.

constexpr uint64_t kEvenBytes = 0x0001000100010001ull;
constexpr uint64_t kTopOfEvenBytes = kEvenBytes * kBackReferenceBit;
constexpr uint64_t kFieldOfEvenBytes = kEvenBytes * kBackReferenceFieldMask;

// Back-references in a row at the start of w, 0 to 4. countr_zero finds the
// first even byte without its top bit; bit 63 stands in when all four have
// it, so that (bit + 1) / 16 turns 7, 23, 39, 55 and 63 into 0 to 4.
inline uint32_t backrefs_in_word(uint64_t w) {
  uint64_t ends = (~w & kTopOfEvenBytes) | (1ull << 63);
  return static_cast<uint32_t>(std::countr_zero(ends) + 1) >> 4;
}

// Masks keeping the first k back-references (k = 0 to 8) of each word.
constexpr uint64_t kFirstInLow[9] = {0,     0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFF, ~0ull,
                                     ~0ull, ~0ull,  ~0ull,      ~0ull};
constexpr uint64_t kFirstInHigh[9] = {0, 0, 0, 0, 0, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFFFFFF, ~0ull};

// The sum of the length fields of the back-references kept by `keep`; each
// yields 16 minus its field.
inline uint32_t field_sum(uint64_t w, uint64_t keep) {
  uint64_t fields = (w >> kBackReferenceFieldShift) & kFieldOfEvenBytes & keep;
  return static_cast<uint32_t>((fields * 0x0101010101010101ull) >> 56);
}

// Advances over whole steps while a step leaves pixels over and stays within
// avail: 16 bytes are looked at and a step moves at most 2 * 7 + 1 + 128
// bytes, hence the reach of 145. Stops short of the stream's end, which the
// checked walk then finds.
StreamPoint skip_tokens_quickly(const uint8_t* p, size_t avail, StreamPoint from) {
  constexpr size_t kReach = 16 + kLongestToken;
  static_assert(kReach >= 7 * kBackReferenceBytes + kLongestToken);
  size_t at = from.pos;
  uint32_t left = from.pixels;
  while (avail - at >= kReach) {
    uint64_t lo = decode_u64(p + at);
    uint64_t hi = decode_u64(p + at + 8);
    uint32_t runs_low = backrefs_in_word(lo);
    uint32_t runs = runs_low + (backrefs_in_word(hi) & (0u - (runs_low >> 2)));
    uint32_t back_yield = kMostBackReferencePixels * runs - field_sum(lo, kFirstInLow[runs]) -
                          field_sum(hi, kFirstInHigh[runs]);
    // The literal token after the run; none when all eight are back-references.
    uint32_t token = static_cast<uint8_t>((runs & 4 ? hi : lo) >> (16 * (runs & 3)));
    uint32_t literal = literal_pixels(token);
    uint32_t none = 0u - (runs >> 3);
    uint32_t yield = back_yield + (literal & ~none);
    if (yield >= left) break;
    at += kBackReferenceBytes * runs + ((literal + 1) & ~none);
    left -= yield;
  }
  return {at, left};
}

// Walks the pixel stream at p + pos token by token, checking every step.
RecordFault walk_tokens(const uint8_t* p, size_t avail, size_t pos, uint32_t pixels,
                        uint32_t* length) {
  while (pixels != 0) {
    if (pos >= avail) return RecordFault::kEndsInPixels;
    // Without a branch on the token's kind: the vector paths leave about
    // one token per record to this walk, whose kind no predictor can guess.
    uint32_t t = p[pos++];
    uint32_t back = 0u - t / kBackReferenceBit;  // all ones for a back-reference
    uint32_t run = literal_pixels(t);
    uint32_t reference = back_reference_pixels(t);
    uint32_t yield = (reference & back) | (run & ~back);
    size_t skip = ((kBackReferenceBytes - 1) & back) | (run & ~back);  // offset byte, or pixels
    if (yield > pixels) return RecordFault::kTooManyPixels;
    if (avail - pos < skip) return RecordFault::kEndsInPixels;
    pos += skip;
    pixels -= yield;
  }
  *length = static_cast<uint32_t>(pos);
  return RecordFault::kNone;
}

#if DIFFWELD_SCAN_X86
// Whether the CPU has the features of a vector path, and the system keeps
// their registers. macOS gives its processes AVX-512 state only when they
// first use it, so the processor's own flags can say no where the system
// says yes (and the macOS toolchain has no cpu model for
// __builtin_cpu_supports): there, the system is asked.
#if defined(__APPLE__)
bool system_has(const char* name) {
  int value = 0;
  size_t size = sizeof value;
  return sysctlbyname(name, &value, &size, nullptr, 0) == 0 && value != 0;
}
bool has_avx2() {
  return system_has("hw.optional.avx2_0");
}
bool has_avx512vbmi() {
  return system_has("hw.optional.avx512f") && system_has("hw.optional.avx512bw") &&
         system_has("hw.optional.avx512vbmi");
}
#else
bool has_avx2() {
  return __builtin_cpu_supports("avx2");
}
bool has_avx512vbmi() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi");
}
#endif
#endif

// The fastest path this CPU can take. GCC wants the CPU model read first
// when this runs before the constructors that would read it.
ScanPath fastest_scan_path() {
#if DIFFWELD_SCAN_X86 && !defined(__APPLE__)
  __builtin_cpu_init();
#endif
  if (scan_path_available(ScanPath::kAvx512Vbmi)) return ScanPath::kAvx512Vbmi;
  if (scan_path_available(ScanPath::kAvx2)) return ScanPath::kAvx2;
  if (scan_path_available(ScanPath::kNeon)) return ScanPath::kNeon;
  return ScanPath::kPlain;
}

// Steps over the bulk of a pixel stream by the given path.
StreamPoint skip_tokens(const uint8_t* p, size_t avail, StreamPoint at, ScanPath path) {
  switch (path) {
#if DIFFWELD_SCAN_X86
    case ScanPath::kAvx512Vbmi:
      return skip_windows_avx512vbmi(p, avail, at);
    case ScanPath::kAvx2:
      return skip_windows_avx2(p, avail, at);
#endif
#if DIFFWELD_SCAN_ARM
    case ScanPath::kNeon:
      return skip_windows_neon(p, avail, at);
#endif
    default:
      return skip_tokens_quickly(p, avail, at);
  }
}

}  // namespace

const char* scan_path_name(ScanPath path) {
  switch (path) {
    case ScanPath::kPlain:
      return "plain";
    case ScanPath::kAvx2:
      return "avx2";
    case ScanPath::kAvx512Vbmi:
      return "avx512vbmi";
    case ScanPath::kNeon:
      return "neon";
  }
  return "unknown";
}

bool scan_path_available(ScanPath path) {
  switch (path) {
    case ScanPath::kPlain:
      return true;
#if DIFFWELD_SCAN_X86
    case ScanPath::kAvx2:
      return has_avx2();
    case ScanPath::kAvx512Vbmi:
      return has_avx512vbmi();
#endif
#if DIFFWELD_SCAN_ARM
    case ScanPath::kNeon:
      return true;  // part of every 64-bit ARM processor
#endif
    default:
      return false;
  }
}

std::vector<ScanPath> available_scan_paths() {
  std::vector<ScanPath> paths;
  for (ScanPath path : {ScanPath::kPlain, ScanPath::kNeon, ScanPath::kAvx2, ScanPath::kAvx512Vbmi})
    if (scan_path_available(path)) paths.push_back(path);
  return paths;
}

ScanPath best_scan_path() {
  static const ScanPath best = fastest_scan_path();
  return best;
}

RecordFault measure_record(const uint8_t* p, size_t avail, uint32_t* length, ScanPath path) {
  if (avail < kRecordSizeBytes) return RecordFault::kEndsInSize;
  uint32_t size = record_size_field(p);
  if (size == 0) return RecordFault::kZeroSize;
  if (avail < kRecordInfoAt + 1) return RecordFault::kEndsInInfo;
  uint8_t info = record_info(p);
  uint32_t whole;
  if (is_pseudo_sprite(info)) {
    whole = pseudo_record_length(size);
  } else if (size_counts_stored(info)) {
    whole = stored_record_length(size);
  } else {
    if (size < kInfoAndHeader) return RecordFault::kSizeBelowHeader;
    if (avail < kRecordStreamAt) return RecordFault::kEndsInHeader;
    StreamPoint at = skip_tokens(p, avail, {kRecordStreamAt, expanded_bytes(size)}, path);
    return walk_tokens(p, avail, at.pos, at.pixels, length);
  }
  if (avail < whole) return RecordFault::kEndsInData;
  *length = whole;
  return RecordFault::kNone;
}
