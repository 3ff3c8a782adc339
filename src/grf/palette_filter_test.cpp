#include "grf/palette_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NextStage : public BlockSink {
 public:
  void begin_sprites(const BlockHead& head) override {
    told.push_back("begin " + std::string(head.base_name));
  }
  void take(SpriteTable* sprites, const uint8_t*, const io::Lease&) override {
    told.push_back("take " + std::to_string(sprites->back().grd_number));
  }
  std::vector<std::string> told;
};

// Only the blocks of the run's palette go on, whole; a block of the other
// is passed over, however its name is written, and the next block of the
// run's palette goes on again.
TEST(PaletteFilter, PassesOverTheBlocksOfTheOtherPalette) {
  for (MarkedPalette only : {MarkedPalette::kDos, MarkedPalette::kWindows}) {
    NextStage next;
    PaletteFilter filter(only, next);
    std::vector<std::string> want;
    for (const char* name : {"trgc", "TRGCR", "trgt", "trgtr"}) {
      SpriteTable table(1);
      table[0].grd_number = 5;
      uint8_t record = 0;
      filter.begin_sprites({0, name, 1});
      filter.take(&table, &record, io::Lease());
      bool windows = std::string(name).back() == 'r' || std::string(name).back() == 'R';
      bool ours = windows == (only == MarkedPalette::kWindows);
      EXPECT_EQ(filter.passed_over(), !ours) << name;
      if (ours) {
        want.push_back("begin " + std::string(name));
        want.push_back("take 5");
      }
    }
    EXPECT_EQ(next.told, want);
  }
}

}  // namespace
