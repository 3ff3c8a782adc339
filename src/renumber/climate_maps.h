// The built-in climate sprite maps: for the base files of each climate, the
// sprite number the game uses for each sprite number inside the base file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/report.h"
#include "common/sprite_entry.h"

// One base-file name with the map and climate that go with it.
struct ClimateMap {
  const char* base_name;
  const std::vector<uint16_t>* map;  // indexed by the sprite number inside the base file
  uint16_t highest_index;            // the largest sprite number the map covers
  uint8_t climate;                   // 0: no climate condition is written
};

// The rows searched by apply_climate_map, in order.
const std::vector<ClimateMap>& climate_maps();

// Finds the row whose base name equals `base_name` regardless of letter case.
const ClimateMap* find_climate_map(std::string_view base_name);

// Whether sprite numbers go through the maps at all (-D turns them off).
enum class Mapping { kUse, kOff };

// Renumbers the block's sprites through the map of its base file and returns
// the block's climate number, 0 when none applies (always with kOff, which
// changes nothing). Reports the map when one is used.
uint8_t apply_climate_map(SpriteTable* sprites, std::string_view base_name, Mapping mapping,
                          Report& report);
