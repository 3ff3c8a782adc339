// How a GRF sprite record is laid out and how its compressed pixel stream
// reads, in one place: the reader measures records by it to copy them whole
// (grd/record_length.h), and the page's preview decodes their pictures by it
// (grf/sprite_image.h). Were the two written apart, a record could be copied
// at one length and drawn from another.
//
// A record: a 16-bit size, an info byte, and then either data for the game
// (info 0xFF, a pseudo-sprite) or a seven-byte header (height, width and
// the offsets at which the game places the picture) and the pixel stream.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/coding.h"

// Where each field lies, from the record's first byte.
inline constexpr size_t kRecordSizeBytes = 2;  // the size field, 16 bits
inline constexpr size_t kRecordInfoAt = kRecordSizeBytes;
inline constexpr size_t kRecordHeightAt = 3;   // 8 bits
inline constexpr size_t kRecordWidthAt = 4;    // 16 bits
inline constexpr size_t kRecordXOffsetAt = 6;  // 16 bits, signed
inline constexpr size_t kRecordYOffsetAt = 8;  // 16 bits, signed
inline constexpr size_t kRecordStreamAt = 10;  // the compressed pixel stream
// What a picture's size field counts before its pixels: the info byte and
// the seven header bytes.
inline constexpr uint32_t kInfoAndHeader = 8;

// The info byte.
inline constexpr uint8_t kInfoPseudo = 0xFF;  // data for the game, no picture
// Bit 1: the size field counts the bytes stored (info, header and stream),
// and the stream expands to width by height bytes. Without it the size
// counts info, header and the bytes the stream expands to, so the stream's
// own length is found only by reading it.
inline constexpr uint8_t kInfoSizeCountsStored = 0x02;
// Bit 3: the bytes the stream expands to are rows of spans between
// transparent gaps, not width by height pixels.
inline constexpr uint8_t kInfoTransparentRows = 0x08;

inline uint32_t record_size_field(const uint8_t* record) {
  return decode_u16(record);
}

inline uint8_t record_info(const uint8_t* record) {
  return record[kRecordInfoAt];
}

constexpr bool is_pseudo_sprite(uint8_t info) {
  return info == kInfoPseudo;
}

constexpr bool size_counts_stored(uint8_t info) {
  return (info & kInfoSizeCountsStored) != 0;
}

constexpr bool has_transparent_rows(uint8_t info) {
  return (info & kInfoTransparentRows) != 0;
}

// The whole length, size field included, of a record whose size field tells
// it: a pseudo-sprite's counts only what follows the info byte.
constexpr uint32_t pseudo_record_length(uint32_t size_field) {
  return size_field + kRecordSizeBytes + 1;
}
constexpr uint32_t stored_record_length(uint32_t size_field) {
  return size_field + kRecordSizeBytes;
}

// The bytes a stream expands to when the size field counts them (see
// kInfoSizeCountsStored); the field must be at least kInfoAndHeader.
constexpr uint32_t expanded_bytes(uint32_t size_field) {
  return size_field - kInfoAndHeader;
}

// A picture's header fields.
struct RecordHeader {
  uint8_t height;
  uint16_t width;
  int16_t x_offset;  // where the game places the top-left pixel, from the sprite's origin
  int16_t y_offset;
};

// The record must hold at least kRecordStreamAt bytes.
inline RecordHeader record_header(const uint8_t* record) {
  return {record[kRecordHeightAt], decode_u16(record + kRecordWidthAt),
          static_cast<int16_t>(decode_u16(record + kRecordXOffsetAt)),
          static_cast<int16_t>(decode_u16(record + kRecordYOffsetAt))};
}

// The stream's tokens. Each is told by its first byte alone, how long it is
// and how many pixels it yields, which is what lets the length scan's vector
// kernels take every byte of a window as a possible token start:
//  - a literal run (bit 7 clear): the byte counts the pixels that follow it
//    as they are, 1 to 127, and 0 stands for 128;
//  - a back-reference (bit 7 set): two bytes, copying 16 less bits 3 to 6 of
//    the first byte's pixels from what came out before, from a distance of
//    bits 0 to 2 of the first byte (high) and the second byte (low).
inline constexpr uint8_t kBackReferenceBit = 0x80;
inline constexpr uint32_t kLongestLiteral = 128;
inline constexpr size_t kLongestToken = 1 + kLongestLiteral;
inline constexpr uint32_t kBackReferenceBytes = 2;
inline constexpr uint32_t kMostBackReferencePixels = 16;
inline constexpr int kBackReferenceFieldShift = 3;  // the field of 16 less the pixels
inline constexpr uint8_t kBackReferenceFieldMask = 0x0F;

// Both kinds' pixels are given for any first byte, so that a scan can work
// out both and choose without a branch; each is only meaningful for its kind.
constexpr bool is_back_reference(uint32_t first) {
  return (first & kBackReferenceBit) != 0;
}

constexpr uint32_t literal_pixels(uint32_t first) {
  return ((first - 1) & (kLongestLiteral - 1)) + 1;  // 0 turns into 128
}

constexpr uint32_t back_reference_pixels(uint32_t first) {
  return kMostBackReferencePixels - ((first >> kBackReferenceFieldShift) & kBackReferenceFieldMask);
}

constexpr uint32_t back_reference_distance(uint32_t first, uint32_t second) {
  return ((first & 7) << 8) | second;
}
