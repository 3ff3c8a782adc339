/*
 * Checks the names output files get and how a finished temporary file takes its final name. The
 * commit tests run in a scratch directory, because the temporary file has a fixed name in the
 * current one. They go through one helper that opens, writes and commits, and returns the reported
 * events and any failure as a single string. Each test then looks at the disk, so both the message
 * and the files left behind are checked. The last test calls os::rename_no_replace directly and
 * reads errno.
 */
#include "grf/commit.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/os.h"
#include "support/grd_builder.h"
#include "support/recording_report.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

TEST(MakeOutputName, Table) {
  // Only the last dot of the file-name part starts an extension: a.b.grd keeps "a.b", and the dot
  // in data.old/file belongs to the directory, so ".grf" is appended. A given extension is
  // replaced even when it differs only in case, as OUT.GRF for block 1 gives OUT1.grf.
  struct Case {
    std::string input;
    std::optional<std::string> output;
    int block;
    std::string name;
  } cases[] = {
      {"x.grd", std::nullopt, 0, "x.grf"},
      {"x.grd", std::nullopt, 1, "x1.grf"},
      {"x.grd", std::nullopt, 12, "x12.grf"},
      {"x.grd", "y.grf", 0, "y.grf"},
      {"x.grd", "y.grf", 2, "y2.grf"},
      {"x.grd", "OUT.GRF", 0, "OUT.grf"},
      {"x.grd", "OUT.GRF", 1, "OUT1.grf"},
      {"patch.exe", std::nullopt, 0, "patch.grf"},
      {"a.b.grd", std::nullopt, 0, "a.b.grf"},
      {"data.old/file", std::nullopt, 0, "data.old/file.grf"},
      {"data.old/file", std::nullopt, 1, "data.old/file1.grf"},
      {"dir/x.grd", std::nullopt, 1, "dir/x1.grf"},
      {"noext", std::nullopt, 0, "noext.grf"},
#ifdef _WIN32
      {"data.old\\file", std::nullopt, 0, "data.old\\file.grf"},
      {"dir\\x.grd", std::nullopt, 1, "dir\\x1.grf"},
      {"C:\\data.old/sub\\file", std::nullopt, 0, "C:\\data.old/sub\\file.grf"},
#else
      // A backslash is a letter like any other in a POSIX file name.
      {"data.old\\file", std::nullopt, 0, "data.grf"},
#endif
  };
  for (const Case& c : cases)
    EXPECT_EQ(make_output_name(c.input, c.output, c.block), c.name) << c.input << " " << c.block;
}

// Runs body with the current directory set to a fresh scratch directory.
struct InScratchDir {
  ScratchDir dir;
  // Initialised before the constructor body changes directory, so it holds the caller's. The
  // destructor body runs before dir is destroyed, so the scratch directory is no longer current by
  // then.
  std::filesystem::path old = std::filesystem::current_path();
  InScratchDir() { std::filesystem::current_path(dir.path); }
  ~InScratchDir() { std::filesystem::current_path(old); }
};

// What a commit reported, with the problem that ended it (if any) named
// by its kind and error.
std::string commit(const std::string& content, const std::string& name, bool replace) {
  OutputFile out;
  RecordingReport report;
  std::optional<Problem> stale;
  Outcome done = open_temp_output(&out, Writing::kInPlace, &stale);
  // Holds with a leftover temporary file too: stale is set only when that file could not be
  // removed.
  EXPECT_FALSE(stale);
  if (done.goes_on()) {
    out.write_bytes(content.data(), content.size());
    done = commit_output(&out, name, replace, report);
  }
  std::string said = report.events;
  if (done.faulted) {
    // A failed rename ends this input but not the run.
    EXPECT_EQ(done.reach, Reach::kInput);
    EXPECT_EQ(done.problem.target, name);
    said += "; rename failed: " + std::string(os::error_text(done.problem.error));
    // Only a file that -f would replace is told so.
    if (done.problem.kind == ProblemKind::kTargetExists)
      said += ", a file to replace with -f";
    else
      EXPECT_EQ(done.problem.kind, ProblemKind::kCannotRename);
  }
  return said;
}

std::string text_of(const std::string& path) {
  Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}

TEST(CommitOutput, NeverReplacesWithoutBeingAsked) {
  InScratchDir here;
  EXPECT_EQ(commit("new", "x.grf", false), "renaming diffweld.tmp x.grf");
  EXPECT_EQ(text_of("x.grf"), "new");
  EXPECT_FALSE(std::filesystem::exists(kTempName));

  // The refused commit must leave the old content in place and still clean up its own temporary
  // file.
  EXPECT_EQ(commit("newer", "x.grf", false),
            "renaming diffweld.tmp x.grf; rename failed: File exists, a file to replace with -f");
  EXPECT_EQ(text_of("x.grf"), "new");
  EXPECT_FALSE(std::filesystem::exists(kTempName));

  EXPECT_EQ(commit("newer", "x.grf", true), "renaming diffweld.tmp x.grf");
  EXPECT_EQ(text_of("x.grf"), "newer");
}

TEST(CommitOutput, ReplacingADirectoryFailsAndKeepsIt) {
  InScratchDir here;
  std::filesystem::create_directory("x.grf");
  // Replacing is tried both ways, because a directory must survive even when replacement was asked
  // for.
  for (bool replace : {false, true}) {
    std::string out = commit("new", "x.grf", replace);
    // Searching backwards from position 0 can match only at the start, so this compares a prefix
    // and leaves the system's error text open.
    EXPECT_EQ(out.rfind("renaming diffweld.tmp x.grf; rename failed: ", 0), 0u) << out;
    EXPECT_EQ(out.find("-f"), std::string::npos) << "-f replaces no folder: " << out;
    EXPECT_TRUE(std::filesystem::is_directory("x.grf"));
    EXPECT_FALSE(std::filesystem::exists(kTempName));
  }
}

TEST(CommitOutput, StaleTemporaryFileIsReplaced) {
  InScratchDir here;
  // The 100 stale bytes outnumber the three written next, so a file reused without being emptied
  // would show a tail after "abc".
  ASSERT_TRUE(write_file(kTempName, Bytes(100, 1)));
  EXPECT_EQ(commit("abc", "x.grf", false), "renaming diffweld.tmp x.grf");
  EXPECT_EQ(text_of("x.grf"), "abc");
}

TEST(RenameNoReplace, LeavesAnExistingTargetAlone) {
  InScratchDir here;
  ASSERT_TRUE(write_file("a", {'a'}));
  ASSERT_TRUE(write_file("b", {'b'}));
  // Cleared first, so that EEXIST can only come from the call below.
  errno = 0;
  EXPECT_FALSE(os::rename_no_replace("a", "b"));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(text_of("b"), "b");
  // This also shows that the refused rename left "a" where it was.
  EXPECT_TRUE(os::rename_no_replace("a", "c"));
  EXPECT_EQ(text_of("c"), "a");
  EXPECT_FALSE(std::filesystem::exists("a"));
}

}  // namespace
