// What a GRF file says about itself in its identity record: the GRFID that
// tells the game one NewGRF from another, and the name and description shown
// in its NewGRF window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct GrfIdentity {
  // In a file of its own, block j's byte 4 is raised by j (modulo 256), so
  // that the files of one patch differ.
  std::array<uint8_t, 4> grfid = {0xFF, 0xFF, 0xFF, 0xFF};
  std::string name;
  std::string description = "Created by DIFFWELD";
};

// The most payload bytes an identity record can have: a pseudo-sprite's
// payload length is a 16-bit field.
inline constexpr uint32_t kMaxIdentityPayload = 65535;

// Bytes of the identity record's payload.
uint32_t identity_payload_size(const GrfIdentity& identity);

// Whether the identity record can be written at all.
bool identity_fits(const GrfIdentity& identity);
