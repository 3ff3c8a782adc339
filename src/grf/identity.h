// What a GRF file says about itself in its identity record: the GRFID that
// tells the game one NewGRF from another, and the name and description shown
// in its NewGRF window.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "grf/pseudo.h"

struct GrfIdentity {
  // In a file of its own, block j's byte 4 is raised by j (modulo 256), so
  // that the files of one patch differ.
  std::array<uint8_t, 4> grfid = {0xFF, 0xFF, 0xFF, 0xFF};
  std::string name;
  std::string description = "Created by DIFFWELD";
};

// Sets GRFID bytes 1 and 2 from the initials: their first two bytes, 0
// where the text has none.
inline void set_initials(GrfIdentity* identity, std::string_view initials) {
  for (size_t i = 0; i < 2; ++i)
    identity->grfid[i] = i < initials.size() ? static_cast<uint8_t>(initials[i]) : 0;
}

// Whether the GRFID is one OpenTTD keeps for its own files (first byte FF),
// which it neither lists nor loads.
inline bool grfid_is_reserved(const GrfIdentity& identity) {
  return identity.grfid[0] == 0xFF;
}

// The GRFID of the file that starts with block `block_index`.
inline std::array<uint8_t, 4> block_grfid(const GrfIdentity& identity, int block_index) {
  std::array<uint8_t, 4> id = identity.grfid;
  id[3] = static_cast<uint8_t>((id[3] + block_index) & 0xFF);
  return id;
}

// A name or description as the game is to read it. The game takes a text
// for TTD's own 8-bit characters unless it starts with "Þ" (C3 9E), so
// UTF-8 that holds a letter beyond ASCII gets that mark in front, once.
// ASCII reads the same either way, and bytes that are not UTF-8 can only
// have been meant as 8-bit characters: both keep their bytes.
std::string game_text(std::string_view text);

// The GRF version the identity record declares: 2, all the game needs for
// the records the tool writes, except in a file with a palette record
// (Action 14), which the format knows only from version 7 on. A file that
// says version 7 without one has nforenum ask for it.
inline uint8_t grf_version(bool palette_record) {
  return palette_record ? 7 : 2;
}

// Hands the identity record of that file, as a pseudo-sprite's format and
// values, to `use`, and returns what it returns: the one place its fields
// are listed, for the writer and for the check that it fits alike.
template <typename Use>
auto with_identity_record(const GrfIdentity& identity, int block_index, uint8_t version,
                          Use&& use) {
  std::array<uint8_t, 4> id = block_grfid(identity, block_index);
  std::string name = game_text(identity.name), description = game_text(identity.description);
  return use(std::string_view("bbbbbbss"),
             {0x08, version, id[0], id[1], id[2], id[3], name, description});
}

// The most payload bytes an identity record can have: a pseudo-sprite's
// payload length is a 16-bit field.
inline constexpr uint32_t kMaxIdentityPayload = kMaxPseudoPayload;

// Bytes of the identity record's payload.
uint32_t identity_payload_size(const GrfIdentity& identity);

// Whether the identity record can be written at all.
bool identity_fits(const GrfIdentity& identity);
