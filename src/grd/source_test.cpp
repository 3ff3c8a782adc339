#include "grd/source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/grd_builder.h"
#include "support/recording_report.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

const Bytes kSprite = pseudo_record({0x0A});

// Reads every block of a file the way a run does and names what each read
// found, with what was reported along the way.
struct Walk {
  std::string results;
  std::string events;
};

// Where a walk reads the file from.
enum class Through { kFile, kPipe };

Walk walk(const Bytes& file, Through through = Through::kFile) {
  ScratchDir dir;
  std::string path = dir.file("in.grd");
#ifndef _WIN32
  // A pipe opened anew by its name while this process holds its writing
  // end: the reader never sees an end before the bytes are written.
  int fds[2] = {-1, -1};
  std::thread writer;
  if (through == Through::kPipe) {
    signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(pipe(fds), 0);
    path = "/proc/self/fd/" + std::to_string(fds[0]);
    writer = std::thread([&] {
      for (size_t at = 0; at < file.size();) {
        ssize_t n = write(fds[1], file.data() + at, std::min<size_t>(file.size() - at, 65536));
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      close(fds[1]);
    });
  }
  struct Joined {
    std::thread& writer;
    int read_end;
    // A reader that stopped short must not leave the writer waiting.
    ~Joined() {
      if (read_end >= 0) close(read_end);
      if (writer.joinable()) writer.join();
    }
  } joined{writer, fds[0]};
#endif
  if (through == Through::kFile) {
    EXPECT_TRUE(write_file(path, file));
  }
  // Goes before the writer is joined: a reader that stopped short closes
  // its end of the pipe first.
  GrdSource source;
  EXPECT_TRUE(open_grd_source(path, &source).goes_on());
  RecordingReport report;
  GrdBlock block;
  Walk w;
  for (bool more = true; more;) {
    bool handed_over = false;
    Outcome next = read_next_block(&source, &block, &handed_over, report);
    more = next.goes_on();
    if (more) {
      w.results += "block(" + std::to_string(block.index) + ") ";
    } else if (!next.faulted) {
      w.results += handed_over ? "empty" : "end";
    } else {
      EXPECT_FALSE(handed_over);
      w.results += next.reach == Reach::kRun ? "run-ends:" : "input-ends:";
      w.results += next.problem.kind == ProblemKind::kNotGrdData       ? "no-grd"
                   : next.problem.kind == ProblemKind::kUnknownVersion ? "version"
                                                                       : "other";
    }
  }
  w.events = report.events;
  return w;
}

TEST(GrdSource, ReadsBlockAfterBlockUntilSomethingEndsTheInput) {
  Bytes one = grd_block("trgc", {{1, kSprite}});
  Bytes bad_version = grd_block("trgc", {{1, kSprite}}, 2);
  Bytes stub = exe_stub(0x10, 4, 256);
  struct Case {
    const char* what;
    Bytes file;
    std::string results;
    std::string reported;  // found in the events
  } cases[] = {
      {"two blocks, then the end", cat({one, one}), "block(0) block(1) end", ""},
      {"anything but the magic after a block ends quietly", cat({one, {1, 2, 3}}), "block(0) end",
       ""},
      {"a block without sprites ends the input", cat({one, grd_block("trgc", {}), one}),
       "block(0) empty", "reading 0"},
      {"a rejected block ends the input", cat({one, bad_version, one}),
       "block(0) input-ends:version", ""},
      {"an empty file", {}, "run-ends:no-grd", ""},
      {"no magic at the start", cat({{0, 0, 0, 0}, one}), "run-ends:no-grd", ""},
      {"an executable's data at its recorded offset", cat({stub, one}), "block(0) end",
       "from trgc"},
      {"an executable's data beyond the first buffer", cat({exe_stub(0x20, 16, 1 << 21), one}),
       "block(0) end", "from trgc"},
      {"an offset that cannot be reached", cat({exe_stub(0x80, 24, 64), one}), "run-ends:no-grd",
       ""},
  };
  for (const Case& c : cases) {
    Walk w = walk(c.file);
    EXPECT_EQ(w.results, c.results) << c.what;
    EXPECT_NE(w.events.find(c.reported), std::string::npos) << c.what << "\n" << w.events;
#ifndef _WIN32
    // A pipe cannot seek: the same blocks are found by reading on.
    Walk piped = walk(c.file, Through::kPipe);
    EXPECT_EQ(piped.results, c.results) << c.what << ", through a pipe";
    EXPECT_EQ(piped.events, w.events) << c.what << ", through a pipe";
#endif
  }
}

TEST(GrdSource, AnInputThatCannotBeOpenedSaysWhy) {
  GrdSource source;
  Outcome missing = open_grd_source("/nonexistent/in.grd", &source);
  EXPECT_EQ(missing.reach, Reach::kRun);
  EXPECT_EQ(missing.problem.kind, ProblemKind::kCannotOpenInput);
  EXPECT_EQ(missing.problem.path, "/nonexistent/in.grd");
  EXPECT_EQ(missing.problem.error, ENOENT);
  ScratchDir dir;
  Outcome directory = open_grd_source(dir.path.string(), &source);
  EXPECT_EQ(directory.reach, Reach::kRun);
  EXPECT_EQ(directory.problem.error, EISDIR);
}

}  // namespace
