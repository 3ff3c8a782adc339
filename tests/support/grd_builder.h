// A small writer of GRD data and GRF sprite records for tests and sample
// generators: every fixture is made here, byte by byte.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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

// A sprite whose size field counts the bytes stored (info bit 1 set): the
// info byte and `data`, which for a picture is the seven header bytes and
// the compressed stream, compressed as in every other picture. Only the
// stream's length is told by the size instead of by its tokens.
inline Bytes sized_record(uint8_t info, const Bytes& data) {
  Bytes r;
  put16(&r, static_cast<uint32_t>(data.size() + 1));
  r.push_back(info);
  append(&r, data);
  return r;
}

// The seven header bytes of a picture: its height, its width and the
// offsets at which the game places its top-left pixel.
inline Bytes picture_header(uint8_t height, uint16_t width, int16_t x_offset = 0,
                            int16_t y_offset = 0) {
  Bytes r = {height};
  put16(&r, width);
  put16(&r, static_cast<uint16_t>(x_offset));
  put16(&r, static_cast<uint16_t>(y_offset));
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

// Pixels as a compressed stream: literal runs, and a back-reference wherever
// at least three pixels repeat within the 2047 before them (the longest
// run, the nearest first). No reference reaches into the pixels it makes,
// so that a decoder that copies each reference in one go reads the same.
inline Bytes compress_pixels(const Bytes& pixels) {
  Bytes out, pending;
  auto flush = [&] {
    for (size_t at = 0; at < pending.size(); at += 128) {
      size_t n = std::min<size_t>(128, pending.size() - at);
      out.push_back(static_cast<uint8_t>(n == 128 ? 0 : n));
      out.insert(out.end(), pending.begin() + static_cast<ptrdiff_t>(at),
                 pending.begin() + static_cast<ptrdiff_t>(at + n));
    }
    pending.clear();
  };
  for (size_t i = 0; i < pixels.size();) {
    size_t best = 0, best_distance = 0;
    for (size_t d = 1; d <= std::min<size_t>(i, 2047) && best < 16; ++d) {
      size_t most = std::min({d, size_t{16}, pixels.size() - i}), n = 0;
      while (n < most && pixels[i + n] == pixels[i - d + n]) ++n;
      if (n > best) {
        best = n;
        best_distance = d;
      }
    }
    if (best < 3) {
      pending.push_back(pixels[i++]);
      continue;
    }
    flush();
    out.push_back(static_cast<uint8_t>(0x80 | ((16 - best) << 3) | (best_distance >> 8)));
    out.push_back(static_cast<uint8_t>(best_distance));
    i += best;
  }
  flush();
  return out;
}

// A picture: width by height palette indices, row by row, 0 (transparent)
// where nothing is painted, and the offsets at which the game places it.
struct Picture {
  uint16_t width;
  uint8_t height;
  int16_t x_offset, y_offset;
  Bytes pixels;
};

// A picture's record, its pixels compressed. With info bit 1 the size field
// counts the bytes stored, otherwise info, header and the pixels.
inline Bytes picture_record(uint8_t info, const Picture& p) {
  Bytes stream = compress_pixels(p.pixels);
  Bytes r;
  put16(&r, static_cast<uint32_t>(8 + (info & 0x02 ? stream.size() : p.pixels.size())));
  r.push_back(info);
  append(&r, picture_header(p.height, p.width, p.x_offset, p.y_offset));
  append(&r, stream);
  return r;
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

// Two blocks whose sprites the climate maps renumber: a sub-arctic one
// (trgcr), whose 100, 101 and 200 become 4027, 4028 and 1306 in sub-arctic
// games, and a sub-tropical one (TRGHR) whose 310, 311 and 556 become 1454,
// 1455 and 4088 in sub-tropical games; compressed, stored-size and pseudo
// sprites, every picture one that decodes.
inline Bytes climate_pair_trgcr_block() {
  return grd_block("trgcr",
                   {
                       {100, compressed_record(20, cat({literal(4), backref(16, 4)}))},
                       {101, compressed_record(132, cat({literal(128), backref(4, 2)}))},
                       {200, sized_record(0x02, cat({picture_header(1, 2), literal(2, 7)}))},
                   });
}

inline Bytes climate_pair_trghr_block() {
  return grd_block("TRGHR", {
                                {310, pseudo_record({0x00, 0x01, 0x02})},
                                {311, compressed_record(3, literal(3, 40))},
                                {556, compressed_record(16, cat({literal(8, 40), backref(8, 8)}))},
                            });
}

inline Bytes climate_pair_grd() {
  return cat({climate_pair_trgcr_block(), climate_pair_trghr_block()});
}

// The colours of the shipped sample: indices of the Windows palette that
// the DOS palette shares, outside the ranges the game animates (227 to 254)
// and recolours for companies (198 to 205), so that every screen shows them
// as they are and a screenshot can be searched for them.
inline constexpr uint8_t kSampleGrass = 208;      // 124, 200, 76
inline constexpr uint8_t kSampleGrassEdge = 206;  // 92, 156, 52
inline constexpr uint8_t kSampleWater = 150;      // 56, 144, 232
inline constexpr uint8_t kSampleWaterEdge = 147;  // 0, 72, 184
inline constexpr uint8_t kSampleWallLeft = 164;   // 252, 52, 52
inline constexpr uint8_t kSampleWallRight = 162;  // 172, 52, 52
inline constexpr uint8_t kSampleRoof = 191;       // 252, 252, 0

// A flat tile of ground as the base set has it: a diamond 64 by 31 placed at
// (-31, 0), 0 outside it. Its two upper edges are drawn in `edge`, so that
// neighbouring tiles show a grid, each line drawn by one tile.
inline Picture flat_tile(uint8_t fill, uint8_t edge) {
  Picture p{64, 31, -31, 0, Bytes(64 * 31, 0)};
  for (int y = 0; y < 31; ++y) {
    int d = std::abs(15 - y);
    for (int x = 2 * d; x <= 63 - 2 * d; ++x) {
      bool upper_edge = y == 0 || (y <= 15 && (x < 2 * d + 2 || x > 61 - 2 * d));
      p.pixels[static_cast<size_t>(y * 64 + x)] = upper_edge ? edge : fill;
    }
  }
  return p;
}

// The town houses of the temperate set as a box in the room the base set
// gives them (26 by 29 at (-14, -5)): its ground 15 pixels wide on the left
// and 11 on the right, walls 16 high, a flat roof; three colours.
inline Picture town_house(uint8_t left_wall, uint8_t right_wall, uint8_t roof) {
  constexpr int kWidth = 26, kHeight = 29, kLeft = 15, kRight = 11, kWall = 16;
  Picture p{kWidth, kHeight, -14, -5, Bytes(kWidth * kHeight, 0)};
  // The rows of the ground's front edges and back edges in each column.
  auto front = [&](int x) { return kHeight - 1 - (x < kLeft ? kLeft - 1 - x : x - kLeft) / 2; };
  auto back = [&](int x) {
    return x < kRight ? front(0) - (x + 1) / 2 : front(0) - kRight / 2 + (x - kRight + 1) / 2;
  };
  for (int x = 0; x < kWidth; ++x)
    for (int y = back(x) - kWall; y <= front(x); ++y)
      p.pixels[static_cast<size_t>(y * kWidth + x)] = y <= front(x) - kWall ? roof
                                                      : x < kLeft           ? left_wall
                                                                            : right_wall;
  return p;
}

// A sprite of the shipped sample: its number, its record's info byte and
// what it shows.
struct SamplePicture {
  uint16_t number;
  uint8_t info;
  Picture picture;
};

// The sample the repository ships (samples/sample.grd): a block of the
// temperate base file of the Windows edition (trg1r), whose numbers the
// game uses as they stand in every climate, in the palette the game
// assumes. It redraws in plain colours three sprites that any new
// temperate map shows at once: finished town houses (1446, one of their two
// looks), flat grass (3981) and flat water (4061). The grass's size field
// counts the bytes it expands to, the others' the bytes stored.
inline std::vector<SamplePicture> sample_pictures() {
  return {
      {1446, 0x02, town_house(kSampleWallLeft, kSampleWallRight, kSampleRoof)},
      {3981, 0x00, flat_tile(kSampleGrass, kSampleGrassEdge)},
      {4061, 0x02, flat_tile(kSampleWater, kSampleWaterEdge)},
  };
}

inline Bytes sample_grd() {
  std::vector<Sprite> sprites;
  for (const SamplePicture& s : sample_pictures())
    sprites.push_back({s.number, picture_record(s.info, s.picture)});
  return grd_block("trg1r", sprites);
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
