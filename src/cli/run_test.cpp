#include "cli/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "support/grd_builder.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

int waits = 0;
void count_wait() {
  ++waits;
}

struct Ran {
  std::string out;
  int status;
};

// Runs the tool in this process, in a scratch folder holding a small patch,
// started as `launch` says.
Ran run_in_process(std::vector<const char*> args, const Launch& launch) {
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  EXPECT_TRUE(write_file("patch.grd", grd_block("trgcr", {{100, pseudo_record({1})}})));
  args.insert(args.begin(), "diffweld");
  testing::internal::CaptureStdout();
  int status = run_tool(static_cast<int>(args.size()), args.data(), nullptr, launch);
  std::fflush(stdout);
  Ran ran{testing::internal::GetCapturedStdout(), status};
  std::filesystem::current_path(was);
  return ran;
}

// Started from Explorer the window closes when the tool ends: the run ends
// by asking for Enter, and without arguments says how to give it a patch.
// Started any other way, not a byte changes.
TEST(Run, InAConsoleWindowOfItsOwnWaitsForEnter) {
  const std::string kPrompt = "\nPress Enter to close this window.";
  const std::string kHow =
      "To convert a patch, drop its .grd or .exe file onto diffweld.exe in Explorer.\n"
      "The GRF files are written beside the patch. For the options above, open a\n"
      "Command Prompt and run diffweld there.\n";
  const Launch own{.own_window = true, .wait_for_enter = count_wait};
  const Launch other{.own_window = false, .wait_for_enter = count_wait};
  struct Case {
    std::vector<const char*> args;
    std::string added;  // after what the run prints when not in a window of its own
  } cases[] = {
      {{}, kHow + kPrompt},           {{"patch.grd"}, kPrompt},   {{"-1", "patch.grd"}, kPrompt},
      {{"-s", "patch.grd"}, kPrompt}, {{"missing.grd"}, kPrompt},
  };
  for (const Case& c : cases) {
    waits = 0;
    Ran plain = run_in_process(c.args, other);
    EXPECT_EQ(waits, 0);
    Ran alone = run_in_process(c.args, own);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(alone.out, plain.out + c.added);
    EXPECT_EQ(alone.status, plain.status);
  }
  // The default is the console tool as it always was.
  EXPECT_EQ(run_in_process({"patch.grd"}, {}).out, run_in_process({"patch.grd"}, other).out);
}

// Dropped files come with full paths, and the current folder may be one
// the player cannot write to: the files, the temporary one too, go beside
// the patch.
TEST(Run, DroppedFilesConvertBesideThePatch) {
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::path patches = dir.path / "my patches";
  std::filesystem::path start = dir.path / "start";
  std::filesystem::create_directories(patches);
  // A folder in the temporary file's place: nothing can be written there.
  std::filesystem::create_directories(start / "diffweld.tmp");
  Bytes patch = cat({grd_block("trgcr", {{100, pseudo_record({1})}}),
                     grd_block("trgca", {{100, pseudo_record({2})}}, 1)});
  ASSERT_TRUE(write_file((patches / "a.grd").string(), patch));
  ASSERT_TRUE(write_file((patches / "b.grd").string(), patch));
  ASSERT_TRUE(write_file((patches / "c.grd").string(), patch));
  std::string a = (patches / "a.grd").string();
  std::string b = (patches / "b.grd").string();
  std::string c = (patches / "c.grd").string();
  for (std::vector<const char*> args : {std::vector<const char*>{"diffweld", a.c_str(), b.c_str()},
                                        std::vector<const char*>{"diffweld", "-1", c.c_str()}}) {
    std::filesystem::current_path(start);
    testing::internal::CaptureStdout();
    int status = run_tool(static_cast<int>(args.size()), args.data(), nullptr,
                          {.own_window = true, .wait_for_enter = count_wait});
    std::string out = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(was);
    EXPECT_EQ(status, 1) << out;
  }
  EXPECT_TRUE(std::filesystem::is_empty(start / "diffweld.tmp"));
  std::vector<std::string> made;
  for (const auto& e : std::filesystem::directory_iterator(patches))
    made.push_back(e.path().filename().string());
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (std::vector<std::string>{"a.grd", "a.grf", "a1.grf", "b.grd", "b.grf", "b1.grf",
                                            "c.grd", "c.grf"}));
}

}  // namespace
