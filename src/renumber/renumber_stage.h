// The renumbering stage of a run's chain: it takes each sprite from the
// block's reader (a BlockSink), sets the number the game knows it by, leaves
// out those the game has no place for, groups the rest into replacement
// runs, and hands them on to the next stage (a SpriteSink) as they come. The
// driver wires it once for the run; records pass through it (and, in a run
// of one palette, the filter in front of it) and no other code on their way
// from the reader to the writing stage.
#pragma once

#include <cstdint>

#include "chain/block_sink.h"
#include "chain/sprite_sink.h"
#include "common/sprite_entry.h"
#include "renumber/climate_maps.h"
#include "renumber/runs.h"

class RenumberStage : public BlockSink {
 public:
  RenumberStage(Mapping mapping, SpriteSink& next)
      : mapping_(mapping), next_(next), records_(next.takes_records()) {}

  // Starts the block's renumbering; a block with sprites is started in the
  // next stage.
  void begin_sprites(const BlockHead& head) override;

  // Renumbers the sprite and, unless it is left out, adds it to the block's
  // runs (the run's head counts it) and hands it on.
  void take(SpriteTable* sprites, const uint8_t* record, const io::Lease& buffer) override;

  // The renumbering of the block begun last.
  const Renumbering& renumbering() const { return renumbering_; }

 private:
  Mapping mapping_;
  SpriteSink& next_;
  bool records_;  // whether the next stage takes the records
  Renumbering renumbering_;
  RunGrouper runs_;
};
