#include "cli/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
      // Runs that convert nothing; those that do are below.
      {{}, kHow + kPrompt},
      {{"-s", "patch.grd"}, kPrompt},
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

// A GRF file's records, each with its payload (after the info byte).
std::vector<Bytes> records_of(const Bytes& grf) {
  std::vector<Bytes> records;
  for (size_t at = 0; at + 3 <= grf.size();) {
    size_t size = grf[at] | grf[at + 1] << 8;
    if (size == 0 || grf[at + 2] != 0xFF) break;  // the end marker or a sprite: the head is over
    records.emplace_back(grf.begin() + static_cast<long>(at + 3),
                         grf.begin() + static_cast<long>(at + 3 + size));
    at += 3 + size;
  }
  return records;
}

// What a file's head says: its GRFID as the tool prints it, and the palette
// its palette record names ('D', 'W'; 0 when it has none).
struct Head {
  std::string grfid;
  char palette = 0;
};

Head head_of(const std::filesystem::path& file) {
  Head head;
  for (const Bytes& r : records_of(read_file(file))) {
    if (r.size() >= 6 && r[0] == 0x08) {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", r[2], r[3], r[4], r[5]);
      head.grfid = hex;
      break;  // the game reads no further while it scans a file
    }
    if (r.size() == 16 && r[0] == 0x14 &&
        Bytes(r.begin() + 1, r.begin() + 11) ==
            Bytes{'C', 'I', 'N', 'F', 'O', 'B', 'P', 'A', 'L', 'S'})
      head.palette = static_cast<char>(r[13]);
  }
  return head;
}

// Dropped on the program in Explorer, patches convert as the page converts
// them: an ID derived from the patch (the page's for the same files: DW D3
// 44 for the shipped sample), files of several patches never sharing one,
// every file saying its palette, and a window that ends with each file's
// ID and palette and the steps to use them. A shortcut's -g stays.
TEST(Run, DroppedFilesGetIdsTheGameLoadsAndTheirPalettes) {
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::path drop = dir.path / "drop";
  std::filesystem::create_directories(drop);
  ASSERT_TRUE(write_file((drop / "sample.grd").string(), sample_grd()));
  ASSERT_TRUE(write_file((drop / "other.grd").string(),
                         cat({grd_block("trgc", {{100, pseudo_record({1})}}),
                              grd_block("trg1r", {{3000, pseudo_record({2})}})})));
  std::string sample = (drop / "sample.grd").string();
  std::string other = (drop / "other.grd").string();
  auto drop_on = [&](std::vector<const char*> args) {
    args.insert(args.begin(), "diffweld");
    for (const char* f : {"sample.grf", "sample1.grf", "other.grf", "other1.grf"})
      std::filesystem::remove(drop / f);
    testing::internal::CaptureStdout();
    waits = 0;
    int status = run_tool(static_cast<int>(args.size()), args.data(), nullptr,
                          {.own_window = true, .wait_for_enter = count_wait});
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(was);
    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(waits, 1);
    return out;
  };

  std::string alone = drop_on({sample.c_str()});
  EXPECT_EQ(head_of(drop / "sample.grf").grfid, "4457D344");
  EXPECT_EQ(head_of(drop / "sample1.grf").grfid, "4457D345");
  EXPECT_EQ(head_of(drop / "sample.grf").palette, 'W');
  EXPECT_EQ(alone.find("Note: a GRFID that starts with FF"), std::string::npos) << alone;
  std::string made =
      "\nMade for OpenTTD, one file each:\n  " + (drop / "sample.grf").string() +
      ": ID 44 57 D3 44, Windows palette\n  " + (drop / "sample1.grf").string() +
      ": ID 44 57 D3 45, Windows palette\nTo use them:\n"
      "  1. Copy the .grf files into OpenTTD's newgrf folder "
      "(Documents\\OpenTTD\\newgrf).\n"
      "  2. In OpenTTD, open NewGRF Settings, add them to the active list and apply.\n"
      "\nPress Enter to close this window.";
  EXPECT_NE(alone.find(made), std::string::npos) << alone;
  EXPECT_EQ(alone.substr(alone.size() - made.size()), made);

  // Two patches: other.grd is handled first and takes the first IDs, the
  // sample the next ones; another patch, another ID.
  std::string both = drop_on({sample.c_str(), other.c_str()});
  Head o = head_of(drop / "other.grf"), o1 = head_of(drop / "other1.grf");
  Head s = head_of(drop / "sample.grf"), s1 = head_of(drop / "sample1.grf");
  EXPECT_EQ(o.palette, 'D');
  EXPECT_EQ(o1.palette, 'W');
  EXPECT_EQ(s.palette, 'W');
  std::vector<std::string> ids = {o.grfid, o1.grfid, s.grfid, s1.grfid};
  for (const std::string& id : ids) EXPECT_EQ(id.substr(0, 4), "4457") << both;
  std::vector<std::string> distinct = ids;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_EQ(std::unique(distinct.begin(), distinct.end()), distinct.end()) << both;
  EXPECT_NE(o.grfid, "4457D344");
  EXPECT_EQ(std::stoul(s.grfid, nullptr, 16), std::stoul(o.grfid, nullptr, 16) + 2) << both;
  EXPECT_EQ(both.find("Note: OpenTTD will draw"), std::string::npos) << both;

  // A shortcut that gives an ID keeps it; the palette is still marked.
  drop_on({"-g", "AB", "1", "2", sample.c_str()});
  EXPECT_EQ(head_of(drop / "sample.grf").grfid, "41420102");
  EXPECT_EQ(head_of(drop / "sample.grf").palette, 'W');
}

}  // namespace
