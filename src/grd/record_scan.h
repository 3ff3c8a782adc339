// The vector kernels of the record length scan: each steps over the bulk of
// a compressed pixel stream a window at a time, with tables built by vector
// instructions, and leaves the rest to the exact token walk. They exist on
// x86 (AVX2, AVX-512) and 64-bit ARM (NEON), and only run where the CPU has
// their instructions (see scan_path_available in record_length.h). What a
// token's first byte says is common/sprite_record.h's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/sprite_record.h"

#if defined(__x86_64__) || defined(__i386__)
#define DIFFWELD_SCAN_X86 1
#else
#define DIFFWELD_SCAN_X86 0
#endif
#if defined(__aarch64__)
#define DIFFWELD_SCAN_ARM 1
#else
#define DIFFWELD_SCAN_ARM 0
#endif

// Where a scan of a compressed pixel stream stands: the offset of a token
// start in the record, and the pixels still to come from there on. Passed
// and returned by value, so that it stays in registers across the calls
// made for every record.
struct StreamPoint {
  size_t pos;
  uint32_t pixels;
};

#if DIFFWELD_SCAN_X86 || DIFFWELD_SCAN_ARM

// Each kernel advances `at` over whole windows of the stream, as long as the
// pixels do not run out within a window and every token it steps over lies
// within the `avail` bytes at p; in the window where the pixels run out, up
// to the token that takes the rest. The exact walk then goes on from where
// it stopped and finds the end or the fault; stopping early is always
// allowed.

// In the window where the pixels run out: finds on the chain of tokens from
// lane *e the token that takes the rest of *pixels, or more, which the exact
// walk then checks. From hop_to + k * stride and hop_sum + k * stride on lie
// the window's tables after k rounds of pointer jumping: by lane, the token
// 2^k tokens on (the chain's last token stays where it is) and the pixels of
// the tokens passed over (the last token's not counted). As every token
// yields at least one pixel, the tokens before the wanted one are the most
// that yield less than *pixels, found a power of two at a time: kRounds
// steps without a branch, where following the chain token by token costs a
// step per token and a mispredicted branch at its end.
template <int kRounds>
inline void jump_to_last_token(const uint8_t* hop_to, const uint8_t* hop_sum, size_t stride,
                               uint32_t* e, uint32_t* pixels) {
  uint32_t at = *e;
  uint32_t left = *pixels;
  for (int k = kRounds - 1; k >= 0; --k) {
    uint32_t passed = hop_sum[k * stride + at];
    uint32_t to = hop_to[k * stride + at];
    uint32_t jump = 0u - static_cast<uint32_t>(passed < left);  // all ones or none
    left -= passed & jump;
    at ^= (at ^ to) & jump;
  }
  *e = at;
  *pixels = left;
}

#endif

#if DIFFWELD_SCAN_X86
// 32-byte windows, two to a 512-bit register (AVX-512 VBMI and BW).
StreamPoint skip_windows_avx512vbmi(const uint8_t* p, size_t avail, StreamPoint at);

// 16-byte windows, two to a 256-bit register (AVX2).
StreamPoint skip_windows_avx2(const uint8_t* p, size_t avail, StreamPoint at);
#endif

#if DIFFWELD_SCAN_ARM
// 16-byte windows, one to a 128-bit register (NEON, which every 64-bit ARM
// processor has).
StreamPoint skip_windows_neon(const uint8_t* p, size_t avail, StreamPoint at);
#endif
