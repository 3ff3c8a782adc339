// Finding where GRD data starts: at the beginning of a plain GRD file, or at
// the offset recorded in the header of a self-extracting executable.
#pragma once

#include <cstddef>
#include <cstdint>

// The first bytes of a file that tell where its GRD data starts.
inline constexpr size_t kGrdLocationBytes = 32;

// Given the first `size` bytes of a file (at most kGrdLocationBytes are
// looked at), returns the offset of its GRD data: v << (s mod 32) from the
// bytes at 30 and 31 of an executable that has "MZ" at 0 and "JD" at 28,
// otherwise 0. A negative result names a position that cannot be reached.
int32_t grd_data_offset(const uint8_t* head, size_t size);
