/*
 * Checks the GRFID built from initials and two numbers, and that the name and description carry
 * over.
 */
#include "driver/run_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(RunSettings, GrfIdentityFromTheCommandLineValues) {
  struct Case {
    // Only the first two initials count; a missing second one leaves a zero byte.
    std::string_view initials;
    // Only the low eight bits are expected in the GRFID: 300 (0x12C) gives 0x2C, -1 gives 0xFF.
    int16_t first, second;
    std::array<uint8_t, 4> grfid;
  } cases[] = {
      {"\xFF\xFF", 255, 255, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"AB", 300, 16, {'A', 'B', 0x2C, 0x10}},
      {"ABC", 1, 2, {'A', 'B', 0x01, 0x02}},
      {"X", 1, 2, {'X', 0x00, 0x01, 0x02}},
      {"", 1, -1, {0x00, 0x00, 0x01, 0xFF}},
  };
  for (const Case& c : cases) {
    RunSettings s;
    s.initials.assign(c.initials.data(), c.initials.size());
    s.firstbyte = c.first;
    s.secondbyte = c.second;
    s.name = std::string(1, 'N');  // not a literal: GCC 12 warns falsely (-Wrestrict)
    s.description = std::string(1, 'D');
    GrfIdentity identity = grf_identity(s);
    EXPECT_EQ(identity.grfid, c.grfid) << c.grfid[0];
    EXPECT_EQ(identity.name, "N");
    EXPECT_EQ(identity.description, "D");
  }
  EXPECT_EQ(grf_identity(RunSettings()).description, "Created by DIFFWELD");
}

}  // namespace
