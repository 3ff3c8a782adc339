// Reads the PCX sheets grfcodec draws a GRF's 8-bit sprites on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace realdata {

// A PCX image of 8 bits per pixel: its indices, row by row.
struct Pcx {
  size_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

inline Pcx read_pcx(const std::vector<uint8_t>& f) {
  Pcx p;
  if (f.size() < 128 + 769) return p;
  auto u16 = [&](size_t at) { return size_t{f[at]} | size_t{f[at + 1]} << 8; };
  p.width = u16(8) - u16(4) + 1;
  p.height = u16(10) - u16(6) + 1;
  size_t line = u16(66);
  std::vector<uint8_t> lines;
  // Run-length coded: a byte of 0xC0 and above repeats the next one.
  for (size_t at = 128; at < f.size() - 769 && lines.size() < line * p.height;) {
    uint8_t b = f[at++];
    size_t n = 1;
    if (b >= 0xC0) {
      n = b & 0x3F;
      b = f[at++];
    }
    lines.insert(lines.end(), n, b);
  }
  for (size_t y = 0; y < p.height && (y + 1) * line <= lines.size(); ++y)
    p.pixels.insert(p.pixels.end(), lines.begin() + static_cast<long>(y * line),
                    lines.begin() + static_cast<long>(y * line + p.width));
  return p;
}

}  // namespace realdata
