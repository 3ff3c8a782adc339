// What a GRF file says of itself, read back for the viewer: its identity
// record (Action 8: GRF version, GRFID, name and description) and the INFO
// block of its static-information records (Action 14: translated names and
// descriptions, the palette it was drawn in, the blitter it wants, its
// version). Plain fields; the page puts them in words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A text of an Action 14 record in one language. The bytes are as stored:
// TTD's 8-bit characters, or UTF-8 behind the "Þ" mark (see game_text).
struct InfoText {
  uint8_t language = 0;  // 0x7F: the default for every language
  std::string text;
};

// Why a record was read only in part.
enum class InfoFault {
  kNone,
  kCutShort,     // the record ends inside a field, or a text lacks its zero byte
  kUnknownNode,  // an Action 14 node of a type other than C, T or B
  kTooDeep,      // Action 14 containers nested beyond any the game knows
};

struct GrfFacts {
  // The first identity record; the game refuses a file with a second.
  bool has_identity = false;
  uint32_t identity_sprite = 0;  // its sprite number
  uint32_t identity_records = 0;
  uint8_t grf_version = 0;
  std::array<uint8_t, 4> grfid = {0, 0, 0, 0};
  std::string name;
  std::string description;
  InfoFault identity_fault = InfoFault::kNone;

  // Action 14 INFO, from every such record (a later value wins).
  bool has_info = false;
  std::vector<InfoText> names;         // INFO/NAME
  std::vector<InfoText> descriptions;  // INFO/DESC
  std::vector<InfoText> urls;          // INFO/URL_
  // INFO/PALS: 'D' DOS, 'W' Windows, 'A' (or '*') either; 0 when not given.
  // A value of another length or letter is kept in palette_bytes for the
  // page to say so.
  char palette = 0;
  std::string palette_bytes;
  // INFO/BLTR: '8' or '3' (32 bpp); 0 when not given.
  char blitter = 0;
  bool has_version = false;  // INFO/VRSN
  uint32_t version = 0;
  bool has_min_version = false;  // INFO/MINV
  uint32_t min_version = 0;
  bool has_parameter_count = false;  // INFO/NPAR
  uint8_t parameter_count = 0;
  InfoFault info_fault = InfoFault::kNone;

  // The count record (sprite 0 of a NewGRF, four bytes): the sprites that
  // follow it, by its own word.
  bool has_count = false;
  uint32_t declared_count = 0;
};

// Reads an identity record's data (from its action byte 0x08 on) into facts,
// unless an earlier one was read.
void read_identity(const uint8_t* data, size_t size, uint32_t sprite, GrfFacts* facts);

// Reads an Action 14 record's data (from its action byte 0x14 on).
void read_static_info(const uint8_t* data, size_t size, GrfFacts* facts);
