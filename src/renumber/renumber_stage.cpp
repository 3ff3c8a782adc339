/*
 * Chains map lookup, run grouping and hand-over for each sprite, with the map and grouper renewed
 * per block.
 */
#include "renumber/renumber_stage.h"

void RenumberStage::begin_sprites(const BlockHead& head) {
  renumbering_ = start_renumbering(head.base_name, mapping_);
  // A fresh grouper keeps a run from continuing into the next block's table.
  runs_ = RunGrouper();
  if (head.count == 0) return;
  next_.start_block({head.index, climate_of(renumbering_), head.base_name});
}

void RenumberStage::take(SpriteTable* sprites, const uint8_t* record, const io::Lease& buffer) {
  SpriteEntry& entry = sprites->back();
  renumber(renumbering_, &entry);
  if (entry.left_out) return;
  bool starts = add_to_runs(&runs_, sprites);
  if (records_) next_.take_sprite(entry, record, starts, buffer);
}
