// Finding where GRD data starts: at the beginning of a plain GRD file, or at
// the offset recorded in the header of a self-extracting executable.
#pragma once

#include <cstdint>

// Returns the offset of the GRD data in the file at path: v << (s mod 32) from
// the bytes at 30 and 31 of an executable that has "MZ" at 0 and "JD" at 28,
// otherwise 0 (also when the file cannot be opened; the caller reports that).
// A negative result names a position that cannot be reached.
int32_t locate_grd_data(const char* path);
