/*
 * Turns a sprite's number inside a base file into the number the game uses, by indexing into a
 * table. The tables are written as compact groups, spread out into vectors on first use; rows tie
 * each base name to its table, two names sharing one. A block first looks up its row, then sends
 * its sprites through in order, with the map and the past-end flag carried along in a Renumbering.
 */
#include "renumber/climate_maps.h"

#include <strings.h>

#include <cstring>

namespace {

// A range of consecutive map indices whose numbers count up from `first`;
// `first` 0 marks a range of entries that all hold 0.
struct MapGroup {
  uint16_t from, to, first;
};

// Appends the groups end to end without checking where each claims to start, so they must begin at
// 0 and follow each other with no gap or overlap for a number to land on its own entry. {57, 60,
// 2733} puts 2733 to 2736 at indices 57 to 60.
std::vector<uint16_t> expand(std::initializer_list<MapGroup> groups) {
  std::vector<uint16_t> map;
  for (const MapGroup& g : groups) {
    // Both ends count. The counter is wider than `to`, so even a group ending at 65535 would end
    // the loop.
    for (uint32_t i = g.from; i <= g.to; ++i) {
      map.push_back(g.first == 0 ? 0 : static_cast<uint16_t>(g.first + (i - g.from)));
    }
  }
  return map;
}

const std::vector<uint16_t>& trgc_map() {
  static const std::vector<uint16_t> map = expand({
      {0, 56, 3943},    {57, 60, 2733},   {61, 72, 2106},   {73, 114, 4000},  {115, 146, 1087},
      {147, 154, 1382}, {155, 162, 2373}, {163, 194, 1005}, {195, 202, 1301}, {203, 210, 1370},
      {211, 229, 1332}, {230, 237, 2365}, {238, 245, 2389}, {246, 261, 4061}, {262, 268, 2173},
      {269, 283, 2603}, {284, 309, 1175}, {310, 313, 1394}, {314, 321, 2381}, {322, 327, 2072},
      {328, 341, 990},  {342, 342, 4626}, {343, 344, 0},
  });
  return map;
}

const std::vector<uint16_t>& trgh_map() {
  static const std::vector<uint16_t> map = expand({
      {0, 56, 3943},    {57, 60, 2733},   {61, 102, 4000},  {103, 134, 1087}, {135, 142, 1382},
      {143, 150, 2373}, {151, 182, 1005}, {183, 190, 1301}, {191, 198, 1370}, {199, 217, 1351},
      {218, 225, 2365}, {226, 233, 2389}, {234, 249, 4061}, {250, 256, 2173}, {257, 271, 2603},
      {272, 297, 1175}, {298, 301, 1394}, {302, 309, 2381}, {310, 311, 1454}, {312, 387, 4493},
      {388, 406, 1332}, {407, 432, 1037}, {433, 458, 1119}, {459, 484, 1201}, {485, 516, 2397},
      {517, 530, 990},  {531, 534, 1378}, {535, 538, 1390}, {539, 542, 1402}, {543, 554, 2106},
      {555, 555, 4085}, {556, 556, 4088}, {557, 557, 4626}, {558, 559, 0},
  });
  return map;
}

const std::vector<uint16_t>& trgt_map() {
  static const std::vector<uint16_t> map = expand({
      {0, 75, 3924},      {76, 84, 4061},     {85, 85, 4076},     {86, 127, 4000},
      {128, 133, 2072},   {134, 171, 1313},   {172, 173, 1406},   {174, 205, 1005},
      {206, 237, 1087},   {238, 269, 1169},   {270, 270, 2632},   {271, 286, 1275},
      {287, 294, 1370},   {295, 302, 1382},   {303, 310, 1394},   {311, 316, 1063},
      {317, 322, 1145},   {323, 328, 1227},   {329, 340, 1263},   {341, 388, 3741},
      {389, 392, 3901},   {393, 400, 2905},   {401, 416, 3677},   {417, 433, 2633},
      {434, 439, 2659},   {440, 448, 2650},   {449, 460, 2680},   {461, 475, 2665},
      {476, 507, 2692},   {508, 513, 2727},   {514, 542, 2603},   {543, 556, 990},
      {557, 566, 1151},   {567, 576, 1233},   {577, 586, 1069},   {587, 594, 1301},
      {595, 600, 1408},   {601, 760, 3092},   {761, 764, 2733},   {765, 840, 2741},
      {841, 848, 2921},   {849, 856, 2913},   {857, 864, 3017},   {865, 872, 3033},
      {873, 880, 2985},   {881, 884, 3009},   {885, 885, 720},    {886, 887, 2725},
      {888, 888, 1295},   {889, 889, 746},    {890, 891, 749},    {892, 893, 1298},
      {894, 897, 1259},   {898, 901, 1255},   {902, 1065, 2437},  {1066, 1145, 4324},
      {1146, 1177, 2365}, {1178, 1185, 2429}, {1186, 1186, 2010}, {1187, 1187, 742},
      {1188, 1188, 1},    {1189, 1189, 3668}, {1190, 1191, 1311}, {1192, 1192, 1300},
      {1193, 1193, 1297}, {1194, 1194, 802},  {1195, 1196, 0},
  });
  return map;
}

const std::vector<uint16_t>& trgi_map() {
  static const std::vector<uint16_t> map = expand({{0, 90, 4793}, {91, 92, 4894}, {93, 95, 0}});
  return map;
}

}  // namespace

// highest_index must be the vector's size less one, since renumber() checks only against it before
// indexing. The rows are not changed once built, so pointers to them stay good.
const std::vector<ClimateMap>& climate_maps() {
  static const std::vector<ClimateMap> rows = {
      {"trgc", &trgc_map(), 344, 1},  {"trgcr", &trgc_map(), 344, 1},
      {"trgh", &trgh_map(), 559, 2},  {"trghr", &trgh_map(), 559, 2},
      {"trgt", &trgt_map(), 1196, 3}, {"trgtr", &trgt_map(), 1196, 3},
      {"trgi", &trgi_map(), 95, 0},   {"trgir", &trgi_map(), 95, 0},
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

void renumber(Renumbering* r, SpriteEntry* entry) {
  if (!r->map || r->past_end) return;
  // Past the map's end the rest of the block keeps its own numbers.
  if (entry->grd_number > r->map->highest_index) {
    r->past_end = true;
    return;
  }
  // An entry of 0 is applied like the others: number 343 of trgc gets target 0 and does not keep
  // 343.
  entry->target_number = (*r->map->map)[entry->grd_number];
}

// Each table starts afresh, so a sprite past the end in one does not affect the next. The report
// gets the row's own spelling of the name, and is told even when the table is empty.
uint8_t apply_climate_map(SpriteTable* sprites, std::string_view base_name, Mapping mapping,
                          Report& report) {
  Renumbering r = start_renumbering(base_name, mapping);
  if (r.map) report.tell(UsingClimateMap{r.map->base_name});
  for (SpriteEntry& e : *sprites) renumber(&r, &e);
  return climate_of(r);
}
