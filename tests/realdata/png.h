// PNG pictures for grfcodec to encode, and read back from the sheets it
// decodes to. Written as 8-bit palette indices (with a grey palette, which
// grfcodec takes with -f) and RGBA, stored without compression: deflate's
// stored blocks, and the CRC and Adler checksums the format asks for. Read
// with zlib (which grfcodec's libpng compresses with), 8-bit palette or
// RGBA, not interlaced.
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

namespace realdata {

inline uint32_t png_crc(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

inline void png_put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(static_cast<uint8_t>(v >> s));
}

inline void png_chunk(std::vector<uint8_t>* out, const char* type,
                      const std::vector<uint8_t>& data) {
  png_put32(out, static_cast<uint32_t>(data.size()));
  size_t at = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data.begin(), data.end());
  png_put32(out, png_crc(out->data() + at, out->size() - at));
}

// rows: `height` rows of `row_bytes` bytes each.
inline std::vector<uint8_t> png_file(uint32_t width, uint32_t height, uint8_t colour_type,
                                     size_t row_bytes, const std::vector<uint8_t>& pixels,
                                     const std::vector<uint8_t>& palette) {
  std::vector<uint8_t> raw;  // each row behind its filter byte (0: none)
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + static_cast<long>(y * row_bytes),
               pixels.begin() + static_cast<long>((y + 1) * row_bytes));
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  size_t at = 0;
  do {
    size_t n = std::min<size_t>(raw.size() - at, 65535);
    z.push_back(at + n == raw.size() ? 1 : 0);  // the last block
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < raw.size());
  png_put32(&z, (b << 16) | a);
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  png_put32(&header, width);
  png_put32(&header, height);
  header.insert(header.end(), {8, colour_type, 0, 0, 0});
  png_chunk(&out, "IHDR", header);
  if (!palette.empty()) png_chunk(&out, "PLTE", palette);
  png_chunk(&out, "IDAT", z);
  png_chunk(&out, "IEND", {});
  return out;
}

inline std::vector<uint8_t> png_indexed(uint32_t width, uint32_t height,
                                        const std::vector<uint8_t>& indices) {
  std::vector<uint8_t> grey;
  for (int i = 0; i < 256; ++i) grey.insert(grey.end(), 3, static_cast<uint8_t>(i));
  return png_file(width, height, 3, width, indices, grey);
}

inline std::vector<uint8_t> png_rgba(uint32_t width, uint32_t height,
                                     const std::vector<uint8_t>& rgba) {
  return png_file(width, height, 6, size_t{width} * 4, rgba, {});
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
