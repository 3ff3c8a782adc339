/*
 * Builds a PNG in memory from 8-bit samples, with no compressor. indexed_png and rgba_png have
 * image_data turn the pixels into a zlib stream, then png puts that stream between the header and
 * end chunks. The pixel pointer is read for the full width times height, times 4 for RGBA, so the
 * caller must supply that many bytes. An image with a zero side gives an empty vector.
 */
#include "grf/png_image.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The reflected CRC-32 table, a remainder for each byte value, built at the first call and kept.
const std::array<uint32_t, 256>& crc_table() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

void put_be32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts `data` alone, but the CRC also covers the type letters, so `start` is taken
// after the length is written.
void chunk(std::vector<uint8_t>* out, std::string_view type, const std::vector<uint8_t>& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  size_t start = out->size();
  out->insert(out->end(), type.begin(), type.end());
  out->insert(out->end(), data.begin(), data.end());
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = start; i < out->size(); ++i)
    crc = crc_table()[(crc ^ (*out)[i]) & 0xFF] ^ (crc >> 8);
  put_be32(out, crc ^ 0xFFFFFFFFu);
}

// The rows, each after its filter byte (none), as a zlib stream of stored
// blocks: sprites are small and the page zips them stored, so a compressor
// would buy little here.
std::vector<uint8_t> image_data(const uint8_t* pixels, uint32_t row_bytes, uint16_t height) {
  std::vector<uint8_t> raw;
  raw.reserve((row_bytes + 1) * size_t{height});
  for (uint16_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels + size_t{y} * row_bytes, pixels + size_t{y + 1u} * row_bytes);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t at = 0;
  // A stored block's length has 16 bits: 70000 raw bytes become blocks of 65535 and 4465, the
  // second marked last. The length's complement follows it, both low byte first.
  do {
    size_t n = std::min<size_t>(raw.size() - at, 65535);
    bool last = at + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 of the unpacked bytes, filter bytes included. Reducing at each step keeps `b` within
  // the upper 16 bits.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put_be32(&z, (b << 16) | a);
  return z;
}

std::vector<uint8_t> png(uint16_t width, uint16_t height, int16_t x_offset, int16_t y_offset,
                         uint8_t colour_type, const std::vector<uint8_t>& palette_chunks_before,
                         const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put_be32(&header, width);
  put_be32(&header, height);
  header.insert(header.end(), {8, colour_type, 0, 0, 0});
  chunk(&out, "IHDR", header);
  std::vector<uint8_t> offsets;
  // Widened with its sign, so -3 is written as FFFFFFFD.
  put_be32(&offsets, static_cast<uint32_t>(int32_t{x_offset}));
  put_be32(&offsets, static_cast<uint32_t>(int32_t{y_offset}));
  offsets.push_back(0);  // in pixels
  chunk(&out, "oFFs", offsets);
  // A palette and its transparency must precede the image data that uses them.
  out.insert(out.end(), palette_chunks_before.begin(), palette_chunks_before.end());
  chunk(&out, "IDAT", data);
  chunk(&out, "IEND", {});
  return out;
}

}  // namespace

std::vector<uint8_t> indexed_png(const SpriteImage& image, const uint8_t* palette) {
  if (image.width == 0 || image.height == 0) return {};
  std::vector<uint8_t> chunks;
  chunk(&chunks, "PLTE", std::vector<uint8_t>(palette, palette + 768));
  // The single alpha value makes index 0 transparent; indices past the list stay opaque.
  chunk(&chunks, "tRNS", {0});
  return png(image.width, image.height, image.x_offset, image.y_offset, 3, chunks,
             image_data(image.pixels.data(), image.width, image.height));
}

std::vector<uint8_t> rgba_png(uint16_t width, uint16_t height, int16_t x_offset, int16_t y_offset,
                              const uint8_t* rgba) {
  if (width == 0 || height == 0) return {};
  return png(width, height, x_offset, y_offset, 6, {},
             image_data(rgba, uint32_t{width} * 4, height));
}
