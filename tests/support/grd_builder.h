// A small writer of GRD data and GRF sprite records for tests and sample
// generators: every fixture is made here, byte by byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace grdtest {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes* out, const Bytes& more) {
  out->insert(out->end(), more.begin(), more.end());
}

inline void put16(Bytes* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// A pseudo-sprite: size counts the payload after the info byte 0xFF.
inline Bytes pseudo_record(const Bytes& payload) {
  Bytes r;
  put16(&r, static_cast<uint32_t>(payload.size()));
  r.push_back(0xFF);
  append(&r, payload);
  return r;
}

// A sprite stored with its size counting info, header and pixel data
// (info bit 1 set): `data` is what follows the info byte.
inline Bytes sized_record(uint8_t info, const Bytes& data) {
  Bytes r;
  put16(&r, static_cast<uint32_t>(data.size() + 1));
  r.push_back(info);
  append(&r, data);
  return r;
}

// A compressed sprite: info byte 0x04 (bit 1 clear), a seven-byte header
// (height 1, width and offsets), and the token stream that expands to `pixels`.
inline Bytes compressed_record(uint16_t pixels, const Bytes& stream, uint8_t info = 0x04) {
  Bytes r;
  put16(&r, pixels + 8u);
  r.push_back(info);
  Bytes header = {1, static_cast<uint8_t>(pixels), static_cast<uint8_t>(pixels >> 8), 0, 0, 0, 0};
  append(&r, header);
  append(&r, stream);
  return r;
}

// A literal run of n pixels (1..128) with pixel values starting at seed.
inline Bytes literal(int n, uint8_t seed = 1) {
  Bytes r = {static_cast<uint8_t>(n == 128 ? 0 : n)};
  for (int i = 0; i < n; ++i) r.push_back(static_cast<uint8_t>(seed + i));
  return r;
}

// A back-reference yielding n pixels (1..16) from `distance` bytes back.
inline Bytes backref(int n, uint8_t distance = 1) {
  return {static_cast<uint8_t>(0x80 | ((16 - n) << 3)), distance};
}

// The token stream of `pixels`: a repeat of the pixel before is a
// back-reference of distance 1 (up to 16 pixels at a time), anything else a
// literal run, so a plain colour costs two bytes per 16 pixels.
inline Bytes pixel_stream(const Bytes& pixels) {
  Bytes r;
  size_t i = 0;
  while (i < pixels.size()) {
    size_t same = 0;
    while (i > 0 && i + same < pixels.size() && same < 16 && pixels[i + same] == pixels[i - 1]) ++same;
    if (same >= 2) {
      append(&r, backref(static_cast<int>(same), 1));
      i += same;
      continue;
    }
    size_t start = i++;
    while (i < pixels.size() && i - start < 128 && pixels[i] != pixels[i - 1]) ++i;
    r.push_back(static_cast<uint8_t>(i - start == 128 ? 0 : i - start));
    r.insert(r.end(), pixels.begin() + static_cast<std::ptrdiff_t>(start),
             pixels.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return r;
}

// A picture of width by height `pixels` (row by row, 0 transparent) placed
// at the offsets, with info 0x01 as the original files have it: the size
// field counts the expanded pixels, so the stream is not stored raw but is
// still a token stream.
inline Bytes picture_record(uint16_t width, uint8_t height, int16_t x_offset, int16_t y_offset,
                            const Bytes& pixels) {
  Bytes r;
  put16(&r, static_cast<uint32_t>(pixels.size() + 8));
  r.push_back(0x01);
  r.push_back(height);
  put16(&r, width);
  put16(&r, static_cast<uint16_t>(x_offset));
  put16(&r, static_cast<uint16_t>(y_offset));
  append(&r, pixel_stream(pixels));
  return r;
}

// A flat ground tile (64 by 31 at -31, 0, as sprite 3981, the grass, and
// 4061, the water, are in the base files) filled with one colour: rows
// widen by four pixels to the middle and narrow again.
inline Bytes flat_tile_record(uint8_t colour) {
  Bytes pixels(64 * 31, 0);
  for (int y = 0; y < 31; ++y) {
    int half = 2 * std::min(y, 30 - y) + 2;
    for (int x = 32 - half; x < 32 + half; ++x) pixels[static_cast<size_t>(y * 64 + x)] = colour;
  }
  return picture_record(64, 31, -31, 0, pixels);
}

struct Sprite {
  uint16_t number;
  Bytes record;
};

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (const Bytes& p : parts) append(&r, p);
  return r;
}

// One block: magic, version, sprite count (the number of sprites given unless
// overridden), base name with its terminating zero, then the sprites.
inline Bytes grd_block(const std::string& base_name, const std::vector<Sprite>& sprites,
                       uint16_t version = 1, std::optional<uint16_t> count = std::nullopt) {
  Bytes r = {0xAD, 0x49, 0xFB, 0x67};
  put16(&r, version);
  put16(&r, count ? *count : static_cast<uint16_t>(sprites.size()));
  r.push_back(static_cast<uint8_t>(base_name.size() + 1));
  r.insert(r.end(), base_name.begin(), base_name.end());
  r.push_back(0);
  for (const Sprite& s : sprites) {
    put16(&r, s.number);
    append(&r, s.record);
  }
  return r;
}

// A self-extracting executable's head that places GRD data at v << s, padded
// with filler up to `size` bytes.
inline Bytes exe_stub(uint8_t v, uint8_t s, size_t size) {
  Bytes r(size, 0x90);
  r[0] = 'M';
  r[1] = 'Z';
  r[28] = 'J';
  r[29] = 'D';
  r[30] = v;
  r[31] = s;
  return r;
}

// The two blocks of the sample the repository ships (samples/sample.grd):
// a sub-arctic (trgcr) and a sub-tropical (trghr) block with compressed, stored and
// pseudo sprites.
inline Bytes sample_trgcr_block() {
  return grd_block("trgcr", {
                                {100, compressed_record(20, cat({literal(4), backref(16, 4)}))},
                                {101, compressed_record(132, cat({literal(128), backref(4, 2)}))},
                                {200, sized_record(0x02, {1, 2, 0, 0, 0, 0, 0, 7, 8})},
                            });
}

inline Bytes sample_trghr_block() {
  return grd_block("TRGHR", {
                                {310, pseudo_record({0x00, 0x01, 0x02})},
                                {311, compressed_record(3, literal(3, 40))},
                                {556, compressed_record(16, backref(16, 1))},
                            });
}

inline Bytes sample_grd() {
  return cat({sample_trgcr_block(), sample_trghr_block()});
}

inline bool write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace grdtest
