// A sprite as a PNG file, for saving it from the page: the picture the game
// draws, its offsets in the PNG's own oFFs chunk (so that the file tells
// where the game places it), and the palette's colours.
#pragma once

#include <cstdint>
#include <vector>

#include "grf/sprite_image.h"

// Both give no bytes for a sprite without pixels, which PNG cannot hold.

// An 8-bit sprite: its palette indices with the 256 colours of `palette`
// (768 bytes of red, green and blue), index 0 transparent as in the game.
std::vector<uint8_t> indexed_png(const SpriteImage& image, const uint8_t* palette);

// A 32-bit sprite: width * height pixels of red, green, blue and alpha.
std::vector<uint8_t> rgba_png(uint16_t width, uint16_t height, int16_t x_offset, int16_t y_offset,
                              const uint8_t* rgba);
