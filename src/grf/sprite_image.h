// A real sprite as the game draws it: its GRF record decoded into one
// palette index per pixel. The page shows a patch's sprites with it before
// anything is converted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

struct SpriteImage {
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t x_offset = 0;  // where the game places the top-left pixel, from the sprite's origin
  int16_t y_offset = 0;
  std::vector<uint8_t> pixels;  // width * height palette indices, row by row; 0 is transparent
};

// Why a record gives no image.
enum class ImageFault {
  kNone,
  kPseudoSprite,      // the record holds data for the game, not pixels
  kTooShort,          // the record ends before its header does
  kStreamEndsEarly,   // the compressed stream ends before its pixels
  kBadBackReference,  // a back-reference reaches before the first pixel
  kTooManyBytes,      // a token gives more bytes than the sprite holds
  kTooFewBytes,       // the bytes do not fill width by height
  kBadRow,            // a transparency-compressed row runs out of its sprite or its data
  kNoColours,         // a container-2 sprite's type names no colour channel
  kTooLarge,          // the picture or its stream exceeds what the game would allocate
  kLeftoverBytes,     // a container-2 sprite holds bytes beyond its stream (the game refuses it)
};

// Decodes a format-1 GRF sprite record (size field included), as the game
// does: the compressed stream expands to width by height bytes when info
// bit 1 is set, else to the size less the 8 header bytes; with info bit 3
// those bytes are rows of spans between transparent gaps (see
// common/sprite_record.h). On success, *record_used (when asked for) is how
// many of the `size` bytes the record took, from its size field to its
// stream's last token: for a well-formed record, the length the reader
// measures it at.
ImageFault decode_sprite(const uint8_t* record, size_t size, SpriteImage* image,
                         size_t* record_used = nullptr);

// Expands a compressed pixel stream at [p, end) into exactly `want` bytes
// in *out, and sets *stop to where the stream stopped: the one expansion
// for both containers' sprites.
ImageFault expand_stream(const uint8_t* p, const uint8_t* end, size_t want,
                         std::vector<uint8_t>* out, const uint8_t** stop);

// Reads only the record's header: its size and offsets (no pixels), so that
// a picture's room can be set before it is decoded. kPseudoSprite for data,
// kTooShort when the header is cut.
ImageFault read_sprite_header(const uint8_t* record, size_t size, SpriteImage* image);

// The game's palettes: 256 colours of red, green and blue.
enum class Palette {
  kDos,
  kWindows,
  kDosToyland,
  kWindowsToyland,
};

// The palette a base file's sprites are drawn in: toyland's own for the
// toyland files (trgt, trgtr), the Windows one for names ending in r (the
// Windows edition's files), the DOS one otherwise.
Palette palette_for(std::string_view base_name);
