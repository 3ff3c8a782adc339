#include "renumber/runs.h"

#include <gtest/gtest.h>

namespace {

// The run lengths of entries added one by one as they are read, the table
// growing (and moving) under the grouper; the heads found must be those the
// lengths say.
std::vector<uint16_t> run_lengths(const std::vector<uint16_t>& targets) {
  SpriteTable t;
  RunGrouper grouper;
  std::vector<bool> starts;
  for (uint16_t n : targets) {
    t.emplace_back().target_number = n;
    starts.push_back(add_to_runs(&grouper, &t));
  }
  std::vector<uint16_t> r;
  size_t next_head = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(starts[i], i == next_head) << i;
    if (i == next_head) next_head += t[i].run_length + 1u;
    r.push_back(t[i].run_length);
  }
  return r;
}

std::vector<uint16_t> consecutive(uint16_t first, int count) {
  std::vector<uint16_t> r;
  for (int i = 0; i < count; ++i) r.push_back(static_cast<uint16_t>(first + i));
  return r;
}

TEST(AddToRuns, Table) {
  struct Case {
    const char* what;
    std::vector<uint16_t> targets;
    std::vector<uint16_t> lengths;
  } cases[] = {
      {"empty", {}, {}},
      {"one", {9}, {0}},
      {"gap", {10, 11, 12, 20}, {2, 0, 0, 0}},
      {"equal numbers do not join", {5, 5}, {0, 0}},
      {"descending numbers do not join", {7, 6}, {0, 0}},
      {"no wrap from 0xFFFF to 0", {0xFFFE, 0xFFFF, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(run_lengths(c.targets), c.lengths) << c.what;
}

TEST(AddToRuns, RunsHoldAtMost254Entries) {
  std::vector<uint16_t> lengths = run_lengths(consecutive(1000, 300));
  EXPECT_EQ(lengths[0], 253);
  EXPECT_EQ(lengths[254], 45);
  for (size_t i = 0; i < lengths.size(); ++i) {
    if (i != 0 && i != 254) {
      EXPECT_EQ(lengths[i], 0) << i;
    }
  }
  // A number that continues a full run still starts a new one.
  std::vector<uint16_t> full = consecutive(1, 254);
  full.push_back(255);
  full.push_back(256);
  lengths = run_lengths(full);
  EXPECT_EQ(lengths[0], 253);
  EXPECT_EQ(lengths[254], 1);
}

}  // namespace
