// One picture of a GRF file as the game would draw it, decoded from just its
// own bytes: a container-1 record, or a container-2 sprite-section entry of
// any depth and zoom level. The viewer indexes a file once (grf/grf_file.h)
// and decodes a sprite only when it is shown, so that no more than one
// sprite's pixels are ever held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "grf/sprite_image.h"

// A container-2 sprite's type byte: its colour channels in bits 0 to 2, and
// how its stream is laid out above them.
inline constexpr uint8_t kColourRgb = 0x01;
inline constexpr uint8_t kColourAlpha = 0x02;
inline constexpr uint8_t kColourPalette = 0x04;  // 8 bpp alone; a remap mask beside RGB
inline constexpr uint8_t kColourBits = 0x07;
// The stream expands to rows of spans between transparent gaps (as info
// bit 3 of a container-1 record), and the entry says to how many bytes.
inline constexpr uint8_t kTypeChunked = 0x08;
// grfcodec's "nocrop": the picture keeps its transparent border.
inline constexpr uint8_t kTypeNoCrop = 0x40;
// A sprite-section entry of this type holds data (a sound), not a picture.
inline constexpr uint8_t kTypeData = 0xFF;

// Zoom levels as a container-2 file numbers them; grfcodec names them
// normal, zi4, zi2, zo2, zo4 and zo8. A container-1 picture is always kNormal.
enum class SpriteZoom : uint8_t {
  kNormal = 0,
  kIn4x = 1,
  kIn2x = 2,
  kOut2x = 3,
  kOut4x = 4,
  kOut8x = 5,
};
// Values above this the game skips as a zoom level it does not know.
inline constexpr uint8_t kMostZoom = 5;

// Bytes each pixel takes in the expanded stream: 3 for RGB, 1 for alpha, 1
// for the palette index.
constexpr unsigned bytes_per_pixel(uint8_t colour) {
  return ((colour & kColourRgb) ? 3u : 0u) + ((colour & kColourAlpha) ? 1u : 0u) +
         ((colour & kColourPalette) ? 1u : 0u);
}

// The head of a container-2 sprite-section entry, from its type byte on.
struct SpriteHead2 {
  uint8_t type = 0;  // colour bits, kTypeChunked, kTypeNoCrop
  uint8_t zoom = 0;  // a SpriteZoom value, or one the game does not know
  uint16_t height = 0;
  uint16_t width = 0;
  int16_t x_offset = 0;
  int16_t y_offset = 0;
  uint32_t expanded = 0;  // the bytes the stream expands to
  size_t stream_at = 0;   // where the compressed stream starts
};

// Bytes of the head before the stream: type, zoom, height, width and the
// offsets, and the expanded size when chunked.
inline constexpr size_t kHead2Bytes = 10;
inline constexpr size_t kChunkedHead2Bytes = 14;

// The most bytes a sprite may expand to, and the most its picture may take
// (4 bytes a pixel for RGBA): the game refuses a stream of more than 64 MiB,
// and a page holding one sprite at a time should not take more either.
inline constexpr size_t kMostSpriteBytes = size_t{64} << 20;

// Reads the head of an entry's `size` bytes (its type byte first): kTooShort
// when they end first, kPseudoSprite for a data entry (kTypeData),
// kNoColours when the type names none, kTooLarge beyond kMostSpriteBytes.
ImageFault read_sprite_head2(const uint8_t* entry, size_t size, SpriteHead2* head);

// A decoded picture. A palette picture has `indices` (0 transparent); one
// with RGB (or alpha) has `rgba` (alpha 255 where the file has none, 0 in a
// chunked picture's gaps) and, with a palette mask, `indices` too (0 where
// the colour is drawn as it is).
struct DecodedSprite {
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t x_offset = 0;
  int16_t y_offset = 0;
  uint8_t zoom = 0;
  uint8_t colour = kColourPalette;
  std::vector<uint8_t> indices;  // width * height, row by row, or empty
  std::vector<uint8_t> rgba;     // width * height * 4, row by row, or empty
};

// Decodes a container-2 sprite-section entry: its `size` bytes from the
// type byte on (the length its entry gives). Rejects what the game does,
// including bytes left over past the stream.
ImageFault decode_sprite2(const uint8_t* entry, size_t size, DecodedSprite* sprite);

// Decodes a container-1 record (size field included) through decode_sprite.
ImageFault decode_sprite1(const uint8_t* record, size_t size, DecodedSprite* sprite);
