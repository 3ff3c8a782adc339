// The vector kernels of the record length scan: each steps over the bulk of
// a compressed pixel stream a window at a time, with tables built by vector
// instructions, and leaves the rest to the exact token walk. They exist on
// x86 only, and only run where the CPU has their instructions (see
// scan_path_available in record_length.h).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#define DIFFWELD_SCAN_X86 1
#else
#define DIFFWELD_SCAN_X86 0
#endif

#if DIFFWELD_SCAN_X86

// Each kernel advances *pos (the offset of a token start in p) and *pixels
// (the pixels still to come from there) over whole windows of the stream, as
// long as the pixels do not run out within a window and every token it steps
// over lies within the `avail` bytes at p; in the window where the pixels
// run out, up to the token that takes the rest. The exact walk then goes on
// from *pos and finds the end or the fault; stopping early is always allowed.

// In the window where the pixels run out: follows the chain of tokens from
// lane *e by the window's lane tables (each lane's next token and its
// pixels) to the token that takes the rest of *pixels, or more, which the
// exact walk then checks. The tables spare the branch on each token's kind
// that the walk would take, and mispredict, here.
inline void follow_to_last_token(const uint8_t* next_at, const uint8_t* yield_at, uint32_t* e,
                                 uint32_t* pixels) {
  while (yield_at[*e] < *pixels) {
    *pixels -= yield_at[*e];
    *e = next_at[*e];
  }
}

// 32-byte windows, two to a 512-bit register (AVX-512 VBMI and BW).
void skip_windows_avx512vbmi(const uint8_t* p, size_t avail, size_t* pos, uint32_t* pixels);

// 16-byte windows, two to a 256-bit register (AVX2).
void skip_windows_avx2(const uint8_t* p, size_t avail, size_t* pos, uint32_t* pixels);

#endif
