#include "grf/grf_sprite.h"

#include "common/coding.h"
#include "common/sprite_record.h"

namespace {

// Sets one pixel from its `bpp` bytes at p, in the file's order: red,
// green, blue, alpha, palette index, each where the colour bits have it.
void put_pixel(const uint8_t* p, uint8_t colour, size_t at, DecodedSprite* s) {
  if (colour & (kColourRgb | kColourAlpha)) {
    uint8_t* o = &s->rgba[at * 4];
    if (colour & kColourRgb) {
      o[0] = *p++;
      o[1] = *p++;
      o[2] = *p++;
    }
    o[3] = (colour & kColourAlpha) ? *p++ : 0xFF;
  }
  if (colour & kColourPalette) s->indices[at] = *p;
}

// Rows of spans, as in a container-1 record, widened where the picture
// needs it: row offsets of 32 bits once the expanded bytes pass 64 KiB, and
// span heads of 4 bytes (15-bit length, last-span bit, 16-bit start) in a
// picture wider than 256 pixels.
ImageFault unchunk(const std::vector<uint8_t>& data, DecodedSprite* s) {
  const size_t w = s->width, bpp = bytes_per_pixel(s->colour);
  const bool long_offsets = data.size() > 0xFFFF;
  const bool long_spans = w > 256;
  const size_t offset_bytes = long_offsets ? 4 : 2, span_head = long_spans ? 4 : 2;
  for (size_t y = 0; y < s->height; ++y) {
    if (offset_bytes * (y + 1) > data.size()) return ImageFault::kBadRow;
    const uint8_t* row = &data[offset_bytes * y];
    size_t at = long_offsets ? decode_u32(row) : decode_u16(row);
    for (bool last = false; !last;) {
      if (at > data.size() || span_head > data.size() - at) return ImageFault::kBadRow;
      const uint8_t* h = &data[at];
      size_t length, skip;
      if (long_spans) {
        last = (h[1] & 0x80) != 0;
        length = decode_u16(h) & 0x7FFF;
        skip = decode_u16(h + 2);
      } else {
        last = (h[0] & 0x80) != 0;
        length = h[0] & 0x7F;
        skip = h[1];
      }
      at += span_head;
      if (skip + length > w || length * bpp > data.size() - at) return ImageFault::kBadRow;
      for (size_t x = 0; x < length; ++x, at += bpp)
        put_pixel(&data[at], s->colour, y * w + skip + x, s);
    }
  }
  return ImageFault::kNone;
}

}  // namespace

ImageFault read_sprite_head2(const uint8_t* entry, size_t size, SpriteHead2* head) {
  *head = SpriteHead2();
  if (size < 1) return ImageFault::kTooShort;
  if (entry[0] == kTypeData) return ImageFault::kPseudoSprite;
  if (size < kHead2Bytes) return ImageFault::kTooShort;
  head->type = entry[0];
  head->zoom = entry[1];
  head->height = decode_u16(entry + 2);
  head->width = decode_u16(entry + 4);
  head->x_offset = static_cast<int16_t>(decode_u16(entry + 6));
  head->y_offset = static_cast<int16_t>(decode_u16(entry + 8));
  head->stream_at = kHead2Bytes;
  uint8_t colour = head->type & kColourBits;
  if (colour == 0) return ImageFault::kNoColours;
  uint64_t area = uint64_t{head->width} * head->height;
  if (head->type & kTypeChunked) {
    if (size < kChunkedHead2Bytes) return ImageFault::kTooShort;
    head->expanded = decode_u32(entry + kHead2Bytes);
    head->stream_at = kChunkedHead2Bytes;
  } else {
    uint64_t expanded = area * bytes_per_pixel(colour);
    head->expanded = expanded > kMostSpriteBytes ? UINT32_MAX : static_cast<uint32_t>(expanded);
  }
  if (head->expanded > kMostSpriteBytes || area * 4 > kMostSpriteBytes)
    return ImageFault::kTooLarge;
  return ImageFault::kNone;
}

ImageFault decode_sprite2(const uint8_t* entry, size_t size, DecodedSprite* sprite) {
  *sprite = DecodedSprite();
  SpriteHead2 head;
  ImageFault fault = read_sprite_head2(entry, size, &head);
  if (fault != ImageFault::kNone) return fault;
  sprite->width = head.width;
  sprite->height = head.height;
  sprite->x_offset = head.x_offset;
  sprite->y_offset = head.y_offset;
  sprite->zoom = head.zoom;
  sprite->colour = head.type & kColourBits;
  // No token yields more than 8 bytes for each of its own (16 from a
  // back-reference of 2): a stream too short for its size is refused before
  // room is made for what it claims.
  if (head.expanded / kMostBackReferencePixels > (size - head.stream_at) / kBackReferenceBytes)
    return ImageFault::kStreamEndsEarly;
  std::vector<uint8_t> data;
  const uint8_t* stop = nullptr;
  fault = expand_stream(entry + head.stream_at, entry + size, head.expanded, &data, &stop);
  if (fault != ImageFault::kNone) return fault;
  if (stop != entry + size) return ImageFault::kLeftoverBytes;
  const size_t area = size_t{head.width} * head.height;
  if (sprite->colour & (kColourRgb | kColourAlpha)) sprite->rgba.assign(area * 4, 0);
  if (sprite->colour & kColourPalette) sprite->indices.assign(area, 0);
  if (head.type & kTypeChunked) return unchunk(data, sprite);
  const size_t bpp = bytes_per_pixel(sprite->colour);
  for (size_t i = 0; i < area; ++i) put_pixel(&data[i * bpp], sprite->colour, i, sprite);
  return ImageFault::kNone;
}

ImageFault decode_sprite1(const uint8_t* record, size_t size, DecodedSprite* sprite) {
  *sprite = DecodedSprite();
  SpriteImage image;
  ImageFault fault = decode_sprite(record, size, &image);
  sprite->width = image.width;
  sprite->height = image.height;
  sprite->x_offset = image.x_offset;
  sprite->y_offset = image.y_offset;
  if (fault == ImageFault::kNone) sprite->indices = std::move(image.pixels);
  return fault;
}
