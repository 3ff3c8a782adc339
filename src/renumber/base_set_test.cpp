#include "renumber/base_set.h"

#include <gtest/gtest.h>

#include "renumber/climate_maps.h"

namespace {

TEST(BaseSet, KnowsTheFilesOfTheOriginalGameAndOfOpenGfx) {
  using enum BaseRole;
  using enum BaseSetKind;
  struct Case {
    const char* name;
    std::optional<BaseFile> file;
  };
  const Case cases[] = {
      {"TRG1.GRF", BaseFile{kBase, kOriginalDos}},
      {"trg1r.grf", BaseFile{kBase, kOriginalWindows}},
      {"C:\\Games\\TTD\\TRGIR.GRF", BaseFile{kLogos, kOriginalWindows}},
      {"baseset/opengfx/ogfx1_base.grf", BaseFile{kBase, kOpenGfx}},
      {"OGFXC_ARCTIC.GRF", BaseFile{kArctic, kOpenGfx}},
      {"ogfxh_tropical.grf", BaseFile{kTropic, kOpenGfx}},
      {"trgtr.grf", BaseFile{kToyland, kOriginalWindows}},
      {"ogfxe_extra.grf", std::nullopt},
      {"trg1.grd", std::nullopt},
      {"trgx.grf", std::nullopt},
      {"mytrg1.grf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(base_file_of(c.name), c.file) << c.name;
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
