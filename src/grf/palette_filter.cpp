/*
 * Settles at each block's start whether its later sprites go on.
 */
#include "grf/palette_filter.h"

#include "grf/output_stage.h"

void PaletteFilter::begin_sprites(const BlockHead& head) {
  passed_over_ = palette_of(head.base_name) != only_;
  if (!passed_over_) next_.begin_sprites(head);
}
