// The second link of a run's chain: a block's sprites renumbered and grouped
// into replacement runs (src/renumber), handed on as they are read to the
// stage that writes or tells them (src/grf, or the driver's listing and
// preview), which knows only this interface.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/sprite_entry.h"
#include "io/buffer_pool.h"

// A block with sprites about to be read.
struct BlockStart {
  int index = 0;               // within its input, counted from 0
  uint8_t climate = 0;         // 0: no climate condition
  std::string_view base_name;  // of the base GRF file it was generated from
};

class SpriteSink {
 public:
  virtual ~SpriteSink() = default;

  // Whether the sink takes the sprites' records; one that does not (a
  // listing needs only their numbers and lengths) is handed none.
  virtual bool takes_records() const = 0;

  // A block with sprites is about to be read: its sprites come next, one by
  // one.
  virtual void start_block(const BlockStart& block) = 0;

  // One sprite of the block started, as it is read, renumbered: the head of
  // a run or the next sprite of the run before; one the game has no place
  // for never comes. Its record lies in `buffer`, on which the sink takes a
  // lease to keep it. Only for a sink that takes records.
  virtual void take_sprite(const SpriteEntry& entry, const uint8_t* record, bool starts_run,
                           const io::Lease& buffer) = 0;
};
