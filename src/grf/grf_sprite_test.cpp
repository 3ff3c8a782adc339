#include "grf/grf_sprite.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/coding.h"
#include "support/grf2_builder.h"

using namespace grdtest;

namespace {

// Pixel i's components: red 10+i, green 20+i, blue 30+i, alpha 100+i and
// palette index 1+i, each (modulo 256) where the colour bits have it.
Bytes pixel(uint8_t colour, size_t i) {
  Bytes p;
  if (colour & kColourRgb)
    for (size_t c = 0; c < 3; ++c) p.push_back(uint8_t(10 * (c + 1) + i));
  if (colour & kColourAlpha) p.push_back(uint8_t(100 + i));
  if (colour & kColourPalette) p.push_back(uint8_t(1 + i));
  return p;
}

// What pixel i decodes to, or a transparent one.
void expect_pixel(const DecodedSprite& s, size_t i, bool drawn, uint8_t colour) {
  if (colour & kColourPalette) {
    EXPECT_EQ(s.indices[i], drawn ? uint8_t(1 + i) : 0) << "pixel " << i;
  }
  if (colour & (kColourRgb | kColourAlpha)) {
    bool rgb = drawn && (colour & kColourRgb);
    uint8_t alpha = !drawn ? 0 : (colour & kColourAlpha) ? uint8_t(100 + i) : 255;
    Bytes want = {uint8_t(rgb ? 10 + i : 0), uint8_t(rgb ? 20 + i : 0), uint8_t(rgb ? 30 + i : 0),
                  alpha};
    EXPECT_EQ(Bytes(s.rgba.begin() + 4 * i, s.rgba.begin() + 4 * i + 4), want) << "pixel " << i;
  }
}

// Every depth the game knows, plain rows: the components in the order
// R, G, B, A, M with those absent skipped.
TEST(GrfSprite, PlainRowsOfEveryDepth) {
  for (uint8_t colour : {0x04, 0x03, 0x07, 0x05, 0x01, 0x02}) {
    SCOPED_TRACE("colour " + std::to_string(colour));
    Bytes expanded;
    for (size_t i = 0; i < 6; ++i) append(&expanded, pixel(colour, i));
    Bytes entry = picture2(colour | kTypeNoCrop, 2, 3, 2, -4, 5, expanded);
    DecodedSprite s;
    ASSERT_EQ(decode_sprite2(entry.data(), entry.size(), &s), ImageFault::kNone);
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, 2);
    EXPECT_EQ(s.x_offset, -4);
    EXPECT_EQ(s.y_offset, 5);
    EXPECT_EQ(s.zoom, 2);
    EXPECT_EQ(s.colour, colour);
    EXPECT_EQ(s.indices.size(), (colour & kColourPalette) ? 6u : 0u);
    EXPECT_EQ(s.rgba.size(), (colour & (kColourRgb | kColourAlpha)) ? 24u : 0u);
    for (size_t i = 0; i < 6; ++i) expect_pixel(s, i, true, colour);
  }
}

// A chunked picture's expanded bytes: the row offsets (32-bit once the
// bytes pass 64 KiB), then each row's spans of drawn pixels, with heads of
// 4 bytes in a picture wider than 256.
Bytes chunked(uint16_t width, uint16_t height, uint8_t colour,
              const std::function<bool(size_t, size_t)>& drawn) {
  const bool long_spans = width > 256;
  const size_t most = long_spans ? 0x7FFF : 0x7F;
  std::vector<Bytes> rows(height);
  for (size_t y = 0; y < height; ++y) {
    std::vector<std::pair<size_t, size_t>> spans;  // start, length
    for (size_t x = 0; x < width; ++x) {
      if (!drawn(x, y)) continue;
      if (spans.empty() || spans.back().first + spans.back().second != x ||
          spans.back().second == most)
        spans.push_back({x, 0});
      ++spans.back().second;
    }
    if (spans.empty()) spans.push_back({0, 0});
    for (size_t k = 0; k < spans.size(); ++k) {
      auto [start, length] = spans[k];
      uint32_t head = static_cast<uint32_t>(length | (k + 1 == spans.size() ? (most + 1) : 0));
      if (long_spans) {
        put16(&rows[y], head);
        put16(&rows[y], static_cast<uint32_t>(start));
      } else {
        rows[y].push_back(static_cast<uint8_t>(head));
        rows[y].push_back(static_cast<uint8_t>(start));
      }
      for (size_t x = start; x < start + length; ++x)
        append(&rows[y], pixel(colour, y * width + x));
    }
  }
  size_t body = 0;
  for (const Bytes& r : rows) body += r.size();
  const size_t offset_bytes = 2 * size_t{height} + body > 0xFFFF ? 4 : 2;
  Bytes out;
  size_t at = offset_bytes * height;
  for (const Bytes& r : rows) {
    if (offset_bytes == 4)
      put32(&out, static_cast<uint32_t>(at));
    else
      put16(&out, static_cast<uint32_t>(at));
    at += r.size();
  }
  for (const Bytes& r : rows) append(&out, r);
  return out;
}

// Chunked pictures: gaps stay transparent; spans and row offsets widen as
// the picture grows.
TEST(GrfSprite, ChunkedRowsShortAndLong) {
  struct Case {
    uint8_t colour;
    uint16_t width, height;
    const char* what;
  };
  const Case cases[] = {
      {0x04, 9, 3, "8 bpp"},
      {0x07, 9, 3, "32 bpp with a mask"},
      {0x04, 300, 3, "long span heads"},
      {0x03, 300, 60, "long span heads and 32-bit row offsets"},
  };
  // Short spans, a row left empty, and in the wide ones a span longer than
  // a short head holds.
  auto drawn = [](size_t x, size_t y) { return y != 1 && ((x + y) % 7 != 0 || x >= 150); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes expanded = chunked(c.width, c.height, c.colour, drawn);
    Bytes entry = picture2(c.colour | kTypeChunked, 0, c.width, c.height, 0, 0, expanded,
                           expanded.size() < 4096);
    DecodedSprite s;
    ASSERT_EQ(decode_sprite2(entry.data(), entry.size(), &s), ImageFault::kNone);
    for (size_t y = 0; y < c.height; ++y)
      for (size_t x = 0; x < c.width; ++x) expect_pixel(s, y * c.width + x, drawn(x, y), c.colour);
    if (testing::Test::HasFailure()) return;
  }
}

// Whatever the bytes, a fault and never a read past them.
TEST(GrfSprite, BrokenEntriesAreFaults) {
  Bytes good = picture2(0x04, 0, 2, 2, 0, 0, {1, 2, 3, 4});
  Bytes huge = picture2(0x04, 0, 65535, 65535, 0, 0, {});
  Bytes huge_chunk = picture2(0x0C, 0, 4, 4, 0, 0, {});
  encode_u32(&huge_chunk[10], 100u << 20);
  Bytes overlong = picture2(0x04, 0, 2, 2, 0, 0, {});
  append(&overlong, {0x01, 7, 0xE0, 0x01});  // 1 pixel, then 4 copied from 1 back
  Bytes past_width = picture2(0x0C, 0, 2, 1, 0, 0, {2, 0, 0x82, 1, 5, 6});
  Bytes offset_out = picture2(0x0C, 0, 2, 1, 0, 0, {9, 0, 0x81, 0, 5});
  struct Case {
    Bytes entry;
    ImageFault fault;
    const char* what;
  };
  const Case cases[] = {
      {{0xFF, 0xFF, 1}, ImageFault::kPseudoSprite, "a data entry"},
      {{}, ImageFault::kTooShort, "nothing"},
      {Bytes(good.begin(), good.begin() + 9), ImageFault::kTooShort, "a cut head"},
      {Bytes(huge_chunk.begin(), huge_chunk.begin() + 12), ImageFault::kTooShort,
       "a chunked head without its size"},
      {picture2(0x08, 0, 1, 1, 0, 0, {1}), ImageFault::kNoColours, "no colour bits"},
      {huge, ImageFault::kTooLarge, "65535 by 65535"},
      {huge_chunk, ImageFault::kTooLarge, "a chunked size of 100 MiB"},
      {Bytes(good.begin(), good.end() - 1), ImageFault::kStreamEndsEarly, "a cut stream"},
      {cat({good, {0}}), ImageFault::kLeftoverBytes, "a byte past the stream"},
      {{0x04, 0, 1, 0, 3, 0, 0, 0, 0, 0, 0x81, 0x05},
       ImageFault::kBadBackReference,
       "a copy before the first pixel"},
      {overlong, ImageFault::kTooManyBytes, "a copy past the picture"},
      {past_width, ImageFault::kBadRow, "a span past the width"},
      {offset_out, ImageFault::kBadRow, "a row offset past the bytes"},
  };
  for (const Case& c : cases) {
    DecodedSprite s;
    EXPECT_EQ(decode_sprite2(c.entry.data(), c.entry.size(), &s), c.fault) << c.what;
  }
  // Every cut of a chunked 32 bpp entry.
  Bytes entry = picture2(0x0F, 0, 9, 3, 0, 0,
                         chunked(9, 3, 0x07, [](size_t x, size_t) { return x % 3 != 0; }));
  for (size_t n = 0; n < entry.size(); ++n) {
    Bytes cut(entry.begin(), entry.begin() + static_cast<ptrdiff_t>(n));
    DecodedSprite s;
    EXPECT_NE(decode_sprite2(cut.data(), cut.size(), &s), ImageFault::kNone) << n << " bytes";
  }
}

}  // namespace
