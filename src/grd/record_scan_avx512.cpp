#include "grd/record_scan.h"

#if DIFFWELD_SCAN_X86

#include <immintrin.h>

namespace {

constexpr size_t kBlock = 64;  // bytes per step: two windows of 32
// A back-reference is told by the sign of its first byte.
static_assert(kBackReferenceBit == 0x80);

// The constant vectors, by lane: the lane's number; the end of its window
// (32 or 64); what turns a lane of the block into one of the next block (0
// for the first window, whose chains end in the second, 64 for the second);
// and, by the low seven bits of a token, a back-reference's pixels.
struct Constants {
  uint8_t lane[64];
  uint8_t window_end[64];
  uint8_t to_next_block[64];
  uint8_t back_yield[128];
};

constexpr Constants make_constants() {
  Constants c{};
  for (int i = 0; i < 64; ++i) {
    c.lane[i] = static_cast<uint8_t>(i);
    c.window_end[i] = i < 32 ? 32 : 64;
    c.to_next_block[i] = i < 32 ? 0 : 64;
  }
  for (int i = 0; i < 128; ++i) c.back_yield[i] = static_cast<uint8_t>(back_reference_pixels(i));
  return c;
}

alignas(64) constexpr Constants kConstants = make_constants();

#define DIFFWELD_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// vpermb: lane i of the result is lane index[i] of `from`. Written with an
// all-lanes mask, as GCC 12 warns of the pass-through that the unmasked form
// leaves undefined; the same instruction comes out.
DIFFWELD_AVX512 inline __m512i permute(__m512i index, __m512i from) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, from);
}

}  // namespace

// Every byte of a 32-byte window is taken as if a token started there: its
// first byte alone gives its length and its pixels. next(i) = i + length
// links each start to the next, and pointer jumping (four rounds of vpermb,
// as a chain within 32 bytes has at most 16 tokens) finds for every start i
// the last token start of its chain inside the window, last(i), the pixels
// of the tokens before it (at most 15 back-references of 16: fits a byte),
// and so where the chain leaves the window and all it yields. None of this
// depends on where the previous window's chain came in, so the tables of
// successive windows are built independently and the out-of-order core
// overlaps them; the one serial step per window is the lookup at the entry
// offset. In the window where the pixels run out the token that takes the
// rest is found by the tables of each round (jump_to_last_token), and the
// exact walk checks that one; the last 192 bytes at hand (a chain leaves a
// block at most 63 + 129 bytes from its start) are left to the exact walk,
// and so is every fault.
DIFFWELD_AVX512 StreamPoint skip_windows_avx512vbmi(const uint8_t* p, size_t avail,
                                                    StreamPoint at) {
  const __m512i lane = _mm512_load_si512(kConstants.lane);
  const __m512i window_end = _mm512_load_si512(kConstants.window_end);
  const __m512i to_next_block = _mm512_load_si512(kConstants.to_next_block);
  const __m512i back_low = _mm512_load_si512(kConstants.back_yield);
  const __m512i back_high = _mm512_load_si512(kConstants.back_yield + 64);
  const __m512i one = _mm512_set1_epi8(1);
  const __m512i back_bytes = _mm512_set1_epi8(kBackReferenceBytes);
  const __m512i pixels_of_zero = _mm512_set1_epi8(static_cast<char>(kLongestLiteral));

  // By entry lane: where the chain goes on (a lane of the first window's
  // successor, which may be in the second window, or an offset from the next
  // block), and the pixels before the chain's last token and of that token.
  // Two tables for the pixels, as their sum can pass 255.
  alignas(64) uint8_t exit_at[kBlock];
  alignas(64) uint8_t before_last[kBlock];
  alignas(64) uint8_t last_yield[kBlock];
  // For the window where the pixels run out: the tables of every round.
  alignas(64) uint8_t hop_to[4][kBlock];
  alignas(64) uint8_t hop_sum[4][kBlock];

  size_t base = at.pos;
  uint32_t e = 0;  // the entry, from base
  uint32_t left = at.pixels;
  while (avail - base >= kBlock - 1 + kLongestToken) {
    __m512i b = _mm512_loadu_si512(p + base);
    __mmask64 back = _mm512_movepi8_mask(b);
    __m512i literal = _mm512_mask_mov_epi8(b, _mm512_testn_epi8_mask(b, b), pixels_of_zero);
    __m512i yield =
        _mm512_mask_mov_epi8(literal, back, _mm512_permutex2var_epi8(back_low, b, back_high));
    __m512i length = _mm512_mask_mov_epi8(_mm512_add_epi8(literal, one), back, back_bytes);
    __m512i next = _mm512_add_epi8(lane, length);  // at most 63 + 129
    __mmask64 inside = _mm512_cmplt_epu8_mask(next, window_end);
    // A token whose successor lies past the window is its chain's last: it
    // links to itself and adds nothing before the last.
    // The tables of each round are named rather than kept in an array, which
    // GCC spilled to memory in every block; so they stay in registers for
    // the window where the pixels run out.
    __m512i to1 = _mm512_mask_mov_epi8(lane, inside, next);
    __m512i sum1 = _mm512_maskz_mov_epi8(inside, yield);
    __m512i sum2 = _mm512_add_epi8(sum1, permute(to1, sum1));
    __m512i to2 = permute(to1, to1);
    __m512i sum4 = _mm512_add_epi8(sum2, permute(to2, sum2));
    __m512i to4 = permute(to2, to2);
    __m512i sum8 = _mm512_add_epi8(sum4, permute(to4, sum4));
    __m512i to8 = permute(to4, to4);
    __m512i sum = _mm512_add_epi8(sum8, permute(to8, sum8));
    __m512i to = permute(to8, to8);
    _mm512_store_si512(exit_at, permute(to, _mm512_sub_epi8(next, to_next_block)));
    _mm512_store_si512(before_last, sum);
    _mm512_store_si512(last_yield, permute(to, yield));

    if (e < 32) {
      uint32_t taken = before_last[e] + last_yield[e];
      if (taken >= left) goto last_window;
      left -= taken;
      e = exit_at[e];  // 32 to 160, from base
    }
    if (e < 64) {
      uint32_t taken = before_last[e] + last_yield[e];
      if (taken >= left) goto last_window;
      left -= taken;
      e = exit_at[e];  // from the next block
    } else {
      e -= 64;  // a long literal run passed over the second window
    }
    base += kBlock;
    continue;

  last_window:
    // The pixels run out on the chain from e within this window.
    _mm512_store_si512(hop_to[0], to1);
    _mm512_store_si512(hop_to[1], to2);
    _mm512_store_si512(hop_to[2], to4);
    _mm512_store_si512(hop_to[3], to8);
    _mm512_store_si512(hop_sum[0], sum1);
    _mm512_store_si512(hop_sum[1], sum2);
    _mm512_store_si512(hop_sum[2], sum4);
    _mm512_store_si512(hop_sum[3], sum8);
    jump_to_last_token<4>(hop_to[0], hop_sum[0], kBlock, &e, &left);
    break;
  }
  return {base + e, left};
}

#endif
