#include "renumber/renumber_stage.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The next stage, as an output stage sees the sprites: what it is told, in
// order, and for each sprite its target and whether it starts a run.
class NextStage : public SpriteSink {
 public:
  explicit NextStage(bool records) : records_(records) {}
  bool takes_records() const override { return records_; }
  void start_block(const BlockStart& b) override {
    told.push_back("start " + std::to_string(b.index) + " " + std::string(b.base_name) + " " +
                   std::to_string(b.climate));
  }
  void take_sprite(const SpriteEntry& e, const uint8_t* record, bool starts_run,
                   const io::Lease&) override {
    told.push_back((starts_run ? "head " : "next ") + std::to_string(e.target_number) + " " +
                   std::to_string(*record));
  }
  std::vector<std::string> told;

 private:
  bool records_;
};

// Feeds a block to the stage as the reader does: one entry at a time added
// to a table that starts small and moves as it grows. Each record is one
// byte, the entry's place in the block.
SpriteTable feed(RenumberStage* stage, const std::string& base_name, int index,
                 const std::vector<uint16_t>& numbers) {
  SpriteTable table;
  table.reserve(1);
  stage->begin_sprites({index, base_name, static_cast<uint16_t>(numbers.size())});
  for (uint16_t n : numbers) {
    table.push_back({.stored_length = 1, .grd_number = n, .target_number = n, .run_length = 0});
    uint8_t record = static_cast<uint8_t>(table.size() - 1);
    stage->take(&table, &record, io::Lease());
  }
  return table;
}

std::vector<uint16_t> run_lengths(const SpriteTable& table) {
  std::vector<uint16_t> r;
  for (const SpriteEntry& e : table) r.push_back(e.run_length);
  return r;
}

// Each sprite is renumbered through its base file's map and handed on as it
// comes, the head of a run or the next of one; a sprite the game has no
// place for goes no further and parts no run; the runs' lengths stand on
// their heads in the table.
TEST(RenumberStage, HandsOnRenumberedSpritesInRuns) {
  const ClimateMap* map = find_climate_map("trgcr");
  ASSERT_TRUE(map);
  auto target = [map](uint16_t n) { return std::to_string((*map->map)[n]); };
  uint16_t nowhere = static_cast<uint16_t>(map->map->size());  // past the map's end
  NextStage next(true);
  RenumberStage stage(Mapping::kUse, next);
  SpriteTable table = feed(&stage, "trgcr", 2, {100, 101, nowhere, 102, 200});
  ASSERT_EQ(target(101), std::to_string(std::stoi(target(100)) + 1));
  ASSERT_EQ(target(102), std::to_string(std::stoi(target(101)) + 1));
  std::vector<std::string> want = {"start 2 trgcr 1", "head " + target(100) + " 0",
                                   "next " + target(101) + " 1", "next " + target(102) + " 3",
                                   "head " + target(200) + " 4"};
  EXPECT_EQ(next.told, want);
  EXPECT_EQ(run_lengths(table), (std::vector<uint16_t>{2, 0, 0, 0, 0}));
  EXPECT_TRUE(table[2].left_out);
  EXPECT_EQ(stage.renumbering().map, map);

  // The next block starts afresh: its first sprite heads a run of its own.
  next.told.clear();
  table = feed(&stage, "trgcr", 3, {103});
  EXPECT_EQ(next.told, (std::vector<std::string>{"start 3 trgcr 1", "head " + target(103) + " 0"}));
}

// Without maps every sprite keeps its number and the block has no climate;
// a stage that takes no records (a listing, a preview) is only told of the
// block, yet the table's runs are found all the same; a block without
// sprites starts nothing.
TEST(RenumberStage, WhatEachKindOfNextStageIsTold) {
  NextStage records(true);
  RenumberStage off(Mapping::kOff, records);
  SpriteTable table = feed(&off, "trgcr", 0, {7, 8, 8});
  EXPECT_EQ(records.told,
            (std::vector<std::string>{"start 0 trgcr 0", "head 7 0", "next 8 1", "head 8 2"}));
  EXPECT_FALSE(off.renumbering().map);

  NextStage listing(false);
  RenumberStage stage(Mapping::kUse, listing);
  table = feed(&stage, "unknown", 1, {7, 8, 9, 20});
  EXPECT_EQ(listing.told, (std::vector<std::string>{"start 1 unknown 0"}));
  EXPECT_EQ(run_lengths(table), (std::vector<uint16_t>{2, 0, 0, 0}));

  listing.told.clear();
  feed(&stage, "trgcr", 2, {});
  EXPECT_TRUE(listing.told.empty());
}

}  // namespace
