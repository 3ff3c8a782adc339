#include "driver/convert.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "support/grd_builder.h"
#include "support/recording_report.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

size_t open_descriptors() {
#ifdef _WIN32
  DWORD handles = 0;
  GetProcessHandleCount(GetCurrentProcess(), &handles);
  return handles;
#else
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++n;
  }
  return n;
#endif
}

// Runs the driver in a scratch directory holding `files`.
struct RunResult {
  RunOutcome outcome;
  RecordingReport report;
};

RunResult run_in_scratch(RunSettings settings,
                         const std::vector<std::pair<std::string, Bytes>>& files) {
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  for (const auto& [name, bytes] : files) EXPECT_TRUE(write_file(name, bytes));
  RunResult r;
  r.outcome = convert_inputs(settings, r.report);
  std::filesystem::current_path(was);
  return r;
}

// A run that fails part way (here an input that is missing) ends on the spot,
// but must not leave its output open: run after run in one process, as the
// whole-run fuzz target does, each would keep a file and its buffer.
TEST(ConvertInputs, AFailedRunLeavesNoOutputOpen) {
  const struct {
    const char* what;
    bool one_grf;
  } cases[] = {{"one GRF file", true}, {"a file per block", false}};
  for (const auto& c : cases) {
    RunSettings settings;
    settings.one_grf = c.one_grf;
    settings.inputs = {"missing.grd", "good.grd"};  // the last input is read first
    size_t before = open_descriptors();
    RunResult r = run_in_scratch(settings, {{"good.grd", climate_pair_grd()}});
    EXPECT_EQ(r.outcome, RunOutcome::kFailed) << c.what;
    EXPECT_EQ(open_descriptors(), before) << c.what;
    ASSERT_EQ(r.report.problems.size(), 1u) << c.what;
    EXPECT_EQ(r.report.problems[0].kind, ProblemKind::kCannotOpenInput) << c.what;
    EXPECT_EQ(r.report.problems[0].path, "missing.grd") << c.what;
  }
}

// What a run tells, in order, as a second reporter sees it: the blocks with
// where they go, the files written, every table let go of once, and the
// problems with where they were found.
TEST(ConvertInputs, TellsBlocksFilesAndProblemsInOrder) {
  Bytes good = grd_block("trgcr", {{100, pseudo_record({1})}, {101, pseudo_record({2})}});
  Bytes bad_version = grd_block("trgc", {{1, pseudo_record({3})}}, 2);
  RunSettings settings;
  settings.identity.grfid = {'D', 'W', 1, 0};
  settings.inputs = {"a.grd", "b.grd"};
  RunResult r = run_in_scratch(settings, {{"a.grd", cat({good, bad_version})}, {"b.grd", good}});
  EXPECT_EQ(r.outcome, RunOutcome::kFaulted);
  EXPECT_EQ(r.report.events,
            "opening b.grd; from trgcr; reading 2; items 2/2; done; map trgcr; "
            "block 0; items 2/2; done; renaming diffweld.tmp b.grf; "
            "written b.grf; released; "
            "opening a.grd; from trgcr; reading 2; items 2/2; done; map trgcr; "
            "block 0; items 2/2; done; renaming diffweld.tmp a.grf; "
            "written a.grf; released; problem; shared 1; ended");
  ASSERT_EQ(r.report.blocks.size(), 2u);
  EXPECT_EQ(r.report.blocks[0].climate, 1);
  EXPECT_EQ(r.report.blocks[0].sprites, 2u);
  ASSERT_EQ(r.report.problems.size(), 1u);
  const Problem& p = r.report.problems[0];
  EXPECT_EQ(p.kind, ProblemKind::kUnknownVersion);
  EXPECT_EQ(p.path, "a.grd");
  EXPECT_EQ(p.block, 1);
  EXPECT_EQ(p.value, 2u);
  EXPECT_EQ(p.offset, static_cast<int64_t>(good.size() + 6));
}

// Each input's files take the IDs after those of the input read before it
// (an input that shows no block of sprites takes none), the inputs counted
// by their places: settings copied with their paths, as the page and the
// players' door copy them, number the files alike.
TEST(ConvertInputs, EachInputsFilesTakeTheIdsAfterThoseBefore) {
  struct Files : Report {
    std::vector<std::pair<std::string, std::array<uint8_t, 4>>> written;
    std::optional<std::array<uint8_t, 4>> next;
    void tell(const Event& event) override {
      if (const auto* file = std::get_if<FileWritten>(&event))
        written.emplace_back(std::string(file->name), file->grfid);
      if (const auto* end = std::get_if<RunEnded>(&event)) next = end->next_grfid;
    }
  };
  Bytes block = grd_block("trgcr", {{100, pseudo_record({1})}});
  RunSettings given;
  given.identity.grfid = {'D', 'W', 1, 0xFF};
  given.ids_per_input = true;
  given.inputs = {"a.grd", "none.grd", "b.grd"};
  RunSettings copied = given;
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  ASSERT_TRUE(write_file("a.grd", cat({block, block})));
  ASSERT_TRUE(write_file("none.grd", grd_block("trgcr", {})));
  ASSERT_TRUE(write_file("b.grd", cat({block, block, block})));
  Files files;
  RunOutcome outcome = convert_inputs(copied, files);
  std::filesystem::current_path(was);
  EXPECT_EQ(outcome, RunOutcome::kCompleted);
  const std::vector<std::pair<std::string, std::array<uint8_t, 4>>> want = {
      {"b.grf", {'D', 'W', 0x01, 0xFF}},  {"b1.grf", {'D', 'W', 0x01, 0x00}},
      {"b2.grf", {'D', 'W', 0x01, 0x01}}, {"a.grf", {'D', 'W', 0x02, 0x02}},
      {"a1.grf", {'D', 'W', 0x02, 0x03}},
  };
  EXPECT_EQ(files.written, want);
  EXPECT_EQ(files.next, (std::array<uint8_t, 4>{'D', 'W', 0x02, 0x04}));
}

}  // namespace
