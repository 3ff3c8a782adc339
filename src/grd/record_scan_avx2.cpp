#include "grd/record_scan.h"

#if DIFFWELD_SCAN_X86

#include <immintrin.h>

namespace {

constexpr size_t kWindow = 16;
constexpr size_t kBlock = 32;  // bytes per step: two windows, one per 128-bit half
// A back-reference is told by the sign of its first byte.
static_assert(kBackReferenceBit == 0x80);

// The constant vectors, by lane: the lane's number within its window, and,
// by a back-reference's length field, its pixels.
struct Constants {
  uint8_t lane[32];
  uint8_t back_yield[32];
};

constexpr Constants make_constants() {
  Constants c{};
  for (int i = 0; i < 32; ++i) {
    c.lane[i] = static_cast<uint8_t>(i % 16);
    c.back_yield[i] = static_cast<uint8_t>(kMostBackReferencePixels - i % 16);
  }
  return c;
}

alignas(32) constexpr Constants kConstants = make_constants();

}  // namespace

// The same tables as the AVX-512 kernel's (see there), on 16-byte windows:
// vpshufb looks up within each 128-bit half, so each half is a window of its
// own and three rounds of pointer jumping cover its at most 8 tokens. All
// the pixels a chain yields in a window fit a byte here (at most 7
// back-references of 16 before a literal run of 128), so one table holds
// them. The last 160 bytes at hand (31 + 129) are left to the exact walk.
__attribute__((target("avx2"))) StreamPoint skip_windows_avx2(const uint8_t* p, size_t avail,
                                                              StreamPoint at) {
  const __m256i lane = _mm256_load_si256(reinterpret_cast<const __m256i*>(kConstants.lane));
  const __m256i back_table =
      _mm256_load_si256(reinterpret_cast<const __m256i*>(kConstants.back_yield));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i field_mask = _mm256_set1_epi8(kBackReferenceFieldMask);
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i back_bytes = _mm256_set1_epi8(kBackReferenceBytes);
  const __m256i window = _mm256_set1_epi8(kWindow);
  const __m256i last_lane = _mm256_set1_epi8(kWindow - 1);
  const __m256i pixels_of_zero = _mm256_set1_epi8(static_cast<char>(kLongestLiteral));

  // By entry lane: where the chain enters the next window, and all the
  // pixels it yields in this one.
  alignas(32) uint8_t exit_at[kBlock];
  alignas(32) uint8_t taken_at[kBlock];
  // For the window where the pixels run out: the tables of every round.
  alignas(32) uint8_t hop_to[3][kBlock];
  alignas(32) uint8_t hop_sum[3][kBlock];

  size_t base = at.pos;  // where the current window starts
  uint32_t e = 0;        // the entry, from base
  uint32_t left = at.pixels;
  while (avail - base >= kBlock - 1 + kLongestToken) {
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + base));
    __m256i back = _mm256_cmpgt_epi8(zero, b);  // the top bit set
    __m256i field = _mm256_and_si256(_mm256_srli_epi16(b, kBackReferenceFieldShift), field_mask);
    __m256i literal =
        _mm256_or_si256(b, _mm256_and_si256(_mm256_cmpeq_epi8(b, zero), pixels_of_zero));
    __m256i yield = _mm256_blendv_epi8(literal, _mm256_shuffle_epi8(back_table, field), back);
    __m256i length = _mm256_blendv_epi8(_mm256_add_epi8(literal, one), back_bytes, back);
    __m256i next = _mm256_add_epi8(lane, length);  // at most 15 + 129
    __m256i inside = _mm256_cmpeq_epi8(_mm256_min_epu8(next, last_lane), next);
    // Named, not in an array, so that they stay in registers (see the
    // AVX-512 kernel) for the window where the pixels run out.
    __m256i to1 = _mm256_blendv_epi8(lane, next, inside);
    __m256i sum1 = _mm256_and_si256(yield, inside);
    __m256i sum2 = _mm256_add_epi8(sum1, _mm256_shuffle_epi8(sum1, to1));
    __m256i to2 = _mm256_shuffle_epi8(to1, to1);
    __m256i sum4 = _mm256_add_epi8(sum2, _mm256_shuffle_epi8(sum2, to2));
    __m256i to4 = _mm256_shuffle_epi8(to2, to2);
    __m256i sum = _mm256_add_epi8(sum4, _mm256_shuffle_epi8(sum4, to4));
    __m256i to = _mm256_shuffle_epi8(to4, to4);
    _mm256_store_si256(reinterpret_cast<__m256i*>(exit_at),
                       _mm256_shuffle_epi8(_mm256_sub_epi8(next, window), to));
    _mm256_store_si256(reinterpret_cast<__m256i*>(taken_at),
                       _mm256_add_epi8(sum, _mm256_shuffle_epi8(yield, to)));

    for (size_t w = 0; w < kBlock; w += kWindow) {
      if (e < kWindow) {
        uint32_t taken = taken_at[w + e];
        if (taken >= left) {
          // The pixels run out on the chain from e within this window.
          _mm256_store_si256(reinterpret_cast<__m256i*>(hop_to[0]), to1);
          _mm256_store_si256(reinterpret_cast<__m256i*>(hop_to[1]), to2);
          _mm256_store_si256(reinterpret_cast<__m256i*>(hop_to[2]), to4);
          _mm256_store_si256(reinterpret_cast<__m256i*>(hop_sum[0]), sum1);
          _mm256_store_si256(reinterpret_cast<__m256i*>(hop_sum[1]), sum2);
          _mm256_store_si256(reinterpret_cast<__m256i*>(hop_sum[2]), sum4);
          jump_to_last_token<3>(hop_to[0] + w, hop_sum[0] + w, kBlock, &e, &left);
          goto done;
        }
        left -= taken;
        e = exit_at[w + e];
      } else {
        e -= kWindow;  // a long literal run passed over this window
      }
      base += kWindow;
    }
  }
done:
  return {base + e, left};
}

#endif
