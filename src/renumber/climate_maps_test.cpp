/*
 * Checks the expanded tables directly, then the renumbering of whole tables through a helper that
 * feeds numbers in and gathers the targets, the climate and the reported text. Expected values are
 * literal numbers, so a group shifted or lost in a table shows up as a wrong size or a wrong
 * target.
 */
#include "renumber/climate_maps.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/recording_report.h"

namespace {

// Number and target start out equal, so an entry that renumber() leaves alone shows up with its
// own number.
SpriteTable table_of(std::initializer_list<uint16_t> numbers) {
  SpriteTable t;
  for (uint16_t n : numbers) {
    SpriteEntry& e = t.emplace_back();
    e.grd_number = e.target_number = n;
  }
  return t;
}

std::vector<uint16_t> targets(const SpriteTable& t) {
  std::vector<uint16_t> r;
  for (const SpriteEntry& e : t) r.push_back(e.target_number);
  return r;
}

struct Applied {
  uint8_t climate;
  std::vector<uint16_t> targets;
  std::string out;
};

Applied apply(const char* base_name, std::initializer_list<uint16_t> numbers, bool no_map = false) {
  SpriteTable t = table_of(numbers);
  grdtest::RecordingReport report;
  Applied a;
  a.climate = apply_climate_map(&t, base_name, no_map ? Mapping::kOff : Mapping::kUse, report);
  a.out = report.events;
  a.targets = targets(t);
  return a;
}

// Rows come in pairs: i / 2 picks the pair's size and i ^ 1 the partner row, which must point at
// the very same vector, not merely an equal one.
TEST(ClimateMaps, SizesAndSharedMaps) {
  const auto& rows = climate_maps();
  ASSERT_EQ(rows.size(), 8u);
  const size_t sizes[] = {345, 560, 1197, 96};
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].map->size(), sizes[i / 2]) << rows[i].base_name;
    EXPECT_EQ(rows[i].map->size(), rows[i].highest_index + 1u) << rows[i].base_name;
    EXPECT_EQ(rows[i].map, rows[i ^ 1].map) << rows[i].base_name;
  }
}

// Includes first and last indices of groups, where a slip in a table would show: trgt 1065 ends
// the group that starts at 902, so it gives 2437 + 163 = 2600.
TEST(ClimateMaps, Lookups) {
  struct Case {
    const char* base_name;
    uint16_t number;
    uint16_t target;
  } cases[] = {
      {"trgc", 0, 3943},   {"trgc", 56, 3999},  {"trgc", 100, 4027}, {"trgc", 200, 1306},
      {"trgc", 342, 4626}, {"trgc", 343, 0},    {"trgc", 344, 0},    {"trgh", 61, 4000},
      {"trgh", 199, 1351}, {"trgh", 555, 4085}, {"trgh", 556, 4088}, {"trgh", 559, 0},
      {"trgt", 0, 3924},   {"trgt", 85, 4076},  {"trgt", 885, 720},  {"trgt", 1065, 2600},
      {"trgt", 1188, 1},   {"trgt", 1194, 802}, {"trgt", 1195, 0},   {"trgt", 1196, 0},
      {"trgi", 0, 4793},   {"trgi", 90, 4883},  {"trgi", 92, 4895},  {"trgi", 95, 0},
  };
  for (const Case& c : cases) {
    const ClimateMap* row = find_climate_map(c.base_name);
    ASSERT_NE(row, nullptr) << c.base_name;
    EXPECT_EQ((*row->map)[c.number], c.target) << c.base_name << " " << c.number;
  }
}

TEST(ClimateMaps, NamesMatchWholeAndWithoutRegardToCase) {
  for (const char* name : {"TRGCR", "trgcr", "TrgCr"}) {
    Applied a = apply(name, {100, 101, 200});
    EXPECT_EQ(a.climate, 1) << name;
    EXPECT_EQ(a.out, "map trgcr") << name;
    EXPECT_EQ(a.targets, (std::vector<uint16_t>{4027, 4028, 1306})) << name;
  }
  const std::pair<const char*, uint8_t> climates[] = {
      {"trgc", 1}, {"trgh", 2}, {"trghr", 2}, {"trgt", 3}, {"trgtr", 3}, {"trgi", 0}, {"trgir", 0}};
  for (const auto& [name, climate] : climates) EXPECT_EQ(apply(name, {0}).climate, climate) << name;
  // A different last character, a name one character too long, and two that are only the start of
  // a row's name.
  for (const char* name : {"trg1", "trgcx", "trg", ""}) {
    Applied a = apply(name, {100, 101});
    EXPECT_EQ(a.climate, 0) << name;
    EXPECT_EQ(a.out, "") << name;
    EXPECT_EQ(a.targets, (std::vector<uint16_t>{100, 101})) << name;
  }
}

// Climate 0 does not mean that no map was used: the targets change and the map is reported.
TEST(ClimateMaps, TrgiIsRenumberedWithoutClimate) {
  Applied a = apply("trgi", {0, 91});
  EXPECT_EQ(a.climate, 0);
  EXPECT_EQ(a.out, "map trgi");
  EXPECT_EQ(a.targets, (std::vector<uint16_t>{4793, 4894}));
}

// The trgc map ends at 344, so 345 sets past_end; the 101 after it would otherwise become 4028.
TEST(ClimateMaps, NumberBeyondTheMapStopsRenumbering) {
  Applied a = apply("trgc", {100, 345, 101});
  EXPECT_EQ(a.targets, (std::vector<uint16_t>{4027, 345, 101}));
}

TEST(ClimateMaps, DisabledMapsChangeNothing) {
  Applied a = apply("trgcr", {100, 101, 200}, true);
  EXPECT_EQ(a.climate, 0);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.targets, (std::vector<uint16_t>{100, 101, 200}));
}

}  // namespace
