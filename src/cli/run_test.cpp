#include "cli/run.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "common/system.h"
#include "support/failing_system.h"
#include "support/grd_builder.h"
#include "support/recording_report.h"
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
      "To convert a patch, close this window and drop the patch's .grd file, or the\n"
      ".exe it came in, onto diffweld.exe in Explorer: its .grf file is written\n"
      "beside it. Or drop the patch on the diffweld page in a web browser.\n"
      "To give options, run diffweld in a Command Prompt (\"diffweld -h\" lists them).\n";
  const Launch own{.own_window = true, .wait_for_enter = count_wait};
  const Launch other{.own_window = false, .wait_for_enter = count_wait};
  struct Case {
    std::vector<const char*> args;
    std::string added;  // after what the run prints when not in a window of its own
  } cases[] = {
      // Runs that convert nothing; those that do are below.
      {{}, kHow + kPrompt},
      {{"-s", "patch.grd"}, kPrompt},
      // The usage text a command line asked for is not followed by the
      // words for a double-click.
      {{"-h"}, kPrompt},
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
  EXPECT_EQ(made, (std::vector<std::string>{"a-windows.grf", "a.grd", "a.grf", "b-windows.grf",
                                            "b.grd", "b.grf", "c-windows.grf", "c.grd", "c.grf"}));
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

// Every .grf file in a folder with its bytes, by its name.
std::map<std::string, Bytes> grf_files(const std::filesystem::path& folder) {
  std::map<std::string, Bytes> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".grf") files[e.path().filename().string()] = read_file(e.path());
  return files;
}

struct Dropped {
  std::string out;
  int status;
};

// Drops files of `folder` on the program in Explorer, in that order, with
// the options of a shortcut, if any.
Dropped drop_on(const std::filesystem::path& folder, const std::vector<std::string>& names,
                std::vector<const char*> options = {}) {
  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back((folder / n).string());
  std::vector<const char*> args = {"diffweld"};
  args.insert(args.end(), options.begin(), options.end());
  for (const std::string& p : paths) args.push_back(p.c_str());
  std::filesystem::path was = std::filesystem::current_path();
  testing::internal::CaptureStdout();
  waits = 0;
  int status = run_tool(static_cast<int>(args.size()), args.data(), nullptr,
                        {.own_window = true, .wait_for_enter = count_wait});
  std::fflush(stdout);
  Dropped dropped{testing::internal::GetCapturedStdout(), status};
  std::filesystem::current_path(was);
  EXPECT_EQ(waits, 1);
  return dropped;
}

// Patches of one, two and four climates, the names of two ending in
// digits that per-block names would mix up (set1.grd's second block and
// set11.grd's first both being set11.grf).
const std::map<std::string, Bytes>& door_patches_by_name() {
  static const std::map<std::string, Bytes> patches = {
      {"set1.grd", climate_pair_trgcr_block()},
      {"set11.grd", climate_pair_grd()},
      {"four.grd",
       cat({grd_block("trg1r", {{3000, pseudo_record({1})}}), climate_pair_trgcr_block(),
            climate_pair_trghr_block(), grd_block("trgtr", {{100, pseudo_record({4})}})})},
  };
  return patches;
}

// A fresh folder holding the given patches.
std::filesystem::path folder_with(const ScratchDir& dir, const std::string& name,
                                  const std::vector<std::string>& patches) {
  std::filesystem::path folder = dir.path / name;
  std::filesystem::create_directories(folder);
  for (const std::string& p : patches)
    EXPECT_TRUE(write_file(folder / p, door_patches_by_name().at(p)));
  return folder;
}

// Dropped on the program in Explorer, each patch becomes one file for all
// its climates, named after it, saying its palette, with an ID from its
// bytes alone: patches dropped together give the very files each gives
// dropped alone, in any order and company, and a renamed copy the same
// bytes. The window ends with each file's ID and palette and the steps to
// use them.
TEST(Run, EachDroppedPatchMakesTheFileItMakesAlone) {
  ScratchDir dir;
  std::map<std::string, Bytes> alone;  // every patch's file, dropped alone
  std::vector<std::string> ids;
  for (const auto& [name, bytes] : door_patches_by_name()) {
    SCOPED_TRACE(name);
    std::filesystem::path folder = folder_with(dir, "alone-" + name, {name});
    Dropped d = drop_on(folder, {name});
    EXPECT_EQ(d.status, 1) << d.out;
    std::map<std::string, Bytes> made = grf_files(folder);
    std::string grf = name.substr(0, name.size() - 4) + ".grf";
    ASSERT_EQ(made.size(), 1u) << d.out;
    ASSERT_EQ(made.count(grf), 1u) << d.out;
    alone[grf] = made[grf];
    Head head = head_of(folder / grf);
    EXPECT_EQ(head.palette, 'W');
    EXPECT_EQ(head.grfid.substr(0, 2), "44") << d.out;
    ids.push_back(head.grfid);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());

  // The ID is the patch's whatever its name: a copy under another name
  // makes the same bytes, and a later version of the tool must keep it.
  std::filesystem::path renamed = dir.path / "renamed";
  std::filesystem::create_directories(renamed);
  ASSERT_TRUE(write_file(renamed / "my copy.grd", climate_pair_grd()));
  Dropped copy = drop_on(renamed, {"my copy.grd"});
  EXPECT_EQ(read_file(renamed / "my copy.grf"), alone["set11.grf"]);
  EXPECT_EQ(head_of(renamed / "my copy.grf").grfid, "44BC909E");
  std::string made_words =
      "\nMade for OpenTTD:\n  " + (renamed / "my copy.grf").string() +
      ": ID 44 BC 90 9E, Windows palette\nTo use it:\n"
      "  1. Copy the .grf files into OpenTTD's newgrf folder "
      "(Documents\\OpenTTD\\newgrf).\n"
      "  2. In OpenTTD, open NewGRF Settings, add them to the active list and apply.\n"
      "\nPress Enter to close this window.";
  ASSERT_GE(copy.out.size(), made_words.size());
  EXPECT_EQ(copy.out.substr(copy.out.size() - made_words.size()), made_words);
  EXPECT_EQ(copy.out.find("Note:"), std::string::npos) << copy.out;

  const std::vector<std::vector<std::string>> drops = {
      {"set1.grd", "set11.grd"},
      {"set11.grd", "set1.grd"},
      {"set1.grd", "set11.grd", "four.grd"},
      {"four.grd", "set11.grd", "set1.grd"},
  };
  for (size_t i = 0; i < drops.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(drops[i]));
    std::filesystem::path folder = folder_with(dir, "together" + std::to_string(i), drops[i]);
    Dropped d = drop_on(folder, drops[i]);
    EXPECT_EQ(d.status, 1) << d.out;
    std::map<std::string, Bytes> expected;
    for (const std::string& p : drops[i]) {
      std::string grf = p.substr(0, p.size() - 4) + ".grf";
      expected[grf] = alone[grf];
    }
    EXPECT_EQ(grf_files(folder), expected) << d.out;
    EXPECT_NE(d.out.find("\nMade for OpenTTD, one file each:\n"), std::string::npos) << d.out;
  }
}

// The page's default is the drop's door, the window's words left out: the
// same files and the same words, a patch parted by palette included.
TEST(Run, TheDoorWithoutAWindowIsTheDrop) {
  ScratchDir dir;
  std::filesystem::path folder = folder_with(dir, "drop", {"set11.grd", "four.grd"});
  ASSERT_TRUE(write_file(folder / "mixed.grd", cat({grd_block("trgc", {{100, pseudo_record({1})}}),
                                                    climate_pair_trgcr_block()})));
  const std::vector<std::string> names = {"mixed.grd", "set11.grd", "four.grd"};
  Dropped dropped = drop_on(folder, names);
  std::map<std::string, Bytes> files = grf_files(folder);
  EXPECT_EQ(files.size(), 4u) << dropped.out;
  for (const auto& [name, bytes] : files) std::filesystem::remove(folder / name);

  std::vector<std::string> paths;
  for (const std::string& n : names) paths.push_back((folder / n).string());
  std::vector<const char*> args = {"diffweld"};
  for (const std::string& p : paths) args.push_back(p.c_str());
  std::filesystem::path was = std::filesystem::current_path();
  RecordingReport report;
  testing::internal::CaptureStdout();
  int status = run_at_door(static_cast<int>(args.size()), args.data(), &report);
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  std::filesystem::current_path(was);
  EXPECT_EQ(status, dropped.status);
  EXPECT_EQ(out + "\nPress Enter to close this window.", dropped.out);
  EXPECT_EQ(grf_files(folder), files);
  EXPECT_NE(report.events.find("palettes parted " + paths[0]), std::string::npos) << report.events;
}

// Converting again just works: a patch dropped again, or twice at once,
// replaces its file with the same one; and a drop that cannot convert the
// whole patch leaves the file made before as it was.
TEST(Run, ADroppedPatchReplacesItsFileWhole) {
  ScratchDir dir;
  std::filesystem::path folder = folder_with(dir, "drop", {"set11.grd"});
  EXPECT_EQ(drop_on(folder, {"set11.grd"}).status, 1);
  std::map<std::string, Bytes> first = grf_files(folder);
  for (std::vector<std::string> again : {std::vector<std::string>{"set11.grd"},
                                         std::vector<std::string>{"set11.grd", "set11.grd"}}) {
    Dropped d = drop_on(folder, again);
    EXPECT_EQ(d.status, 1) << d.out;
    EXPECT_EQ(grf_files(folder), first) << d.out;
    // One file, told once.
    std::string made = (folder / "set11.grf").string() + ": ID";
    EXPECT_EQ(d.out.find(made), d.out.rfind(made)) << d.out;
  }

  Bytes cut = climate_pair_grd();
  cut.resize(cut.size() - 5);
  ASSERT_TRUE(write_file(folder / "set11.grd", cut));
  Dropped d = drop_on(folder, {"set11.grd"});
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_EQ(grf_files(folder), first) << d.out;
  EXPECT_FALSE(std::filesystem::exists(folder / "diffweld.tmp"));
}

// Two patches of one name but for the extension would both make pair.grf:
// the one whose file name comes first keeps the name, whatever the order of
// the drop, the other adds its extension, a note says so, and neither file
// is written over. A file that holds no patch claims no name.
TEST(Run, DroppedPatchesOfOneNameGetAFileEach) {
  ScratchDir dir;
  const std::vector<std::vector<std::string>> drops = {{"pair.grd", "pair.exe", "pair.txt"},
                                                       {"pair.txt", "pair.grd", "pair.exe"}};
  std::map<std::string, Bytes> first;
  for (size_t i = 0; i < drops.size(); ++i) {
    SCOPED_TRACE(testing::PrintToString(drops[i]));
    std::filesystem::path folder = dir.path / ("drop" + std::to_string(i));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(write_file(folder / "pair.grd", climate_pair_grd()));
    ASSERT_TRUE(write_file(folder / "pair.exe", climate_pair_trgcr_block()));
    ASSERT_TRUE(write_file(folder / "pair.txt", Bytes(100, 'x')));
    Dropped d = drop_on(folder, drops[i]);
    EXPECT_EQ(d.status, 0) << d.out;
    std::map<std::string, Bytes> made = grf_files(folder);
    ASSERT_EQ(made.size(), 2u) << d.out;
    EXPECT_EQ(made.count("pair.grf") + made.count("pair_grd.grf"), 2u) << d.out;
    if (i == 0) first = made;
    EXPECT_EQ(made, first);
    std::string note = "Note: " + (folder / "pair.grf").string() + " already holds " +
                       (folder / "pair.exe").string() + " block 0 of this run, so " +
                       (folder / "pair.grd").string() + " block 0 goes into " +
                       (folder / "pair_grd.grf").string() + " instead;";
    EXPECT_NE(d.out.find(note), std::string::npos) << d.out;
  }
  EXPECT_EQ(first["pair.grf"], [&] {
    std::filesystem::path alone = dir.path / "alone";
    std::filesystem::create_directories(alone);
    EXPECT_TRUE(write_file(alone / "pair.exe", climate_pair_trgcr_block()));
    drop_on(alone, {"pair.exe"});
    return read_file(alone / "pair.grf");
  }());
}

#ifndef _WIN32
// A player may close the window of a second drop of a patch half-way (or
// the machine may die): the file of the first drop stays as it was, and
// the temporary file left behind neither blocks nor spoils the next drop.
// The runs are whole processes, as in Explorer, so that the one killed
// takes its lock and its threads with it.
TEST(Run, ADropKilledHalfWayLeavesTheFileBeforeWhole) {
  ScratchDir dir;
  // Each block is told in about 100 bytes: 3000 of them fill a pipe many
  // times over, so a run whose standard output nobody reads stops long
  // before its end, with megabytes of its temporary file written.
  Bytes patch;
  for (int i = 0; i < 3000; ++i)
    append(&patch,
           grd_block("trgcr", {{100, pseudo_record(Bytes(1024, static_cast<uint8_t>(i)))}}));
  ASSERT_TRUE(write_file(dir.path / "p.grd", patch));
  const std::string input = (dir.path / "p.grd").string();
  const std::filesystem::path grf = dir.path / "p.grf", temp = dir.path / "diffweld.tmp";

  ToolRun first = grdtest::run_tool(DIFFWELD_DOOR_RUN, dir.path.string(), {input});
  ASSERT_EQ(first.status, 1) << first.out;
  const Bytes made = read_file(grf);
  ASSERT_FALSE(made.empty());

  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  pid_t second = start_process(DIFFWELD_DOOR_RUN, dir.path.string(), {input}, out[1]);
  close(out[1]);
  bool begun = false;
  for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
       !begun && std::chrono::steady_clock::now() < give_up;) {
    std::error_code ec;
    begun = std::filesystem::file_size(temp, ec) > 0 && !ec;
    if (!begun) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(second, SIGKILL);
  int wstatus = 0;
  waitpid(second, &wstatus, 0);
  close(out[0]);
  ASSERT_TRUE(begun) << "the second run never wrote its temporary file";
  ASSERT_TRUE(WIFSIGNALED(wstatus)) << "the second run ended before it was killed";
  EXPECT_EQ(read_file(grf), made);
  ASSERT_TRUE(std::filesystem::exists(temp));

  ToolRun next = grdtest::run_tool(DIFFWELD_DOOR_RUN, dir.path.string(), {input});
  EXPECT_EQ(next.status, 1) << next.out;
  EXPECT_EQ(next.out.find("Waiting for another diffweld run"), std::string::npos) << next.out;
  EXPECT_EQ(read_file(grf), made);
  EXPECT_FALSE(std::filesystem::exists(temp));
}
#endif

// A patch with blocks of both palettes: OpenTTD draws a file in one, so the
// DOS blocks go into x.grf and the Windows ones into x-windows.grf, each
// marked, with IDs of one hash ('D' and 'W' first), and a note says why.
// A shortcut's -g stays, the Windows file's ID one further.
TEST(Run, ADroppedPatchOfBothPalettesMakesAFileForEach) {
  ScratchDir dir;
  std::filesystem::path folder = dir.path / "drop";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(
      write_file(folder / "mixed.grd", cat({grd_block("trgc", {{100, pseudo_record({1})}}),
                                            grd_block("trg1r", {{3000, pseudo_record({2})}}),
                                            grd_block("trgh", {{310, pseudo_record({3})}})})));
  Dropped d = drop_on(folder, {"mixed.grd"});
  EXPECT_EQ(d.status, 1) << d.out;
  EXPECT_EQ(grf_files(folder).size(), 2u) << d.out;
  Head dos = head_of(folder / "mixed.grf"), windows = head_of(folder / "mixed-windows.grf");
  EXPECT_EQ(dos.palette, 'D');
  EXPECT_EQ(windows.palette, 'W');
  EXPECT_EQ(dos.grfid.substr(0, 2), "44");
  EXPECT_EQ(windows.grfid, "57" + dos.grfid.substr(2)) << d.out;
  std::string note = "Note: " + (folder / "mixed.grd").string() +
                     " has blocks drawn in the DOS palette and blocks drawn in the Windows "
                     "palette, and OpenTTD draws each file in one palette, so they went into " +
                     (folder / "mixed.grf").string() + " and " +
                     (folder / "mixed-windows.grf").string() +
                     " to keep their colours right. Add both to OpenTTD.\n";
  EXPECT_NE(d.out.find(note), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("Made for OpenTTD, one file each:"), std::string::npos) << d.out;
  EXPECT_EQ(d.out.find("Convert without -1"), std::string::npos) << d.out;

  drop_on(folder, {"mixed.grd"}, {"-g", "AB", "1", "2"});
  EXPECT_EQ(head_of(folder / "mixed.grf").grfid, "41420102");
  EXPECT_EQ(head_of(folder / "mixed-windows.grf").grfid, "41420103");
}

// A block of nothing but sprites the game keeps nowhere (every one past its
// climate's table, so left out) brings no colours into a file: a patch
// whose Windows blocks are all such is DOS only. The drop makes no empty
// Windows file beside the DOS one, and -1 -p marks its one file DOS rather
// than none with a note that some colours will be wrong.
TEST(Run, BlocksOfNothingButLeftOutSpritesHaveNoPalette) {
  ScratchDir dir;
  std::filesystem::path folder = dir.path / "drop";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(
      write_file(folder / "mixed.grd", cat({grd_block("trgc", {{100, pseudo_record({1})}}),
                                            grd_block("trgcr", {{400, pseudo_record({2})}})})));
  Dropped d = drop_on(folder, {"mixed.grd"});
  EXPECT_EQ(grf_files(folder).size(), 1u) << d.out;
  EXPECT_EQ(head_of(folder / "mixed.grf").palette, 'D') << d.out;
  EXPECT_EQ(d.out.find("mixed-windows.grf"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("1 sprite of trgcr.grf is left out"), std::string::npos) << d.out;

  std::filesystem::remove(folder / "mixed.grf");
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  std::vector<const char*> args = {"diffweld", "-1", "-p", "mixed.grd"};
  testing::internal::CaptureStdout();
  int status = run_tool(static_cast<int>(args.size()), args.data(), nullptr, {});
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  std::filesystem::current_path(was);
  EXPECT_EQ(status, 1) << out;
  EXPECT_EQ(head_of(folder / "mixed.grf").palette, 'D') << out;
  EXPECT_EQ(out.find("marks none"), std::string::npos) << out;
}

// Failing file systems, faked in this process so that no root is needed to
// mount one; tests/fault_test.cpp runs the same cases on real ones, as root,
// and expects the same words and statuses.

// Every file under dir with its bytes, by its path inside dir.
std::map<std::string, Bytes> files_under(const std::filesystem::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), dir).generic_string()] = read_file(e.path());
  return files;
}

// A GRD block whose sprites hold about `bytes` bytes in `count` records.
Bytes block_of(size_t count, size_t bytes) {
  std::vector<Sprite> sprites;
  for (size_t i = 0; i < count; ++i)
    sprites.push_back({static_cast<uint16_t>(1 + i),
                       pseudo_record(Bytes(bytes / count, static_cast<uint8_t>(i)))});
  return grd_block("big", sprites);
}

// Runs the tool in this process in dir with `fake` as the system, and
// expects a failed run (status 0) that says `message` on a line of its own
// and tells `kind` as its problem, and leaves the folder as it was: no file
// lost or changed, no temporary file left, nothing given a final name.
// Returns what it printed.
std::string expect_fault(const ScratchDir& dir, FailingSystem* fake, std::vector<const char*> args,
                         const std::string& message, ProblemKind kind, Report* also = nullptr) {
  std::map<std::string, Bytes> before = files_under(dir.path);
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  args.insert(args.begin(), "diffweld");
  RecordingReport report;
  testing::internal::CaptureStdout();
  int status;
  {
    os::ScopedSystem faked(fake);
    BothReports both(report, also ? *also : report);
    Report* told = also ? static_cast<Report*>(&both) : &report;
    status = run_tool(static_cast<int>(args.size()), args.data(), told);
  }
  std::fflush(stdout);
  std::string out = testing::internal::GetCapturedStdout();
  std::filesystem::current_path(was);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find(message + "\n"), std::string::npos) << out;
  EXPECT_EQ(files_under(dir.path), before) << "files were lost, changed or left behind\n" << out;
  EXPECT_FALSE(report.problems.empty()) << out;
  if (!report.problems.empty()) {
    EXPECT_EQ(report.problems.back().kind, kind) << out;
  }
  return out;
}

// The disk fills while the GRF is written, in the middle of a record or
// when the file is closed, by the run's own thread or the one that writes
// behind it: one line with the reason, the temporary file removed, and a
// file the run was told to replace still there unchanged.
TEST(RunFaults, DiskFillsWhileWriting) {
  const struct {
    const char* name;
    size_t sprites, bytes;
    std::vector<const char*> options;
  } cases[] = {
      {"per block, filled when the file is closed", 4, 200 << 10, {}},
      {"per block, filled while writing", 24, 1500 << 10, {}},
      {"per block, filled while written behind", 3000, 1500 << 10, {}},
      {"per block replacing a file with -f", 4, 200 << 10, {"-f"}},
      {"one GRF", 24, 1500 << 10, {"-1"}},
      {"one GRF, filled while written behind", 3000, 1500 << 10, {"-1"}},
      {"one GRF replacing a file with -f", 4, 200 << 10, {"-1", "-f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir.file("x.grd"), block_of(c.sprites, c.bytes)));
    ASSERT_TRUE(write_file(dir.file("out.grf"), {5, 5, 5, 5}));
    FailingSystem disk;
    disk.room = 64 << 10;
    std::vector<const char*> args = c.options;
    args.push_back("x.grd");
    args.push_back("out.grf");
    std::string out =
        expect_fault(dir, &disk, args, "Error while writing diffweld.tmp: No space left on device",
                     ProblemKind::kCannotWriteOutput);
    EXPECT_EQ(out.find("Renaming"), std::string::npos) << out;
    EXPECT_GT(disk.refused(), 0);
  }
}

// Counts the blocks begun (their "Generated from" lines) as they are told.
//
// The failing write is noted a moment before the writing thread makes its
// error visible to the reader; on a loaded machine that thread may lose its
// CPU just there, and the reader begin blocks that no check could have
// stopped. The first block begun after the failure was noted therefore
// waits a little, so that what is counted is the reader's check, not the
// scheduler.
class BlocksBegun : public Report {
 public:
  std::atomic<int> begun{0};
  std::atomic<bool> failure_noted{false};
  void tell(const Event& event) override {
    if (!std::holds_alternative<GeneratedFrom>(event)) return;
    ++begun;
    if (failure_noted && !waited_) {
      waited_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

 private:
  bool waited_ = false;  // the reader's own
};

// A full disk that notes how many blocks had begun when its first write
// failed, on whichever thread wrote.
class FullDiskSeenBy : public FailingSystem {
 public:
  explicit FullDiskSeenBy(BlocksBegun& blocks) : blocks_(blocks) {}
  std::atomic<int> begun_at_failure{-1};

  bool write_all(const os::File& file, const void* data, size_t n) override {
    return noted(FailingSystem::write_all(file, data, n));
  }
  bool write_pieces(const os::File& file, const os::Piece* pieces, size_t count) override {
    return noted(FailingSystem::write_pieces(file, pieces, count));
  }

 private:
  bool noted(bool written) {
    int none = -1;
    if (!written && begun_at_failure.compare_exchange_strong(none, blocks_.begun.load()))
      blocks_.failure_noted = true;
    return written;
  }
  BlocksBegun& blocks_;
};

// A file that cannot be written stops the run at the block being read, in
// both modes, whether the file is written in place or behind the reading,
// and when that block is then rejected: no further block or input is read.
// With -1 many small blocks go into one batch written behind, and a block
// may begin between the batch's failure and the check after the block
// before; with the old check, thousands did.
TEST(RunFaults, AWriteErrorStopsTheRunAtTheBlockBeingRead) {
  Bytes small_blocks;
  for (int i = 0; i < 3000; ++i) append(&small_blocks, block_of(1, 100));
  Bytes large = block_of(3000, 1500 << 10);
  Bytes large_cut(large.begin(), large.end() - 1000);
  const struct {
    const char* name;
    Bytes a, b;  // b.grd is read first
    std::vector<const char*> options;
    int may_begin_after;  // blocks that may begin after the failure
  } cases[] = {
      {"per block, written in place", block_of(4, 200 << 10), block_of(4, 200 << 10), {}, 0},
      {"per block, written behind", large, large, {}, 0},
      {"per block, the block rejected", large, large_cut, {}, 0},
      {"one GRF, small blocks written behind", block_of(1, 100), small_blocks, {"-1"}, 1},
      {"one GRF, the block rejected", block_of(1, 100), large_cut, {"-1"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir.file("a.grd"), c.a));
    ASSERT_TRUE(write_file(dir.file("b.grd"), c.b));
    BlocksBegun blocks;
    FullDiskSeenBy disk(blocks);
    disk.room = 16 << 10;
    std::vector<const char*> args = c.options;
    args.push_back("a.grd");
    args.push_back("b.grd");
    std::string out =
        expect_fault(dir, &disk, args, "Error while writing diffweld.tmp: No space left on device",
                     ProblemKind::kCannotWriteOutput, &blocks);
    ASSERT_GE(disk.begun_at_failure, 1) << out;
    EXPECT_LE(blocks.begun, disk.begun_at_failure + c.may_begin_after) << out;
    EXPECT_EQ(out.find("Opening a.grd"), std::string::npos) << out;
  }
}

// The temporary file cannot be created, on a read-only mount or in a folder
// that is not the user's: the run fails before writing any file, in both
// converting modes, and a stale temporary file stays as it was and is told
// of.
TEST(RunFaults, ReadOnlyCurrentFolder) {
  const struct {
    int error;
    const char* words;
  } reasons[] = {{EROFS, "Read-only file system"}, {EACCES, "Permission denied"}};
  for (const auto& reason : reasons) {
    for (bool stale : {false, true}) {
      for (const char* mode : {"", "-1"}) {
        SCOPED_TRACE(std::string(reason.words) + (stale ? ", a stale temporary file" : "") +
                     ", mode " + mode);
        ScratchDir dir;
        ASSERT_TRUE(write_file(dir.file("x.grd"), block_of(2, 100)));
        if (stale) {
          ASSERT_TRUE(write_file(dir.file("diffweld.tmp"), {9, 9}));
        }
        FailingSystem folder;
        folder.read_only = reason.error;
        std::vector<const char*> args = {"x.grd"};
        if (*mode) args.insert(args.begin(), mode);
        std::string out = expect_fault(dir, &folder, args,
                                       std::string("Can't open diffweld.tmp: ") + reason.words,
                                       ProblemKind::kCannotCreateOutput);
        // Only a stale file that is there is said to stay, and before the
        // file that could not be made.
        size_t stale_at =
            out.find(std::string("Error while removing old tempfile: ") + reason.words + "\n");
        EXPECT_EQ(stale_at != std::string::npos, stale) << out;
        if (stale) {
          EXPECT_LT(stale_at, out.find("Can't open diffweld.tmp")) << out;
        }
      }
    }
  }
}

// An output name on another drive: the temporary file cannot be renamed
// there, nothing is copied half-way, and the message says what to change:
// the folder, or, when it could not be written anyway, that.
TEST(RunFaults, OutputNameOnAnotherDrive) {
  const std::string target = "elsewhere/y.grf";
  const struct {
    int folder_error;
    std::string message;
  } cases[] = {
      {0, "Error while renaming: " + target +
              " is on another drive than the current folder, where diffweld.tmp is written; run "
              "diffweld in the folder of " +
              target + ", or name an output on this drive"},
      {EROFS, "Error while renaming: can't write in the folder of " + target +
                  ": Read-only file system; name an output in a folder you can write to"},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"", "-1"}) {
      SCOPED_TRACE(c.message + ", mode " + mode);
      ScratchDir dir;
      std::filesystem::create_directory(dir.path / "elsewhere");
      ASSERT_TRUE(write_file(dir.file("x.grd"), cat({block_of(1, 10), block_of(1, 20)})));
      FailingSystem drives;
      drives.other_drive = true;
      drives.target_folder_error = c.folder_error;
      std::vector<const char*> args = {"x.grd", target.c_str()};
      if (*mode) args.insert(args.begin(), mode);
      expect_fault(dir, &drives, args, c.message, ProblemKind::kTargetOnOtherDrive);
    }
  }
}

}  // namespace
