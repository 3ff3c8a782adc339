// Little-endian encoding and decoding: every multi-byte number in GRD and GRF
// data goes through these, so byte order is decided in one place.
#pragma once

#include <cstdint>
#include <vector>

// Numbers are built and split with shifts on single bytes, so the host's byte order and the
// pointer's alignment do not matter. The decode and encode functions check no length: the caller
// provides 2, 4 or 8 accessible bytes. The put functions grow a vector instead.
inline uint16_t decode_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t decode_u32(const uint8_t* p) {
  // Widened before shifting: as a promoted int, a top byte of 0x80 or more would reach the sign
  // bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t decode_u64(const uint8_t* p) {
  return static_cast<uint64_t>(decode_u32(p)) | (static_cast<uint64_t>(decode_u32(p + 4)) << 32);
}

inline void encode_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void encode_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline void put_u8(std::vector<uint8_t>* out, uint8_t v) {
  out->push_back(v);
}

inline void put_u16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

inline void put_u32(std::vector<uint8_t>* out, uint32_t v) {
  // Low half first, so 0x11223344 is appended as 44 33 22 11.
  put_u16(out, static_cast<uint16_t>(v));
  put_u16(out, static_cast<uint16_t>(v >> 16));
}
