#include "grf/palette_animation.h"

#include <cstddef>
#include <span>

// The cycles are OpenTTD's, as version 13.0 has them:
// - their colours: src/table/palettes.h, _extra_palette_values (the radio
//   tower's, which it works out as it goes, are written out here as a list);
// - their places, speeds and directions: DoPaletteAnimations in src/gfx.cpp
//   (src/palette.cpp in later versions, unchanged), which GameLoop in
//   src/openttd.cpp runs once a game tick while the game is not paused;
// - the Windows palette's places: src/table/palette_convert.h, _palmap_w2d.
//   The game itself only ever runs in the DOS palette: it moves every pixel
//   of a sprite from a Windows-palette file to the DOS index of that table
//   as it loads it (src/spriteloader/grf.cpp). The table sends Windows
//   217-226 to DOS 245-254, the water, and 227-244 to themselves; Windows
//   245-254 go to colours that do not cycle. So in a file drawn in the
//   Windows palette the water cycles at 217-226.
// Checked against the game: the palettes of 8bpp screenshots of OpenTTD 13.0
// at eight moments, in temperate and toyland, are palette_at's of the ticks
// they were taken at (palette_animation_test.cpp keeps two).

namespace {

struct Rgb {
  uint8_t r, g, b;
};

constexpr Rgb kFizzyDrink[] = {
    {76, 24, 8}, {108, 44, 24}, {144, 72, 52}, {176, 108, 84}, {212, 148, 128},
};

constexpr Rgb kOilRefinery[] = {
    {252, 60, 0},  {252, 84, 0},  {252, 108, 0}, {252, 124, 0},
    {252, 148, 0}, {252, 172, 0}, {252, 196, 0},
};

// The radio tower's blink over its 128 phases: bright for 63, half for 11,
// dim for 43, half again for 11.
constexpr std::array<Rgb, 128> radio_blink() {
  std::array<Rgb, 128> blink{};
  for (size_t phase = 0; phase < blink.size(); ++phase) {
    uint8_t red = phase < 63 ? 255 : phase < 74 || phase >= 117 ? 128 : 20;
    blink[phase] = {red, 0, 0};
  }
  return blink;
}
constexpr std::array<Rgb, 128> kRadioBlink = radio_blink();

constexpr Rgb kLighthouse[] = {
    {240, 208, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
};

constexpr Rgb kDarkWater[] = {
    {32, 68, 112}, {36, 72, 116}, {40, 76, 120}, {44, 80, 124}, {48, 84, 128},
};
constexpr Rgb kDarkWaterToyland[] = {
    {28, 108, 124}, {32, 112, 128}, {36, 116, 132}, {40, 120, 136}, {44, 124, 140},
};

constexpr Rgb kGlitterWater[] = {
    {216, 244, 252}, {172, 208, 224}, {132, 172, 196}, {100, 132, 168}, {72, 100, 144},
    {72, 100, 144},  {72, 100, 144},  {72, 100, 144},  {72, 100, 144},  {72, 100, 144},
    {72, 100, 144},  {72, 100, 144},  {100, 132, 168}, {132, 172, 196}, {172, 208, 224},
};
constexpr Rgb kGlitterWaterToyland[] = {
    {216, 244, 252}, {180, 220, 232}, {148, 200, 216}, {116, 180, 196}, {92, 164, 184},
    {92, 164, 184},  {92, 164, 184},  {92, 164, 184},  {92, 164, 184},  {92, 164, 184},
    {92, 164, 184},  {92, 164, 184},  {116, 180, 196}, {148, 200, 216}, {180, 220, 232},
};

// A run of indices painted from a list of colours: the first index with the
// colour at the cycle's place on the list, each next one with the colour
// `stride` further on (round the end of the list). The game keeps a counter
// that goes up by 8 a tick; a cycle's place is that counter times its
// speed, kept to 16 bits, as a fraction of the list's length. Those that run
// backwards take the counter with its bits turned over, so their place goes
// down the list.
struct Cycle {
  uint8_t dos_first;
  uint8_t windows_first;
  uint8_t indices;
  uint8_t stride;
  uint16_t speed;
  bool backwards;
  std::span<const Rgb> colours;
  std::span<const Rgb> toyland_colours;
};

constexpr Cycle kCycles[] = {
    {227, 227, 5, 1, 512, true, kFizzyDrink, kFizzyDrink},
    {232, 232, 7, 1, 512, true, kOilRefinery, kOilRefinery},
    // Two lights half a blink apart. With speed 256 over 128 phases the
    // place is the counter halved, 4 phases a tick.
    {239, 239, 2, 64, 256, false, kRadioBlink, kRadioBlink},
    // The lighthouse's and the stadium's lamps.
    {241, 241, 4, 1, 256, false, kLighthouse, kLighthouse},
    {245, 217, 5, 1, 320, false, kDarkWater, kDarkWaterToyland},
    // Glittering water shows every third colour of its list at once.
    {250, 222, 5, 3, 128, false, kGlitterWater, kGlitterWaterToyland},
};

bool is_windows(Palette palette) {
  return palette == Palette::kWindows || palette == Palette::kWindowsToyland;
}

bool is_toyland(Palette palette) {
  return palette == Palette::kDosToyland || palette == Palette::kWindowsToyland;
}

}  // namespace

PaletteColours palette_at(Palette palette, const PaletteColours& base, uint32_t tick) {
  PaletteColours colours = base;
  // Only the counter's low 16 bits are ever read, and 2^32 ticks are a
  // whole number of turns: a tick that wraps round goes on where it was.
  const uint32_t counter = tick * 8;
  for (const Cycle& cycle : kCycles) {
    std::span<const Rgb> list = is_toyland(palette) ? cycle.toyland_colours : cycle.colours;
    const uint32_t turned =
        static_cast<uint16_t>((cycle.backwards ? ~counter : counter) * cycle.speed);
    const size_t place = turned * list.size() >> 16;
    const size_t first = is_windows(palette) ? cycle.windows_first : cycle.dos_first;
    for (size_t i = 0; i < cycle.indices; ++i) {
      const Rgb& rgb = list[(place + i * cycle.stride) % list.size()];
      colours[3 * (first + i)] = rgb.r;
      colours[3 * (first + i) + 1] = rgb.g;
      colours[3 * (first + i) + 2] = rgb.b;
    }
  }
  return colours;
}

bool colour_cycles(Palette palette, uint8_t index) {
  for (const Cycle& cycle : kCycles) {
    const unsigned first = is_windows(palette) ? cycle.windows_first : cycle.dos_first;
    if (index >= first && index < first + cycle.indices) return true;
  }
  return false;
}
