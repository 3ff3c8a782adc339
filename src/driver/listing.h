// What show mode prints for a block, and the release of a block's sprites.
#pragma once

#include "common/sprite_entry.h"
#include "grd/reader.h"

// Prints "Sprites:" and every entry as "number ->target (run length), ", four to a line.
void list_sprites(const SpriteTable& sprites);

// Releases the block's table and every entry's data (keeping the memory of
// the records for the next block), printing "Flushing Sprite Data".
void free_sprites(GrdBlock* block);
