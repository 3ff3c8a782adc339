// PNG pictures for grfcodec to encode, and read back from the sheets it
// decodes to. Written as 8-bit palette indices (with a grey palette, which
// grfcodec takes with -f) and RGBA. Read with zlib (which grfcodec's libpng
// compresses with), 8-bit palette or RGBA, not interlaced.
#pragma once

#if REALDATA_HAVE_ZLIB
#include <zlib.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "grf/png_image.h"

namespace realdata {

// Pictures for grfcodec, written by the tool's own PNG writer (with 0 for
// the offsets): grfcodec, reading them, is what checks them.
inline std::vector<uint8_t> png_indexed(uint32_t width, uint32_t height,
                                        const std::vector<uint8_t>& indices) {
  uint8_t grey[768];
  for (int i = 0; i < 768; ++i) grey[i] = static_cast<uint8_t>(i / 3);
  SpriteImage image{static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0, indices};
  return indexed_png(image, grey);
}

inline std::vector<uint8_t> png_rgba(uint32_t width, uint32_t height,
                                     const std::vector<uint8_t>& rgba) {
  return rgba_png(static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0, rgba.data());
}

#if REALDATA_HAVE_ZLIB
// A picture read back: its palette indices or its RGBA, row by row.
struct PngPicture {
  uint32_t width = 0, height = 0;
  int channels = 0;  // 1: palette indices, 4: RGBA; 0 when the file could not be read
  std::vector<uint8_t> pixels;
};

inline uint32_t png_get32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Undoes a row's filter (0 to 4) in place, `bpp` bytes a pixel, against the
// row above (`up`, zeros for the first).
inline void png_unfilter(uint8_t filter, uint8_t* row, const uint8_t* up, size_t n, size_t bpp) {
  for (size_t i = 0; i < n; ++i) {
    int a = i >= bpp ? row[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
    int add = 0;
    if (filter == 1) add = a;
    if (filter == 2) add = b;
    if (filter == 3) add = (a + b) / 2;
    if (filter == 4) {
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    row[i] = static_cast<uint8_t>(row[i] + add);
  }
}

inline PngPicture read_png(const std::vector<uint8_t>& f) {
  PngPicture out;
  if (f.size() < 8 + 25) return out;
  std::vector<uint8_t> z;
  uint8_t depth = 0, type = 0, interlace = 0;
  for (size_t at = 8; at + 12 <= f.size();) {
    uint32_t n = png_get32(&f[at]);
    if (n > f.size() - at - 12) return out;
    std::string chunk(reinterpret_cast<const char*>(&f[at + 4]), 4);
    const uint8_t* data = &f[at + 8];
    if (chunk == "IHDR" && n >= 13) {
      out.width = png_get32(data);
      out.height = png_get32(data + 4);
      depth = data[8];
      type = data[9];
      interlace = data[12];
    } else if (chunk == "IDAT") {
      z.insert(z.end(), data, data + n);
    }
    at += 12 + size_t{n};
  }
  int channels = type == 3 ? 1 : type == 6 ? 4 : 0;
  if (depth != 8 || interlace != 0 || channels == 0) return out;
  size_t row = size_t{out.width} * channels;
  std::vector<uint8_t> raw(out.height * (row + 1));
  uLongf got = raw.size();
  if (uncompress(raw.data(), &got, z.data(), z.size()) != Z_OK || got != raw.size()) return out;
  std::vector<uint8_t> zeros(row, 0);
  out.pixels.resize(out.height * row);
  for (uint32_t y = 0; y < out.height; ++y) {
    uint8_t* line = &out.pixels[y * row];
    std::copy(&raw[y * (row + 1) + 1], &raw[y * (row + 1) + 1] + row, line);
    png_unfilter(raw[y * (row + 1)], line, y ? line - row : zeros.data(), row, channels);
  }
  out.channels = channels;
  return out;
}
#endif

}  // namespace realdata
