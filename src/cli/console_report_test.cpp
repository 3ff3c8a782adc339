#include "cli/console_report.h"

#include <gtest/gtest.h>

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

// A loop's bars told through ProgressTeller (a repeated figure in one call,
// written in pieces of at most 120 bars) are byte for byte the bars drawn
// one call per item, whatever the count: below and above 100 items, and
// with repeats that end inside and on the edge of a piece.
TEST(ConsoleReport, BarsToldInRepeatsAreTheBarsDrawnOneByOne) {
  for (uint32_t count : {0u, 1u, 2u, 3u, 100u, 101u, 122u, 12101u, 24200u, 65535u}) {
    std::string one_by_one = printed([count] {
      ConsoleReport report;
      for (uint32_t i = 0; i < count; ++i)
        if (count > 1) report.progress(static_cast<int>(i * 100 / (count - 1)));
    });
    std::string told = printed([count] {
      ConsoleReport report;
      ProgressTeller bar(report, count);
      for (uint32_t i = 0; i < count; ++i) bar.item(i);
    });
    EXPECT_EQ(told.size(), count > 1 ? count * 34u : 0u) << count;
    EXPECT_TRUE(told == one_by_one) << count;
  }
}

}  // namespace
