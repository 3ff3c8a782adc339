#include "renumber/climate_maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "support/recording_report.h"

namespace {

SpriteTable table_of(const std::vector<uint16_t>& numbers) {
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

// A whole table renumbered sprite by sprite, as the run's renumbering stage
// does as they are read, and the map told as the driver tells it. Returns
// the block's climate number.
uint8_t apply_climate_map(SpriteTable* sprites, std::string_view base_name, Mapping mapping,
                          Report& report) {
  Renumbering r = start_renumbering(base_name, mapping);
  if (r.map) report.tell(UsingClimateMap{r.map->base_name});
  for (SpriteEntry& e : *sprites) renumber(r, &e);
  return climate_of(r);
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

std::vector<bool> left_out(const SpriteTable& t) {
  std::vector<bool> r;
  for (const SpriteEntry& e : t) r.push_back(e.left_out);
  return r;
}

// Every index the game loads from each file, and no other: the tables' sizes,
// and within them no sprite 0 (the mouse pointer) and no sprite twice.
TEST(ClimateMaps, SizesAndSharedMaps) {
  const auto& rows = climate_maps();
  ASSERT_EQ(rows.size(), 8u);
  const size_t sizes[] = {343, 558, 1195, 103};
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::vector<uint16_t>& map = *rows[i].map;
    EXPECT_EQ(map.size(), sizes[i / 2]) << rows[i].base_name;
    EXPECT_EQ(rows[i].map, rows[i ^ 1].map) << rows[i].base_name;
    std::vector<uint16_t> sorted = map;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << rows[i].base_name;
    EXPECT_NE(sorted.front(), 0) << rows[i].base_name;
  }
}

// The first and last index of stretches of the game's tables, and the ends.
TEST(ClimateMaps, Lookups) {
  struct Case {
    const char* base_name;
    uint16_t number;
    uint16_t target;
  } cases[] = {
      {"trgc", 0, 3943},   {"trgc", 56, 3999},  {"trgc", 100, 4027},  {"trgc", 200, 1306},
      {"trgc", 341, 1003}, {"trgc", 342, 4626}, {"trgh", 61, 4000},   {"trgh", 199, 1351},
      {"trgh", 555, 4085}, {"trgh", 556, 4088}, {"trgh", 557, 4626},  {"trgt", 0, 3924},
      {"trgt", 85, 4076},  {"trgt", 885, 720},  {"trgt", 1065, 2600}, {"trgt", 1188, 1},
      {"trgt", 1194, 802}, {"trgi", 0, 4793},   {"trgi", 89, 4882},   {"trgi", 91, 4884},
      {"trgi", 96, 4889},  {"trgi", 102, 4895},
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

TEST(ClimateMaps, TrgiIsRenumberedInFileOrderWithoutClimate) {
  Applied a = apply("trgi", {0, 91, 102});
  EXPECT_EQ(a.climate, 0);
  EXPECT_EQ(a.out, "map trgi");
  EXPECT_EQ(a.targets, (std::vector<uint16_t>{4793, 4884, 4895}));
}

// Each entry by its own number, whatever came before it: a number the game
// loads nothing from is left out (keeping its number, which nothing writes),
// and the entries after it are still renumbered.
TEST(ClimateMaps, NumbersTheGameDoesNotLoadAreLeftOut) {
  struct Case {
    const char* base_name;
    std::vector<uint16_t> numbers;
    std::vector<uint16_t> targets;
    std::vector<bool> left_out;
  } cases[] = {
      {"trgc", {100, 343, 101}, {4027, 343, 4028}, {false, true, false}},
      {"trgc", {500, 100}, {500, 4027}, {true, false}},
      {"TRGHR", {558, 559, 557}, {558, 559, 4626}, {true, true, false}},
      {"trgt", {1195, 3981, 1194}, {1195, 3981, 802}, {true, true, false}},
      {"trgir", {103, 102, 65535}, {103, 4895, 65535}, {true, false, true}},
  };
  for (const Case& c : cases) {
    SpriteTable t = table_of(c.numbers);
    grdtest::RecordingReport report;
    apply_climate_map(&t, c.base_name, Mapping::kUse, report);
    EXPECT_EQ(targets(t), c.targets) << c.base_name;
    EXPECT_EQ(left_out(t), c.left_out) << c.base_name;
  }
  // Without a map nothing is left out, not even with the maps off.
  for (auto [name, mapping] : {std::pair{"trg1", Mapping::kUse}, {"trgc", Mapping::kOff}}) {
    SpriteTable t = table_of({343, 5000});
    grdtest::RecordingReport report;
    apply_climate_map(&t, name, mapping, report);
    EXPECT_EQ(left_out(t), (std::vector<bool>{false, false})) << name;
  }
}

// One count per base file for the run, its numbers rising and each once.
TEST(ClimateMaps, LeftOutTallyByBaseFile) {
  LeftOutTally tally;
  for (auto [name, numbers] :
       {std::pair<const char*, std::vector<uint16_t>>{"TRGC", {400, 345, 100, 345}},
        {"trgh", {10}},
        {"trgcr", {343}},
        {"trgc", {1}}}) {
    SpriteTable t = table_of(numbers);
    grdtest::RecordingReport report;
    Renumbering r = start_renumbering(name, Mapping::kUse);
    for (SpriteEntry& e : t) renumber(r, &e);
    tally.add(r, t);
  }
  ASSERT_EQ(tally.files.size(), 2u);
  EXPECT_EQ(tally.files[0].base_name, "trgc");
  EXPECT_EQ(tally.files[0].count, 3u);
  EXPECT_EQ(tally.files[0].indices, (std::vector<uint16_t>{345, 400}));
  EXPECT_EQ(tally.files[1].base_name, "trgcr");
  EXPECT_EQ(tally.files[1].count, 1u);
  EXPECT_EQ(tally.files[1].indices, (std::vector<uint16_t>{343}));
}

TEST(ClimateMaps, DisabledMapsChangeNothing) {
  Applied a = apply("trgcr", {100, 101, 200}, true);
  EXPECT_EQ(a.climate, 0);
  EXPECT_EQ(a.out, "");
  EXPECT_EQ(a.targets, (std::vector<uint16_t>{100, 101, 200}));
}

}  // namespace
