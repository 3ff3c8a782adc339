// Container-2 GRF files made byte by byte for the viewer's tests: the
// header, a data section of pseudo-sprites and references, and a sprite
// section of pictures under their IDs.
#pragma once

#include <algorithm>
#include <cstdint>

#include "support/grd_builder.h"

namespace grdtest {

inline void put32(Bytes* out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Bytes as a stream of literal runs alone: quick to make for large pictures.
inline Bytes literal_stream(const Bytes& bytes) {
  Bytes out;
  for (size_t at = 0; at < bytes.size(); at += 128) {
    size_t n = std::min<size_t>(128, bytes.size() - at);
    out.push_back(static_cast<uint8_t>(n == 128 ? 0 : n));
    out.insert(out.end(), bytes.begin() + static_cast<ptrdiff_t>(at),
               bytes.begin() + static_cast<ptrdiff_t>(at + n));
  }
  return out;
}

// A sprite-section entry from its type byte on: the head, the expanded
// size when chunked, and `expanded` compressed (or as literals alone).
inline Bytes picture2(uint8_t type, uint8_t zoom, uint16_t width, uint16_t height, int16_t x,
                      int16_t y, const Bytes& expanded, bool compress = true) {
  Bytes e = {type, zoom};
  put16(&e, height);
  put16(&e, width);
  put16(&e, static_cast<uint16_t>(x));
  put16(&e, static_cast<uint16_t>(y));
  if (type & 0x08) put32(&e, static_cast<uint32_t>(expanded.size()));
  append(&e, compress ? compress_pixels(expanded) : literal_stream(expanded));
  return e;
}

struct Grf2 {
  Bytes data;     // the data section's entries
  Bytes sprites;  // the sprite section's entries
  uint8_t version_byte = 0x82;
  uint8_t compression = 0;

  void entry(uint8_t info, const Bytes& payload) {
    put32(&data, static_cast<uint32_t>(payload.size()));
    data.push_back(info);
    append(&data, payload);
  }
  void pseudo(const Bytes& payload) { entry(0xFF, payload); }
  void reference(uint32_t id) {
    Bytes p;
    put32(&p, id);
    entry(0xFD, p);
  }
  void sprite(uint32_t id, const Bytes& entry_bytes) {
    put32(&sprites, id);
    put32(&sprites, static_cast<uint32_t>(entry_bytes.size()));
    append(&sprites, entry_bytes);
  }

  Bytes file() const {
    Bytes f = {0, 0, 'G', 'R', 'F', version_byte, 0x0D, 0x0A, 0x1A, 0x0A};
    put32(&f, static_cast<uint32_t>(1 + data.size() + 4));  // from the end of this field
    f.push_back(compression);
    append(&f, data);
    put32(&f, 0);
    append(&f, sprites);
    put32(&f, 0);
    return f;
  }
};

}  // namespace grdtest
