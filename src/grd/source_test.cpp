#include "grd/source.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/console_report.h"
#include "support/grd_builder.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

const Bytes kSprite = pseudo_record({0x0A});

// Reads every block of a file the way a run does and names what each read
// found, with what was reported along the way.
struct Walk {
  std::string results;
  std::string out;
};

Walk walk(const Bytes& file) {
  ScratchDir dir;
  std::string path = dir.file("in.grd");
  EXPECT_TRUE(write_file(path, file));
  GrdSource source;
  EXPECT_TRUE(open_grd_source(path, &source));
  ConsoleReport report;
  GrdBlock block;
  Walk w;
  testing::internal::CaptureStdout();
  for (bool more = true; more;) {
    NextBlock next = read_next_block(&source, &block, report);
    more = next == NextBlock::kBlock;
    static const char* const kNames[] = {"block", "empty", "end", "rejected", "no-grd"};
    w.results += kNames[static_cast<int>(next)];
    if (more) w.results += '(' + std::to_string(block.index) + ") ";
  }
  std::fflush(stdout);
  w.out = testing::internal::GetCapturedStdout();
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
    std::string reported;  // found in what was printed
  } cases[] = {
      {"two blocks, then the end", cat({one, one}), "block(0) block(1) end", ""},
      {"anything but the magic after a block ends quietly", cat({one, {1, 2, 3}}), "block(0) end",
       ""},
      {"a block without sprites ends the input", cat({one, grd_block("trgc", {}), one}),
       "block(0) empty", "Reading 0 Sprite(s)"},
      {"a rejected block ends the input", cat({one, bad_version, one}), "block(0) rejected",
       "Unknown GRD file version 2"},
      {"an empty file", {}, "no-grd", "Not a valid GRD file.\n"},
      {"no magic at the start", cat({{0, 0, 0, 0}, one}), "no-grd", "Not a valid GRD file.\n"},
      {"an executable's data at its recorded offset", cat({stub, one}), "block(0) end",
       "Generated from: trgc.grf"},
      {"an executable's data beyond the first buffer", cat({exe_stub(0x20, 16, 1 << 21), one}),
       "block(0) end", "Generated from: trgc.grf"},
      {"an offset that cannot be reached", cat({exe_stub(0x80, 24, 64), one}), "no-grd",
       "Not a valid GRD file.\n"},
  };
  for (const Case& c : cases) {
    Walk w = walk(c.file);
    EXPECT_EQ(w.results, c.results) << c.what;
    EXPECT_NE(w.out.find(c.reported), std::string::npos) << c.what << "\n" << w.out;
  }
}

TEST(GrdSource, AnInputThatCannotBeOpenedSaysWhy) {
  GrdSource source;
  errno = 0;
  EXPECT_FALSE(open_grd_source("/nonexistent/in.grd", &source));
  EXPECT_EQ(errno, ENOENT);
  ScratchDir dir;
  EXPECT_FALSE(open_grd_source(dir.path.string(), &source));
  EXPECT_EQ(errno, EISDIR);
}

}  // namespace
