// A stage at the head of a run's chain that takes only the blocks drawn in
// one palette and passes over the rest, left to another run: a file is
// drawn in one palette (the players' door parts a patch of both so).
#pragma once

#include <cstdint>

#include "chain/block_sink.h"
#include "common/report.h"

class PaletteFilter : public BlockSink {
 public:
  PaletteFilter(MarkedPalette only, BlockSink& next) : only_(only), next_(next) {}

  void begin_sprites(const BlockHead& head) override;

  void take(SpriteTable* sprites, const uint8_t* record, const io::Lease& buffer) override {
    if (!passed_over_) next_.take(sprites, record, buffer);
  }

  // Whether the block begun last is drawn in another palette: nothing of it
  // went on.
  bool passed_over() const { return passed_over_; }

 private:
  MarkedPalette only_;
  BlockSink& next_;
  bool passed_over_ = false;
};
