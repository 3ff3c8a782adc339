#include "grf/output_plan.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The last byte starts at FE, so a step of two already overflows it and tells wrapping from
// carrying.
OutputOptions options_for(bool one_grf, bool ids_per_input) {
  OutputOptions o;
  o.identity.grfid = {'D', 'W', 0x01, 0xFE};
  o.one_grf = one_grf;
  o.ids_per_input = ids_per_input;
  o.inputs = {"a.grd", "dir/b.exe"};
  return o;
}

using Id = std::array<uint8_t, 4>;

TEST(OutputPlan, NamesEachBlocksFile) {
  OutputPlan per_block(options_for(false, false));
  EXPECT_EQ(per_block.file_for("dir/b.exe", 0), "dir/b.grf");
  EXPECT_EQ(per_block.file_for("dir/b.exe", 2), "dir/b2.grf");
  EXPECT_EQ(per_block.grfid_for(2), (Id{'D', 'W', 0x01, 0x00}));  // the last byte wraps

  // The index is ignored here: block 3 gets the name and ID of block 0.
  OutputPlan one(options_for(true, true));
  EXPECT_EQ(one.file_for("dir/b.exe", 3), "a.grf") << "one file is named after the first input";
  EXPECT_EQ(one.grfid_for(3), (Id{'D', 'W', 0x01, 0xFE}));

  OutputOptions named = options_for(false, false);
  named.output_name = "x.grf";
  EXPECT_EQ(OutputPlan(named).file_for("a.grd", 1), "x1.grf");

  OutputPlan listing;
  EXPECT_EQ(listing.file_for("a.grd", 0), "");
  EXPECT_FALSE(listing.grfid_for(0));
}

// A block whose name a file of the run holds goes into that name with _2
// added, or the first of _3, _4, ... that no file of the run holds; names
// alike but for letter case or "." folders are one name, as on Windows.
TEST(OutputPlan, NeverNamesAFileOfTheRunTwice) {
  struct Case {
    std::vector<std::string> written;  // files of the run so far
    std::string input;
    int index;
    std::string name, taken;  // taken: empty when the name was free
  } cases[] = {
      {{"set11.grf"}, "set1.grd", 0, "set1.grf", ""},
      {{"set11.grf"}, "set1.grd", 1, "set11_2.grf", "set11.grf"},
      {{"set11.grf", "set11_2.grf", "SET11_3.GRF"}, "set1.grd", 1, "set11_4.grf", "set11.grf"},
      {{"dir/X.grf"}, "./dir//x.grd", 0, "./dir//x_2.grf", "./dir//x.grf"},
      {{"/x.grf"}, "x.grd", 0, "x.grf", ""},
      {{"x.grf"}, "x.exe", 0, "x_2.grf", "x.grf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input + " block " + std::to_string(c.index));
    OutputPlan plan(options_for(false, false));
    for (const std::string& name : c.written) plan.wrote(name, "other.grd", 3);
    BlockFile file = plan.place(c.input, c.index);
    EXPECT_EQ(file.name, c.name);
    EXPECT_EQ(plan.file_for(c.input, c.index), c.name);
    EXPECT_EQ(file.taken, c.taken);
    if (!c.taken.empty()) {
      EXPECT_EQ(file.holder.input, "other.grd");
      EXPECT_EQ(file.holder.index, 3);
    }
  }
}

// With an ID range per input, each input's files start after the IDs of the
// blocks of the inputs met before it (at least one each), carrying into the
// third byte; an input that shows no block takes no range; one file for all
// takes one ID whatever the inputs.
TEST(OutputPlan, EachInputTakesTheIdsAfterThoseBefore) {
  OutputOptions o = options_for(false, true);
  OutputPlan plan(o);
  plan.start_input(1);
  plan.start_block(0);
  plan.start_block(1);
  plan.start_block(2);
  EXPECT_EQ(plan.grfid_for(2), (Id{'D', 'W', 0x01, 0x00}));
  EXPECT_EQ(plan.next_input_grfid(), (Id{'D', 'W', 0x02, 0x01}));
  plan.start_input(0);
  EXPECT_EQ(plan.grfid_for(2), (Id{'D', 'W', 0x01, 0x00})) << "no block of it met yet";
  plan.start_block(0);
  EXPECT_EQ(plan.grfid_for(0), (Id{'D', 'W', 0x02, 0x01})) << "three IDs after 01 FE";
  EXPECT_EQ(plan.next_input_grfid(), (Id{'D', 'W', 0x02, 0x02}));

  OutputPlan skipping(o);
  skipping.start_input(2);
  skipping.start_block(0);
  skipping.start_input(1);  // shows no block
  skipping.start_input(0);
  skipping.start_block(0);
  EXPECT_EQ(skipping.grfid_for(0), (Id{'D', 'W', 0x01, 0xFF}));

  OutputOptions same = options_for(false, false);
  OutputPlan shared(same);
  shared.start_input(1);
  shared.start_block(4);
  shared.start_input(0);
  shared.start_block(0);
  EXPECT_EQ(shared.grfid_for(0), (Id{'D', 'W', 0x01, 0xFE})) << "without the option, IDs repeat";
  EXPECT_EQ(shared.next_input_grfid(), (Id{'D', 'W', 0x01, 0xFF}))
      << "a range per input all the same";
  EXPECT_EQ(OutputPlan(same).next_input_grfid(), (Id{'D', 'W', 0x01, 0xFE})) << "no input met";

  OutputOptions one = options_for(true, true);
  OutputPlan single(one);
  single.start_input(1);
  single.start_block(4);
  single.start_input(0);
  single.start_block(0);
  EXPECT_EQ(single.grfid_for(0), (Id{'D', 'W', 0x01, 0xFE}));
  EXPECT_EQ(single.next_input_grfid(), (Id{'D', 'W', 0x01, 0xFE}));
  EXPECT_FALSE(OutputPlan().next_input_grfid());
}

// A caller that holds copies of the options and of the paths (as the page
// and the players' door copy the settings) gets the same names and IDs: the
// plan tells inputs apart by their place, never by where a path lies.
TEST(OutputPlan, CopiedPathsNameTheSameInputs) {
  const OutputOptions given = options_for(false, true);
  OutputOptions copied = given;
  OutputPlan plan(copied);
  std::vector<std::pair<std::string, std::array<uint8_t, 4>>> got;
  for (int input : {1, 0}) {
    plan.start_input(input);
    for (int block = 0; block < 3; ++block) {
      std::string path = given.inputs[static_cast<size_t>(input)];  // a copy for every block
      plan.start_block(block);
      got.emplace_back(plan.file_for(path, block), *plan.grfid_for(block));
      plan.wrote(got.back().first, path, block);
    }
  }
  const std::vector<std::pair<std::string, std::array<uint8_t, 4>>> want = {
      {"dir/b.grf", {'D', 'W', 0x01, 0xFE}},  {"dir/b1.grf", {'D', 'W', 0x01, 0xFF}},
      {"dir/b2.grf", {'D', 'W', 0x01, 0x00}}, {"a.grf", {'D', 'W', 0x02, 0x01}},
      {"a1.grf", {'D', 'W', 0x02, 0x02}},     {"a2.grf", {'D', 'W', 0x02, 0x03}},
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(plan.next_input_grfid(), (Id{'D', 'W', 0x02, 0x04}));
}

}  // namespace
