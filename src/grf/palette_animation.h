// The colours the game cycles: a few indices near the top of its palette
// (water, lights, fire, fizzy drink) whose colours it changes a little every
// game tick, so that what is drawn with them moves without being drawn
// again. The page shows sprites at a moment of that animation.
#pragma once

#include <array>
#include <cstdint>

#include "grf/sprite_image.h"

// A palette's 256 colours, red, green and blue each: as palettes.bin holds
// them.
using PaletteColours = std::array<uint8_t, 768>;

// The game moves its palette on once a game tick, and a tick lasts 30 ms at
// normal speed (ticks stop while the game is paused).
inline constexpr uint32_t kPaletteTickMs = 30;

// After this many ticks every cycle is back where it started, so a moment
// can be kept as its tick modulo this.
inline constexpr uint32_t kPaletteTicksPerTurn = 128;

// `base` as the game shows it `tick` ticks in: the cycling indices painted
// with their colours of that moment, every other colour as `base` has it.
// Tick 0 is also what the game shows all the time with a blitter that does
// not animate the palette, the still picture to draw when animation is off.
// A Windows-palette file cycles other indices than a DOS one (see
// palette_animation.cpp), and the toyland palettes have water of their own.
PaletteColours palette_at(Palette palette, const PaletteColours& base, uint32_t tick);

// Whether the game cycles the colour of `index` in a file drawn in
// `palette`: a sprite without such pixels looks the same at every moment.
bool colour_cycles(Palette palette, uint8_t index);
