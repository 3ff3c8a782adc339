#include "grd/record_scan.h"

#if DIFFWELD_SCAN_X86

#include <immintrin.h>

namespace {

constexpr size_t kBlock = 64;          // bytes per step: two windows of 32
constexpr size_t kLongestToken = 129;  // a literal run of 128 pixels behind its token byte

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
  for (int i = 0; i < 128; ++i) c.back_yield[i] = static_cast<uint8_t>(16 - ((i >> 3) & 0x0F));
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
// offset. In the window where the pixels run out the chain is followed
// token by token to the token that takes the rest, and the exact walk
// checks that one; the last 192 bytes at hand (a chain leaves a block at
// most 63 + 129 bytes from its start) are left to the exact walk, and so is
// every fault.
DIFFWELD_AVX512 void skip_windows_avx512vbmi(const uint8_t* p, size_t avail, size_t* pos,
                                             uint32_t* pixels) {
  const __m512i lane = _mm512_load_si512(kConstants.lane);
  const __m512i window_end = _mm512_load_si512(kConstants.window_end);
  const __m512i to_next_block = _mm512_load_si512(kConstants.to_next_block);
  const __m512i back_low = _mm512_load_si512(kConstants.back_yield);
  const __m512i back_high = _mm512_load_si512(kConstants.back_yield + 64);
  const __m512i one = _mm512_set1_epi8(1);
  const __m512i two = _mm512_set1_epi8(2);
  const __m512i pixels_of_zero = _mm512_set1_epi8(static_cast<char>(0x80));

  // By entry lane: where the chain goes on (a lane of the first window's
  // successor, which may be in the second window, or an offset from the next
  // block), and the pixels before the chain's last token and of that token.
  // Two tables for the pixels, as their sum can pass 255.
  alignas(64) uint8_t exit_at[kBlock];
  alignas(64) uint8_t before_last[kBlock];
  alignas(64) uint8_t last_yield[kBlock];
  // By lane, for the window where the pixels run out: the next token's lane
  // and the token's pixels.
  alignas(64) uint8_t next_at[kBlock];
  alignas(64) uint8_t yield_at[kBlock];

  size_t base = *pos;
  uint32_t e = 0;  // the entry, from base
  uint32_t left = *pixels;
  while (avail - base >= kBlock - 1 + kLongestToken) {
    __m512i b = _mm512_loadu_si512(p + base);
    __mmask64 back = _mm512_movepi8_mask(b);
    __m512i literal = _mm512_mask_mov_epi8(b, _mm512_testn_epi8_mask(b, b), pixels_of_zero);
    __m512i yield =
        _mm512_mask_mov_epi8(literal, back, _mm512_permutex2var_epi8(back_low, b, back_high));
    __m512i length = _mm512_mask_mov_epi8(_mm512_add_epi8(literal, one), back, two);
    __m512i next = _mm512_add_epi8(lane, length);  // at most 63 + 129
    __mmask64 inside = _mm512_cmplt_epu8_mask(next, window_end);
    // A token whose successor lies past the window is its chain's last: it
    // links to itself and adds nothing before the last.
    __m512i to = _mm512_mask_mov_epi8(lane, inside, next);
    __m512i sum = _mm512_maskz_mov_epi8(inside, yield);
#pragma GCC unroll 4
    for (int round = 0; round < 4; ++round) {
      sum = _mm512_add_epi8(sum, permute(to, sum));
      to = permute(to, to);
    }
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
    _mm512_store_si512(next_at, next);
    _mm512_store_si512(yield_at, yield);
    follow_to_last_token(next_at, yield_at, &e, &left);
    break;
  }
  *pos = base + e;
  *pixels = left;
}

#endif
