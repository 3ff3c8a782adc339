// A GRF file's index, for the viewer: every sprite as grfcodec numbers it,
// what kind it is, and for each picture where its bytes lie, so that one
// sprite can be decoded later from those bytes alone (grf/grf_sprite.h).
// The file is read in order, a window at a time, through a source that the
// page backs with slices of the file: the index holds a few fields a
// sprite and never a pixel, whatever the file's size.
//
// Container 1 (what the tool writes, and the original base sets) is a list
// of records, each a 16-bit size, an info byte and its data, ended by a
// size of 0. Container 2 (OpenGFX and every current set) starts with a
// signature, the offset of its sprite section and a compression byte; its
// data section lists pseudo-sprites and references to the sprite section
// (32-bit sizes), and the sprite section holds, under each referenced ID,
// one entry per zoom level and depth of that sprite.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "grf/grf_info.h"
#include "grf/grf_sprite.h"

// Where a file's bytes come from: its size, and a read of `n` bytes at
// `offset` (never past `size`) into dst that returns false when it fails.
struct GrfSource {
  uint64_t size = 0;
  std::function<bool(uint64_t offset, uint8_t* dst, size_t n)> read;
};

// A source over bytes in memory, which must outlive it.
GrfSource memory_source(const uint8_t* bytes, size_t size);

// Why a file was not indexed to its end. The entries read before the fault
// stay in the index.
enum class GrfFault {
  kNone,
  kNotGrf,              // the file starts as neither container does
  kUnknownContainer,    // a container signature of a version this reader does not know
  kUnknownCompression,  // a container-2 header names a compression the game does not know
  kCutShort,            // the file ends inside a sprite, or before its end marker
  kBadSpriteSize,     // a size too small for the sprite's own header, or a reference not of 4 bytes
  kBadPixelStream,    // a container-1 stream yields more pixels than its record holds
  kBadSectionOffset,  // the sprite section would start past the end of the file
  kReadFailed,        // the source could not read the file
};

enum class EntryKind : uint8_t {
  kPseudo,   // data for the game; `action` is its first byte
  kCount,    // sprite 0 of four bytes: how many sprites follow it
  kSprite,   // a picture: its variants
  kSound,    // a binary include (a sound file), its data starting 0xFF
  kMissing,  // a container-2 reference to an ID the sprite section lacks
  kUnknown,  // a container-2 data entry of an info byte the game does not know (`action`)
};

// One zoom level and depth of a picture.
struct GrfVariant {
  uint64_t offset = 0;  // its bytes: a container-1 record from its size field, a
  uint32_t length = 0;  // container-2 entry from its type byte (see decode_variant)
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t x_offset = 0;
  int16_t y_offset = 0;
  uint8_t zoom = 0;                 // a SpriteZoom value (or one the game does not know)
  uint8_t colour = kColourPalette;  // kColour* bits: 8 bpp, 32 bpp, with a mask...
  uint8_t type = 0;                 // the info or type byte as stored
};

struct GrfEntry {
  uint32_t number = 0;  // grfcodec's sprite number
  EntryKind kind = EntryKind::kPseudo;
  uint8_t action = 0;
  // A pseudo-sprite's, count's, sound's or unknown entry's data (after its
  // info byte); a container-1 picture's record; a container-2 reference.
  uint64_t offset = 0;
  uint32_t length = 0;
  uint32_t sprite_id = 0;      // container 2: the ID a reference names
  uint32_t first_variant = 0;  // the picture's variants in GrfIndex::variants
  uint32_t variant_count = 0;
};

struct GrfIndex {
  int container = 0;              // 1 or 2; 0 when the file is none
  uint8_t signature_version = 0;  // kUnknownContainer: the version byte of the signature
  GrfFault fault = GrfFault::kNone;
  uint64_t fault_offset = 0;  // where the fault was found
  std::vector<GrfEntry> entries;
  std::vector<GrfVariant> variants;
  GrfFacts facts;
};

// Indexes the file. Reads it in order in windows of a few hundred KiB (the
// sprite section of container 2 after its data section), each byte once.
GrfIndex index_grf(const GrfSource& source);

// Decodes a variant of a file of `container` from its `size` bytes (the
// variant's `length` bytes at its `offset`).
ImageFault decode_variant(int container, const uint8_t* bytes, size_t size, DecodedSprite* sprite);

// Reads a variant's bytes from the source and decodes them.
ImageFault read_variant(const GrfSource& source, int container, const GrfVariant& variant,
                        DecodedSprite* sprite);

// Reads `length` bytes at `offset` (an entry's data on demand); false when
// they lie past the end of the file or the read fails.
bool read_bytes(const GrfSource& source, uint64_t offset, uint32_t length,
                std::vector<uint8_t>* bytes);
