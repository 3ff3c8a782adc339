#include "renumber/climate_maps.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace {

// A stretch of the game's table: sprites `first` to `last` (inclusive), loaded
// from consecutive indices of the base file. The tables are written as the
// game writes them, stretch after stretch, so that they can be checked
// against its sources at a glance.
struct Stretch {
  uint16_t first, last;
};

std::vector<uint16_t> expand(std::initializer_list<Stretch> stretches) {
  std::vector<uint16_t> map;
  for (const Stretch& s : stretches)
    for (uint32_t n = s.first; n <= s.last; ++n) map.push_back(static_cast<uint16_t>(n));
  return map;
}

const std::vector<uint16_t>& trgc_map() {
  static const std::vector<uint16_t> map = expand({
      {3943, 3999}, {2733, 2736}, {2106, 2117}, {4000, 4041}, {1087, 1118}, {1382, 1389},
      {2373, 2380}, {1005, 1036}, {1301, 1308}, {1370, 1377}, {1332, 1350}, {2365, 2372},
      {2389, 2396}, {4061, 4076}, {2173, 2179}, {2603, 2617}, {1175, 1200}, {1394, 1397},
      {2381, 2388}, {2072, 2077}, {990, 1003},  {4626, 4626},
  });
  return map;
}

const std::vector<uint16_t>& trgh_map() {
  static const std::vector<uint16_t> map = expand({
      {3943, 3999}, {2733, 2736}, {4000, 4041}, {1087, 1118}, {1382, 1389}, {2373, 2380},
      {1005, 1036}, {1301, 1308}, {1370, 1377}, {1351, 1369}, {2365, 2372}, {2389, 2396},
      {4061, 4076}, {2173, 2179}, {2603, 2617}, {1175, 1200}, {1394, 1397}, {2381, 2388},
      {1454, 1455}, {4493, 4568}, {1332, 1350}, {1037, 1062}, {1119, 1144}, {1201, 1226},
      {2397, 2428}, {990, 1003},  {1378, 1381}, {1390, 1393}, {1402, 1405}, {2106, 2117},
      {4085, 4085}, {4088, 4088}, {4626, 4626},
  });
  return map;
}

const std::vector<uint16_t>& trgt_map() {
  static const std::vector<uint16_t> map = expand({
      {3924, 3999},
      {4061, 4069},
      {4076, 4076},
      {4000, 4041},
      {2072, 2077},
      {1313, 1350},
      {1406, 1407},
      {1005, 1036},
      {1087, 1118},
      {1169, 1200},
      {2632, 2632},
      {1275, 1290},
      {1370, 1377},
      {1382, 1389},
      {1394, 1401},
      {1063, 1068},
      {1145, 1150},
      {1227, 1232},
      {1263, 1274},
      {3741, 3788},
      {3901, 3904},
      {2905, 2912},
      {3677, 3692},
      {2633, 2649},
      {2659, 2664},
      {2650, 2658},
      {2680, 2691},
      {2665, 2679},
      {2692, 2723},
      {2727, 2732},
      {2603, 2631},
      {990, 1003},
      {1151, 1160},
      {1233, 1242},
      {1069, 1078},
      {1301, 1308},
      {1408, 1413},
      {3092, 3251},
      {2733, 2736},
      {2741, 2816},
      {2921, 2928},
      {2913, 2920},
      {3017, 3024},
      {3033, 3040},
      {2985, 2992},
      {3009, 3012},
      {720, 720},
      {2725, 2726},
      {1295, 1295},
      {746, 746},
      {749, 750},
      {1298, 1299},
      {1259, 1262},
      {1255, 1258},
      {2437, 2600},
      {4324, 4403},
      {2365, 2396},
      {2429, 2436},
      {2010, 2010},
      {742, 742},
      // The game loads this one onto sprite 1 on purpose.
      {1, 1},
      {3668, 3668},
      {1311, 1312},
      {1300, 1300},
      {1297, 1297},
      {802, 802},
  });
  return map;
}

// The interface file is loaded in file order from 4793, for the DOS and the
// Windows base set alike; the DOS file merely lacks the last six (logos).
const std::vector<uint16_t>& trgi_map() {
  static const std::vector<uint16_t> map = expand({{4793, 4895}});
  return map;
}

}  // namespace

const std::vector<ClimateMap>& climate_maps() {
  static const std::vector<ClimateMap> rows = {
      {"trgc", &trgc_map(), 1},  {"trgcr", &trgc_map(), 1}, {"trgh", &trgh_map(), 2},
      {"trghr", &trgh_map(), 2}, {"trgt", &trgt_map(), 3},  {"trgtr", &trgt_map(), 3},
      {"trgi", &trgi_map(), 0},  {"trgir", &trgi_map(), 0},
  };
  return rows;
}

// The lengths must agree first: strncasecmp over the given length alone would let "trg", or an
// empty name, match the first row.
const ClimateMap* find_climate_map(std::string_view base_name) {
  for (const ClimateMap& row : climate_maps()) {
    if (base_name.size() == std::strlen(row.base_name) &&
        strncasecmp(row.base_name, base_name.data(), base_name.size()) == 0)
      return &row;
  }
  return nullptr;
}

// A null map, from kOff or an unknown name, makes renumber() leave entries alone and climate_of()
// give 0.
Renumbering start_renumbering(std::string_view base_name, Mapping mapping) {
  Renumbering r;
  if (mapping == Mapping::kUse) r.map = find_climate_map(base_name);
  return r;
}

void renumber(const Renumbering& r, SpriteEntry* entry) {
  if (!r.map) return;
  const std::vector<uint16_t>& map = *r.map->map;
  // Written anywhere, a sprite the game has no place for would replace an
  // unrelated one: sprite 0 (the mouse pointer) or its own number.
  if (entry->grd_number >= map.size()) {
    entry->left_out = true;
    return;
  }
  entry->target_number = map[entry->grd_number];
}

void LeftOutTally::add(const Renumbering& r, const SpriteTable& sprites) {
  // Without a map nothing is left out: no pass over a large block.
  if (!r.map) return;
  LeftOutSprites* kept = nullptr;
  for (const SpriteEntry& e : sprites) {
    if (!e.left_out) continue;
    if (!kept) {
      auto same = std::find_if(files.begin(), files.end(), [&](const LeftOutSprites& f) {
        return f.base_name == r.map->base_name;
      });
      if (same == files.end()) {
        same = files.insert(files.end(), LeftOutSprites());
        same->base_name = r.map->base_name;
      }
      kept = &*same;
    }
    ++kept->count;
    kept->indices.push_back(e.grd_number);
  }
  if (!kept) return;
  std::sort(kept->indices.begin(), kept->indices.end());
  kept->indices.erase(std::unique(kept->indices.begin(), kept->indices.end()), kept->indices.end());
}
