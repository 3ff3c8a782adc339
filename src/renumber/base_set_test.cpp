#include "renumber/base_set.h"

#include <gtest/gtest.h>

#include "renumber/climate_maps.h"

namespace {

TEST(BaseSet, KnowsTheFilesOfTheOriginalGameAndOfOpenGfx) {
  struct Case {
    const char* name;
    std::optional<BaseRole> role;
  };
  const Case cases[] = {
      {"TRG1.GRF", BaseRole::kBase},
      {"trg1r.grf", BaseRole::kBase},
      {"C:\\Games\\TTD\\TRGIR.GRF", BaseRole::kLogos},
      {"baseset/opengfx/ogfx1_base.grf", BaseRole::kBase},
      {"OGFXC_ARCTIC.GRF", BaseRole::kArctic},
      {"ogfxh_tropical.grf", BaseRole::kTropic},
      {"trgtr.grf", BaseRole::kToyland},
      {"ogfxe_extra.grf", std::nullopt},
      {"trg1.grd", std::nullopt},
      {"trgx.grf", std::nullopt},
      {"mytrg1.grf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(base_role_of_file(c.name), c.role) << c.name;
  EXPECT_EQ(base_role_of("TrgC"), BaseRole::kArctic);
  EXPECT_EQ(base_role_of("trghr"), BaseRole::kTropic);
  EXPECT_EQ(base_role_of("trgrr"), std::nullopt);
}

// Every sprite a patch's landscape block replaces is drawn beside the one
// the game showed there: the climate file's sprite of the same index, unless
// a later index of that file is loaded onto the same number.
TEST(BaseSet, FindsWhatTheGameShowsAtEverySpriteTheMapsReplace) {
  const std::pair<const char*, uint8_t> files[] = {{"trgc", 1}, {"trgh", 2}, {"trgt", 3}};
  for (auto [name, climate] : files) {
    SCOPED_TRACE(name);
    const std::vector<uint16_t>& map = *find_climate_map(name)->map;
    for (size_t i = 0; i < map.size(); ++i) {
      std::optional<BaseSprite> found = base_sprite_for(climate, map[i]);
      ASSERT_TRUE(found);
      EXPECT_EQ(found->role, *base_role_of(name));
      EXPECT_EQ(map[found->index], map[i]);
      EXPECT_GE(found->index, i);
    }
  }
  // Elsewhere, and in temperate games, the base and logos files in order.
  EXPECT_EQ(base_sprite_for(0, 3981), (BaseSprite{BaseRole::kBase, 3981}));
  EXPECT_EQ(base_sprite_for(1, 1446), (BaseSprite{BaseRole::kBase, 1446}));
  EXPECT_EQ(base_sprite_for(1, 3981), (BaseSprite{BaseRole::kArctic, 38}));
  EXPECT_EQ(base_sprite_for(3, 4892), (BaseSprite{BaseRole::kLogos, 99}));
  EXPECT_EQ(base_sprite_for(0, 4895), (BaseSprite{BaseRole::kLogos, 102}));
  EXPECT_EQ(base_sprite_for(2, 4896), std::nullopt);
}

}  // namespace
