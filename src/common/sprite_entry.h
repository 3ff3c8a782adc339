// One sprite of a GRD block in memory, in block order.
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
  // The whole GRF record, size field included, kept by the block's record
  // store; null when the records were not kept.
  const uint8_t* data = nullptr;
};

// A block's sprites, in block order.
using SpriteTable = std::vector<SpriteEntry>;
