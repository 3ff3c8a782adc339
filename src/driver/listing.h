// Show mode's product: every block's sprites listed on standard output, with
// their numbers, target numbers and run lengths, and no file written.
#pragma once

#include <memory>

#include "common/sprite_entry.h"
#include "grf/output_stage.h"

// Writes "Sprites:" on a line of its own, then "number ->target (run length), "
// for every sprite, four to a line, then a newline.
void list_sprites(const SpriteTable& sprites);

// The stage of show mode: lists every block it is given.
std::unique_ptr<OutputStage> make_listing_stage();
