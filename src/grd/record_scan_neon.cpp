#include "grd/record_scan.h"

#if DIFFWELD_SCAN_ARM

#include <arm_neon.h>

namespace {

constexpr size_t kWindow = 16;
// A back-reference is told by the sign of its first byte.
static_assert(kBackReferenceBit == 0x80);

// The constant vectors, by lane: the lane's number, and, by a
// back-reference's length field, its pixels.
struct Constants {
  uint8_t lane[16];
  uint8_t back_yield[16];
};

constexpr Constants make_constants() {
  Constants c{};
  for (int i = 0; i < 16; ++i) {
    c.lane[i] = static_cast<uint8_t>(i);
    c.back_yield[i] = static_cast<uint8_t>(kMostBackReferencePixels - i);
  }
  return c;
}

alignas(16) constexpr Constants kConstants = make_constants();

}  // namespace

// The AVX2 kernel's tables (see there) on one 16-byte window per 128-bit
// register: TBL looks up 16 bytes as PSHUFB does within a half, and gives 0
// for an index past them where PSHUFB looks at the top bit only; every
// index here is a lane number, below 16, so the two agree. Three rounds of
// pointer jumping cover a window's at most 8 tokens, and all the pixels a
// chain yields in a window fit a byte. The last 144 bytes at hand (15 + 129)
// are left to the exact walk.
StreamPoint skip_windows_neon(const uint8_t* p, size_t avail, StreamPoint at) {
  const uint8x16_t lane = vld1q_u8(kConstants.lane);
  const uint8x16_t back_table = vld1q_u8(kConstants.back_yield);
  const uint8x16_t zero = vdupq_n_u8(0);
  const uint8x16_t field_mask = vdupq_n_u8(kBackReferenceFieldMask);
  const uint8x16_t one = vdupq_n_u8(1);
  const uint8x16_t back_bytes = vdupq_n_u8(kBackReferenceBytes);
  const uint8x16_t window = vdupq_n_u8(kWindow);
  const uint8x16_t last_lane = vdupq_n_u8(kWindow - 1);
  const uint8x16_t pixels_of_zero = vdupq_n_u8(kLongestLiteral);

  // By entry lane: where the chain enters the next window, and all the
  // pixels it yields in this one.
  alignas(16) uint8_t exit_at[kWindow];
  alignas(16) uint8_t taken_at[kWindow];
  // For the window where the pixels run out: the tables of every round.
  alignas(16) uint8_t hop_to[3][kWindow];
  alignas(16) uint8_t hop_sum[3][kWindow];

  size_t base = at.pos;  // where the current window starts
  uint32_t e = 0;        // the entry, from base
  uint32_t left = at.pixels;
  while (avail - base >= kWindow - 1 + kLongestToken) {
    if (e >= kWindow) {
      e -= kWindow;  // a long literal run passed over this window
      base += kWindow;
      continue;
    }
    uint8x16_t b = vld1q_u8(p + base);
    uint8x16_t back = vcltzq_s8(vreinterpretq_s8_u8(b));  // the top bit set
    uint8x16_t field = vandq_u8(vshrq_n_u8(b, kBackReferenceFieldShift), field_mask);
    uint8x16_t literal = vorrq_u8(b, vandq_u8(vceqq_u8(b, zero), pixels_of_zero));
    uint8x16_t yield = vbslq_u8(back, vqtbl1q_u8(back_table, field), literal);
    uint8x16_t length = vbslq_u8(back, back_bytes, vaddq_u8(literal, one));
    uint8x16_t next = vaddq_u8(lane, length);  // at most 15 + 129
    uint8x16_t inside = vcleq_u8(next, last_lane);
    uint8x16_t to1 = vbslq_u8(inside, next, lane);
    uint8x16_t sum1 = vandq_u8(yield, inside);
    uint8x16_t sum2 = vaddq_u8(sum1, vqtbl1q_u8(sum1, to1));
    uint8x16_t to2 = vqtbl1q_u8(to1, to1);
    uint8x16_t sum4 = vaddq_u8(sum2, vqtbl1q_u8(sum2, to2));
    uint8x16_t to4 = vqtbl1q_u8(to2, to2);
    uint8x16_t sum = vaddq_u8(sum4, vqtbl1q_u8(sum4, to4));
    uint8x16_t to = vqtbl1q_u8(to4, to4);
    vst1q_u8(exit_at, vqtbl1q_u8(vsubq_u8(next, window), to));
    vst1q_u8(taken_at, vaddq_u8(sum, vqtbl1q_u8(yield, to)));

    uint32_t taken = taken_at[e];
    if (taken >= left) {
      // The pixels run out on the chain from e within this window.
      vst1q_u8(hop_to[0], to1);
      vst1q_u8(hop_to[1], to2);
      vst1q_u8(hop_to[2], to4);
      vst1q_u8(hop_sum[0], sum1);
      vst1q_u8(hop_sum[1], sum2);
      vst1q_u8(hop_sum[2], sum4);
      jump_to_last_token<3>(hop_to[0], hop_sum[0], kWindow, &e, &left);
      break;
    }
    left -= taken;
    e = exit_at[e];
    base += kWindow;
  }
  return {base + e, left};
}

#endif
