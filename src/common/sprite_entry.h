// One sprite of a GRD block in memory, in block order: its numbers and the
// length of its record (the record's bytes are written out as they are read).
#pragma once

#include <cstdint>
#include <vector>

struct SpriteEntry {
  // Bytes of the sprite's GRF record. 32 bits: a record can be longer than
  // 65535 bytes (a large pseudo-sprite, a long compressed stream).
  uint32_t stored_length = 0;
  uint16_t grd_number = 0;     // the sprite's number inside the base file
  uint16_t target_number = 0;  // the number the replacement record names
  uint16_t run_length = 0;     // on a run's head: how many following entries continue the run
  // The game loads no sprite of the base file at grd_number: the entry is
  // in no run and is not written.
  bool left_out = false;
};

// The most entries one replacement record may cover, so that its sprite count
// and a climate skip over it (count + 1) each fit in a byte.
inline constexpr int kMaxRunEntries = 254;

// A block's sprites, in block order.
using SpriteTable = std::vector<SpriteEntry>;
