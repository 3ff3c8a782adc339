// Show mode's words: a block's sprites listed on standard output, with their
// numbers, target numbers and run lengths.
#pragma once

#include "common/sprite_entry.h"

// Writes "Sprites:" on a line of its own, then "number ->target (run length), "
// for every sprite, four to a line, then a newline.
void list_sprites(const SpriteTable& sprites);
