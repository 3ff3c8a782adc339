#include "grf/palette_animation.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

using Rgb = std::array<uint8_t, 3>;

constexpr Palette kAllPalettes[] = {Palette::kDos, Palette::kWindows, Palette::kDosToyland,
                                    Palette::kWindowsToyland};

// A colour of its own at every index, none of them one the game cycles
// through, so that any index painted over shows.
PaletteColours distinct_base() {
  PaletteColours base;
  for (int i = 0; i < 256; ++i) {
    base[3 * i] = static_cast<uint8_t>(i);
    base[3 * i + 1] = 1;
    base[3 * i + 2] = static_cast<uint8_t>(255 - i);
  }
  return base;
}

Rgb colour(const PaletteColours& colours, int index) {
  return {colours[3 * index], colours[3 * index + 1], colours[3 * index + 2]};
}

// The indices each palette cycles: DOS 227-254; the Windows palette has the
// water 28 lower (the game moves Windows 217-226 to DOS 245-254 on loading).
struct CycledRange {
  Palette palette;
  int first, last;
};
constexpr CycledRange kCycledRanges[] = {
    {Palette::kDos, 227, 254},
    {Palette::kDosToyland, 227, 254},
    {Palette::kWindows, 217, 244},
    {Palette::kWindowsToyland, 217, 244},
};

TEST(PaletteAnimation, OnlyTheCycledIndicesEverChangeAndEveryTurnIsTheSame) {
  const PaletteColours base = distinct_base();
  for (const CycledRange& range : kCycledRanges) {
    SCOPED_TRACE(static_cast<int>(range.palette));
    std::array<bool, 256> changed{};
    for (uint32_t tick = 0; tick < kPaletteTicksPerTurn; ++tick) {
      const PaletteColours at = palette_at(range.palette, base, tick);
      for (int i = 0; i < 256; ++i) changed[i] = changed[i] || colour(at, i) != colour(base, i);
      // A turn later, and a whole number of turns later across 2^32 ticks.
      EXPECT_EQ(palette_at(range.palette, base, tick + kPaletteTicksPerTurn), at) << tick;
      EXPECT_EQ(palette_at(range.palette, base, tick - kPaletteTicksPerTurn), at) << tick;
    }
    for (int i = 0; i < 256; ++i) {
      const bool cycled = i >= range.first && i <= range.last;
      EXPECT_EQ(changed[i], cycled) << i;
      EXPECT_EQ(colour_cycles(range.palette, static_cast<uint8_t>(i)), cycled) << i;
    }
  }
}

// The game's lists (OpenTTD's _extra_palette_values), and how its cycles go
// through them: the list's entry at the first index at tick 0, whether later
// indices show entries further on (+1) or earlier (-1) as time goes on, and
// how many times the entries move on in a turn of 128 ticks, a step at a
// time: 40 for fizzy drink (a step each 3.2 ticks), 56 for the refinery
// (2.29), 16 for the lamps (8), 25 for dark water (5.12) and 30 for
// glittering water (4.27), whose indices show every third entry of its list.
const std::vector<Rgb> kFizzyDrink = {
    {76, 24, 8}, {108, 44, 24}, {144, 72, 52}, {176, 108, 84}, {212, 148, 128}};
const std::vector<Rgb> kOilRefinery = {{252, 60, 0},  {252, 84, 0},  {252, 108, 0}, {252, 124, 0},
                                       {252, 148, 0}, {252, 172, 0}, {252, 196, 0}};
const std::vector<Rgb> kLamps = {{240, 208, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
const std::vector<Rgb> kDarkWater = {
    {32, 68, 112}, {36, 72, 116}, {40, 76, 120}, {44, 80, 124}, {48, 84, 128}};
const std::vector<Rgb> kDarkWaterToyland = {
    {28, 108, 124}, {32, 112, 128}, {36, 116, 132}, {40, 120, 136}, {44, 124, 140}};
const std::vector<Rgb> kGlitter = {
    {216, 244, 252}, {172, 208, 224}, {132, 172, 196}, {100, 132, 168}, {72, 100, 144},
    {72, 100, 144},  {72, 100, 144},  {72, 100, 144},  {72, 100, 144},  {72, 100, 144},
    {72, 100, 144},  {72, 100, 144},  {100, 132, 168}, {132, 172, 196}, {172, 208, 224}};
const std::vector<Rgb> kGlitterToyland = {
    {216, 244, 252}, {180, 220, 232}, {148, 200, 216}, {116, 180, 196}, {92, 164, 184},
    {92, 164, 184},  {92, 164, 184},  {92, 164, 184},  {92, 164, 184},  {92, 164, 184},
    {92, 164, 184},  {92, 164, 184},  {116, 180, 196}, {148, 200, 216}, {180, 220, 232}};

struct CycleCase {
  const char* name;
  Palette palette;
  int first, indices, stride;
  const std::vector<Rgb>* list;
  int start;      // the entry at `first` at tick 0
  int direction;  // +1: the entries move on up the list; -1: down
  int steps;      // in 128 ticks
};

const CycleCase kCycleCases[] = {
    {"fizzy drink", Palette::kDos, 227, 5, 1, &kFizzyDrink, 4, -1, 40},
    {"oil refinery", Palette::kDos, 232, 7, 1, &kOilRefinery, 6, -1, 56},
    {"lighthouse", Palette::kDos, 241, 4, 1, &kLamps, 0, +1, 16},
    {"dark water", Palette::kDos, 245, 5, 1, &kDarkWater, 0, +1, 25},
    {"glittering water", Palette::kDos, 250, 5, 3, &kGlitter, 0, +1, 30},
    {"toyland's dark water", Palette::kDosToyland, 245, 5, 1, &kDarkWaterToyland, 0, +1, 25},
    {"toyland's glittering water", Palette::kDosToyland, 250, 5, 3, &kGlitterToyland, 0, +1, 30},
    {"fizzy drink in toyland", Palette::kDosToyland, 227, 5, 1, &kFizzyDrink, 4, -1, 40},
    {"Windows dark water", Palette::kWindows, 217, 5, 1, &kDarkWater, 0, +1, 25},
    {"Windows glittering water", Palette::kWindows, 222, 5, 3, &kGlitter, 0, +1, 30},
    {"Windows toyland's water", Palette::kWindowsToyland, 222, 5, 3, &kGlitterToyland, 0, +1, 30},
};

// Where on its list the cycle's indices are: the one entry whose run of
// entries (stride apart) they show.
std::optional<int> place_on_list(const PaletteColours& at, const CycleCase& c) {
  const int size = static_cast<int>(c.list->size());
  std::optional<int> place;
  for (int p = 0; p < size; ++p) {
    bool shown = true;
    for (int i = 0; i < c.indices; ++i) {
      shown = shown && colour(at, c.first + i) == (*c.list)[(p + i * c.stride) % size];
    }
    if (!shown) continue;
    if (place) return std::nullopt;  // two places fit: the test's lists are wrong
    place = p;
  }
  return place;
}

TEST(PaletteAnimation, EachCycleStepsThroughTheGamesColoursInOrderAtItsSpeed) {
  const PaletteColours base = distinct_base();
  for (const CycleCase& c : kCycleCases) {
    SCOPED_TRACE(c.name);
    const int size = static_cast<int>(c.list->size());
    std::optional<int> place = place_on_list(palette_at(c.palette, base, 0), c);
    ASSERT_TRUE(place);
    EXPECT_EQ(*place, c.start);
    int steps = 0;
    for (uint32_t tick = 1; tick <= 128; ++tick) {
      std::optional<int> next = place_on_list(palette_at(c.palette, base, tick), c);
      ASSERT_TRUE(next) << tick;
      if (*next != *place) {
        EXPECT_EQ(*next, (*place + c.direction + size) % size) << tick;
        ++steps;
      }
      place = next;
    }
    EXPECT_EQ(steps, c.steps);
  }
}

TEST(PaletteAnimation, RadioTowerLightsBlinkHalfABlinkApart) {
  // A blink is 32 ticks: bright for 16, half for 3, dim for 11, half for 2.
  std::vector<uint8_t> blink;
  for (auto [red, ticks] : {std::pair{255, 16}, {128, 3}, {20, 11}, {128, 2}}) {
    blink.insert(blink.end(), ticks, static_cast<uint8_t>(red));
  }
  const PaletteColours base = distinct_base();
  for (Palette palette : kAllPalettes) {
    for (uint32_t tick = 0; tick < 64; ++tick) {
      const PaletteColours at = palette_at(palette, base, tick);
      EXPECT_EQ(colour(at, 239), (Rgb{blink[tick % 32], 0, 0})) << tick;
      EXPECT_EQ(colour(at, 240), (Rgb{blink[(tick + 16) % 32], 0, 0})) << tick;
    }
  }
}

TEST(PaletteAnimation, WindowsFilesShowTheColoursTheGameMovesTheirIndicesTo) {
  // What the game draws a Windows-palette pixel with is the DOS colour of
  // the index it moves it to: 217-226 to 245-254, 227-244 staying put.
  const PaletteColours base = distinct_base();
  const std::pair<Palette, Palette> kPairs[] = {{Palette::kWindows, Palette::kDos},
                                                {Palette::kWindowsToyland, Palette::kDosToyland}};
  for (auto [windows, dos] : kPairs) {
    for (uint32_t tick = 0; tick < kPaletteTicksPerTurn; ++tick) {
      const PaletteColours w = palette_at(windows, base, tick);
      const PaletteColours d = palette_at(dos, base, tick);
      for (int i = 217; i <= 244; ++i) {
        EXPECT_EQ(colour(w, i), colour(d, i <= 226 ? i + 28 : i)) << tick << " " << i;
      }
    }
  }
}

// A sprite of water as the game draws it: dark water, glittering water and
// colours that do not cycle (0 is transparent), and the picture it makes.
SpriteImage water_sprite(int dark_first, int glitter_first, int still) {
  SpriteImage sprite;
  sprite.width = 8;
  sprite.height = 2;
  for (int i = 0; i < 5; ++i) {
    sprite.pixels.push_back(static_cast<uint8_t>(dark_first + i));
    sprite.pixels.push_back(static_cast<uint8_t>(glitter_first + i));
  }
  for (int i : {0, 1, 136, 215, still, 255}) sprite.pixels.push_back(static_cast<uint8_t>(i));
  return sprite;
}

std::vector<Rgb> draw(const SpriteImage& sprite, const PaletteColours& colours) {
  std::vector<Rgb> picture;
  for (uint8_t index : sprite.pixels) picture.push_back(colour(colours, index));
  return picture;
}

TEST(PaletteAnimation, WaterSpriteAtTwoMomentsDiffersOnlyInItsCyclingPixelsAsTheyCycle) {
  // 13 ticks move dark water on 2 steps (a step each 5.12 ticks) and
  // glittering water on 3: each index then shows what the one after it
  // (two after it for dark water) showed before, the last wrapping to the
  // first. `still` is an index the other palette cycles and this one not.
  struct Case {
    Palette palette;
    int dark_first, glitter_first, still;
  };
  const Case kCases[] = {
      {Palette::kDos, 245, 250, 220},
      {Palette::kDosToyland, 245, 250, 220},
      {Palette::kWindows, 217, 222, 250},
      {Palette::kWindowsToyland, 217, 222, 250},
  };
  const PaletteColours base = distinct_base();
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.palette));
    const SpriteImage sprite = water_sprite(c.dark_first, c.glitter_first, c.still);
    const PaletteColours before = palette_at(c.palette, base, 0);
    const std::vector<Rgb> then = draw(sprite, before);
    const std::vector<Rgb> now = draw(sprite, palette_at(c.palette, base, 13));
    EXPECT_NE(then, now);
    for (size_t p = 0; p < sprite.pixels.size(); ++p) {
      const int index = sprite.pixels[p];
      if (index >= c.dark_first && index < c.dark_first + 5) {
        const int k = index - c.dark_first;
        EXPECT_EQ(now[p], colour(before, c.dark_first + (k + 2) % 5)) << index;
      } else if (index >= c.glitter_first && index < c.glitter_first + 5) {
        const int k = index - c.glitter_first;
        EXPECT_EQ(now[p], colour(before, c.glitter_first + (k + 1) % 5)) << index;
      } else {
        EXPECT_EQ(now[p], then[p]) << index;
      }
    }
  }
}

TEST(PaletteAnimation, MatchesTheGamesOwnPaletteAtMomentsTakenFromIt) {
  // Indices 227-254 of 8bpp screenshots of OpenTTD 13.0 (openttd -D with
  // the 8bpp-optimized blitter), a temperate game at its 78th tick (the
  // 79th is the same) and a toyland one at its 37th (38th).
  struct Moment {
    Palette palette;
    uint32_t tick;
    std::array<Rgb, 28> shown;
  };
  const Moment kMoments[] = {
      {Palette::kDos, 78, {{{76, 24, 8},     {108, 44, 24},  {144, 72, 52},   {176, 108, 84},
                            {212, 148, 128}, {252, 60, 0},   {252, 84, 0},    {252, 108, 0},
                            {252, 124, 0},   {252, 148, 0},  {252, 172, 0},   {252, 196, 0},
                            {255, 0, 0},     {128, 0, 0},    {0, 0, 0},       {0, 0, 0},
                            {0, 0, 0},       {240, 208, 0},  {32, 68, 112},   {36, 72, 116},
                            {40, 76, 120},   {44, 80, 124},  {48, 84, 128},   {100, 132, 168},
                            {72, 100, 144},  {72, 100, 144}, {100, 132, 168}, {216, 244, 252}}}},
      {Palette::kDosToyland,
       37,
       {{{176, 108, 84},  {212, 148, 128}, {76, 24, 8},    {108, 44, 24},  {144, 72, 52},
         {252, 148, 0},   {252, 172, 0},   {252, 196, 0},  {252, 60, 0},   {252, 84, 0},
         {252, 108, 0},   {252, 124, 0},   {255, 0, 0},    {20, 0, 0},     {240, 208, 0},
         {0, 0, 0},       {0, 0, 0},       {0, 0, 0},      {36, 116, 132}, {40, 120, 136},
         {44, 124, 140},  {28, 108, 124},  {32, 112, 128}, {92, 164, 184}, {92, 164, 184},
         {180, 220, 232}, {148, 200, 216}, {92, 164, 184}}}},
  };
  for (const Moment& m : kMoments) {
    const PaletteColours at = palette_at(m.palette, distinct_base(), m.tick);
    for (int i = 0; i < 28; ++i) EXPECT_EQ(colour(at, 227 + i), m.shown[i]) << 227 + i;
  }
}

}  // namespace
