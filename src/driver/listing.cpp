#include "driver/listing.h"

#include <cstdio>

void list_sprites(const SpriteTable& sprites) {
  std::puts("Sprites:");
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteEntry& e = sprites[i];
    std::printf((i + 1) % 4 == 0 ? "%d ->%d (%d), \n" : "%d ->%d (%d), ", e.grd_number,
                e.target_number, e.run_length);
  }
  std::putchar('\n');
}

void free_sprites(GrdBlock* block) {
  std::puts("Flushing Sprite Data");
  SpriteTable().swap(block->sprites);
  empty_records(&block->records);
}
