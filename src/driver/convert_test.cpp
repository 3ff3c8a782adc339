#include "driver/convert.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>

#include "common/console_report.h"
#include "support/grd_builder.h"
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

// A run that fails part way (here an input that is missing) ends on the spot,
// but must not leave its output open: run after run in one process, as the
// whole-run fuzz target does, each would keep a file and its buffer.
TEST(ConvertInputs, AFailedRunLeavesNoOutputOpen) {
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  ASSERT_TRUE(write_file("good.grd", sample_grd()));
  const struct {
    const char* what;
    bool one_grf;
  } cases[] = {{"one GRF file", true}, {"a file per block", false}};
  for (const auto& c : cases) {
    RunSettings settings;
    settings.one_grf = c.one_grf;
    settings.inputs = {"missing.grd", "good.grd"};  // the last input is read first
    size_t before = open_descriptors();
    testing::internal::CaptureStdout();
    ConsoleReport report;
    RunOutcome outcome = convert_inputs(settings, report);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome, RunOutcome::kFailed) << c.what;
    EXPECT_EQ(open_descriptors(), before) << c.what;
  }
  std::filesystem::current_path(was);
}

}  // namespace
