#include "cli/console_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

template <typename Draw>
std::string printed(Draw draw) {
  testing::internal::CaptureStdout();
  draw();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// The bars a loop of `count` items draws, one per item, written the plain way.
std::string bars_one_by_one(uint32_t count) {
  std::string bars;
  for (uint32_t i = 0; count > 1 && i < count; ++i) {
    int percent = static_cast<int>(uint64_t{i} * 100 / (count - 1));
    char line[64];
    std::snprintf(line, sizeof line, " %3d%% [%s%s]\r", percent,
                  std::string(percent / 4, '=').c_str(),
                  std::string(25 - percent / 4, ' ').c_str());
    bars += line;
  }
  return bars;
}

// A loop's bars drawn from its counts (runs of a repeated figure in one go,
// written in pieces of at most 120 bars) are byte for byte the bars drawn
// one per item, however the counts come: item by item through CountTeller,
// all at once, or in uneven steps; below and above 100 items, and with
// repeats that end inside and on the edge of a piece.
TEST(ConsoleReport, BarsFromCountsAreTheBarsDrawnOneByOne) {
  for (uint32_t count : {0u, 1u, 2u, 3u, 100u, 101u, 122u, 12101u, 24200u, 65535u}) {
    std::string want = bars_one_by_one(count);
    std::string by_teller = printed([count] {
      ConsoleReport report;
      CountTeller bar(report, count);
      for (uint32_t i = 0; i < count; ++i) bar.item(i);
    });
    std::string at_once = printed([count] {
      ConsoleReport report;
      report.tell(ItemsReached{count, count});
    });
    std::string in_steps = printed([count] {
      ConsoleReport report;
      for (uint32_t reached = 0; reached < count; reached = std::min(count, reached * 3 + 7))
        report.tell(ItemsReached{reached, count});
      report.tell(ItemsReached{count, count});
    });
    EXPECT_EQ(by_teller.size(), count > 1 ? count * 34u : 0u) << count;
    EXPECT_TRUE(by_teller == want) << count;
    EXPECT_TRUE(at_once == want) << count;
    EXPECT_TRUE(in_steps == want) << count;
  }
}

// Show mode's listing, formatted by hand in pieces of 4 KiB, is byte for
// byte the listing written the plain way: left-out sprites, the widest
// numbers, four to a line, and tables whose text ends inside, on and past
// the edge of a piece.
TEST(ConsoleReport, ListingIsTheListingWrittenThePlainWay) {
  for (size_t count : {0u, 1u, 4u, 5u, 163u, 164u, 165u, 700u, 3000u}) {
    SpriteTable table;
    std::string want = "Sprites:\n";
    for (size_t i = 0; i < count; ++i) {
      SpriteEntry& e = table.emplace_back();
      e.grd_number = static_cast<uint16_t>(i % 7 == 0 ? 65535 - i : i);
      e.target_number = static_cast<uint16_t>(i % 3 == 0 ? 65535 : i * 11);
      e.run_length = static_cast<uint16_t>(i % 5 == 0 ? 253 : 0);
      e.left_out = i % 13 == 6;
      char entry[64];
      if (e.left_out)
        std::snprintf(entry, sizeof entry, "%u ->left out, ", unsigned{e.grd_number});
      else
        std::snprintf(entry, sizeof entry, "%u ->%u (%u), ", unsigned{e.grd_number},
                      unsigned{e.target_number}, unsigned{e.run_length});
      want += entry;
      if ((i + 1) % 4 == 0) want += '\n';
    }
    want += '\n';
    std::string got = printed([&table] {
      ConsoleReport report;
      report.tell(SpritesListed{table});
    });
    EXPECT_TRUE(got == want) << count;
  }
}

}  // namespace
