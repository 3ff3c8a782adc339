// The built-in climate sprite maps: for the base files of each climate, the
// sprite number the game uses for each sprite number inside the base file,
// as OpenTTD loads them. A sprite the game loads from nowhere has no number.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/report.h"
#include "common/sprite_entry.h"

// One base-file name with the map and climate that go with it.
struct ClimateMap {
  const char* base_name;
  // Indexed by the sprite number inside the base file; the game loads
  // nothing of the file past its end.
  const std::vector<uint16_t>* map;
  uint8_t climate;  // 0: no climate condition is written
};

// The rows searched by find_climate_map, in order.
const std::vector<ClimateMap>& climate_maps();

// Finds the row whose base name equals `base_name` regardless of letter case.
const ClimateMap* find_climate_map(std::string_view base_name);

// Whether sprite numbers go through the maps at all (-D turns them off).
enum class Mapping { kUse, kOff };

// A block's renumbering, sprite by sprite as they are read.
struct Renumbering {
  const ClimateMap* map = nullptr;  // none: every sprite keeps its number
};

// The renumbering of a block generated from `base_name`: through the map of
// that base file, none with kOff or for a base file without one.
Renumbering start_renumbering(std::string_view base_name, Mapping mapping);

// Sets the entry's target number from its own number alone, or marks it
// left out when the map has no place for it.
void renumber(const Renumbering& r, SpriteEntry* entry);

// The block's climate number, 0 when none applies.
inline uint8_t climate_of(const Renumbering& r) {
  return r.map ? r.map->climate : 0;
}

// The sprites a run left out, by base file, for the one note that tells them.
struct LeftOutTally {
  std::vector<LeftOutSprites> files;  // in the order their base files were first met

  // Counts the left-out entries of a block renumbered by `r`.
  void add(const Renumbering& r, const SpriteTable& sprites);
};
