// What show mode prints for a block, and the release of a block's sprites.
#pragma once

#include "common/sprite_entry.h"

// Prints "Sprites:" and every entry as "number ->target (run length), ", four to a line.
void list_sprites(const SpriteTable& sprites);

// Releases the table and every entry's data, printing "Flushing Sprite Data".
void free_sprites(SpriteTable* sprites);
