/*
 * Runs parse_command_line on argument lists and compares its result, the settings it filled and
 * the exact text it printed. Nearly every case goes through parse(), which captures stdout around
 * the call; the number table calls parse_short directly. Expected texts are in printing order, so
 * they also pin down when each argument is echoed and where parsing stops.
 */
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/fixed_texts.h"

using namespace grdtest;

namespace {

struct Parsed {
  CommandLineResult result;
  RunSettings settings;
  std::string out;
};

// Adds the program name in front because the parser starts at argv[1]. The argument vector needs
// no closing null here, since the parser stops at argc.
Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "diffweld");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Parsed p;
  testing::internal::CaptureStdout();
  p.result = parse_command_line(static_cast<int>(argv.size()), argv.data(), &p.settings);
  // Pushes buffered text out before the capture ends, so that p.out is complete.
  std::fflush(stdout);
  p.out = testing::internal::GetCapturedStdout();
  return p;
}

TEST(CommandLine, Defaults) {
  Parsed p = parse({"x.grd"});
  EXPECT_EQ(p.result, CommandLineResult::kRun);
  EXPECT_EQ(p.out, "option_str: x.grd\n");
  const RunSettings& s = p.settings;
  EXPECT_FALSE(s.show_sprites || s.one_grf || s.no_map || s.replace);
  // The 0xFF start values matter to a later test, where a number that does not convert must leave
  // its byte at 255.
  EXPECT_EQ(s.identity.grfid, (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(s.identity.name, "");
  EXPECT_EQ(s.identity.description, "Created by DIFFWELD");
  EXPECT_EQ(s.inputs, std::vector<std::string>{"x.grd"});
  EXPECT_FALSE(s.output_name.has_value());
}

TEST(CommandLine, OptionLetters) {
  struct Case {
    std::vector<std::string> args;
    bool show, one, no_map, force;
    std::string out;
  } cases[] = {
      {{"-1f", "x.grd"}, false, true, false, true, "option_str: x.grd\n"},
      {{"-s", "x.grd"}, true, false, false, false, "option_str: x.grd\n"},
      {{"-v", "x.grd"}, true, false, false, false, "option_str: x.grd\n"},
      {{"-l", "x.grd"}, true, false, false, false, "option_str: x.grd\n"},
      {{"   -s", "x.grd"}, true, false, false, false, "option_str: x.grd\n"},
      {{"-d", "-S", "-F", "-H", "-", "x.grd"}, false, false, false, false, "option_str: x.grd\n"},
      {{"-DD", "x.grd"},
       false,
       false,
       true,
       false,
       std::string(kNoMapWarning) + kNoMapWarning + "option_str: x.grd\n"},
  };
  // Letters without a meaning, such as d or S, change nothing, and a lone "-" holds no letters at
  // all. D prints its warning each time it is met, so "-DD" expects it twice.
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, CommandLineResult::kRun) << c.args[0];
    EXPECT_EQ(p.settings.show_sprites, c.show) << c.args[0];
    EXPECT_EQ(p.settings.one_grf, c.one) << c.args[0];
    EXPECT_EQ(p.settings.no_map, c.no_map) << c.args[0];
    EXPECT_EQ(p.settings.replace, c.force) << c.args[0];
    EXPECT_EQ(p.out, c.out) << c.args[0];
  }
}

TEST(CommandLine, GrfidAndIdentityArguments) {
  using Grfid = std::array<uint8_t, 4>;
  // After g has taken its three arguments, parsing goes on with D in the same group, and "x.grd"
  // is the next argument left over.
  Parsed p = parse({"-gD", "AB", "1", "2", "x.grd"});
  EXPECT_EQ(p.settings.identity.grfid, (Grfid{'A', 'B', 1, 2}));
  EXPECT_TRUE(p.settings.no_map);
  EXPECT_EQ(p.out, std::string(kNoMapWarning) + "option_str: x.grd\n");

  // The low bytes of the numbers; one initial gives that character and 0,
  // more than two give the first two.
  p = parse({"-g", "AB", "300", "0x10", "x.grd"});
  // 300 is 0x12C, so its low byte is 0x2C; "0x10" is read as hex and gives 16.
  EXPECT_EQ(p.settings.identity.grfid, (Grfid{'A', 'B', 0x2C, 0x10}));
  p = parse({"-g", "X", "1", "-1", "x.grd"});
  // -1 has all bits set, so its low byte is 0xFF.
  EXPECT_EQ(p.settings.identity.grfid, (Grfid{'X', 0, 1, 0xFF}));
  p = parse({"-g", "ABC", "1", "2", "x.grd"});
  EXPECT_EQ(p.settings.identity.grfid, (Grfid{'A', 'B', 1, 2}));
  p = parse({"-g", "", "1", "2", "x.grd"});
  EXPECT_EQ(p.settings.identity.grfid, (Grfid{0, 0, 1, 2}));

  // Consumed arguments are values whatever they look like, and not echoed.
  p = parse({"-i", "-s", "x.grf", "in.grd"});
  EXPECT_EQ(p.settings.identity.name, "-s");
  EXPECT_EQ(p.settings.identity.description, "x.grf");
  EXPECT_FALSE(p.settings.show_sprites);
  EXPECT_FALSE(p.settings.output_name.has_value());
  EXPECT_EQ(p.out, "Name: -s\nDescription: x.grf\noption_str: in.grd\n");

  // Two consuming letters in one group take their arguments in turn.
  p = parse({"-ig", "N", " D", "XY", "7", "8", "in.grd"});
  EXPECT_EQ(p.settings.identity.name, "N");
  // The leading blank stays: values taken by a letter skip the blank trimming that the parser
  // gives to each argument it reads itself.
  EXPECT_EQ(p.settings.identity.description, " D");
  EXPECT_EQ(p.settings.identity.grfid, (Grfid{'X', 'Y', 7, 8}));
}

// The one rule for these numbers on every system, glibc's: the Windows build
// runs this test too, where the C library reads some of them otherwise.
TEST(CommandLine, ShortNumbersConvertLikePercentHi) {
  // Rows with converts set to false expect 99, the value v holds before the call, which proves
  // that *value was left alone. "70000" shows the cut to 16 bits: 70000 - 65536 = 4464.
  struct Case {
    const char* text;
    bool converts;
    int16_t value;
  } cases[] = {
      {"12", true, 12},
      {"0x10", true, 16},
      {"010", true, 8},
      {"12abc", true, 12},
      {"  -3", true, -3},
      {"+7", true, 7},
      {"70000", true, 4464},
      {"abc", false, 99},
      {"", false, 99},
      {"-", false, 99},
      {"65535", true, -1},
      // A bare "0x" is the number 0 followed by text; "08" is an octal 0.
      {"0x", true, 0},
      {"0xg", true, 0},
      {"08", true, 0},
      {" \t\v+0XfF", true, 255},
      {"-0x8000", true, -32768},
      // Beyond 32 bits the number is kept; beyond 64 it stays at the end of
      // the range (LONG_MAX cut to 16 bits is -1, LONG_MIN is 0).
      {"4294967296", true, 0},
      {"4294967297", true, 1},
      {"99999999999999999999", true, -1},
      {"-99999999999999999999", true, 0},
      {"9223372036854775807", true, -1},
      {"-9223372036854775808", true, 0},
  };
  for (const Case& c : cases) {
    int16_t v = 99;
    EXPECT_EQ(parse_short(c.text, &v), c.converts) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  Parsed p = parse({"-g", "X", "oops", "5", "x.grd"});
  EXPECT_EQ(p.settings.identity.grfid[2], 255)
      << "text that does not convert leaves the byte alone";
  // The two numbers are read independently, so "5" is still stored after "oops" failed to convert.
  EXPECT_EQ(p.settings.identity.grfid[3], 5);
}

TEST(CommandLine, InputAndOutputNames) {
  // The text from the last dot decides: "OUT.GRF" is the output in any letter case, while
  // "out.grf.grd" is an input. "dir.old/file" is accepted because the dot in its directory part
  // counts, and its leading blank is dropped.
  Parsed p = parse({"OUT.GRF", "out.grf.grd", " dir.old/file"});
  EXPECT_EQ(p.result, CommandLineResult::kRun);
  EXPECT_EQ(p.settings.output_name, "OUT.GRF");
  EXPECT_EQ(p.settings.inputs, (std::vector<std::string>{"out.grf.grd", "dir.old/file"}));
  EXPECT_EQ(p.out, "option_str: OUT.GRF\noption_str: out.grf.grd\noption_str: dir.old/file\n");
}

TEST(CommandLine, EndsEarly) {
  // Parsing ends at the first problem, but what was printed before it stays. With "-i N" the name
  // is echoed before the missing description is noticed, and a second .grf name is echoed before
  // the usage text. An output name alone is no input, so "y.grf" ends in kNoInput.
  struct Case {
    std::vector<std::string> args;
    CommandLineResult result;
    std::string out;
  } cases[] = {
      {{}, CommandLineResult::kNoInput, "No GRD file specified!\n"},
      {{"y.grf"}, CommandLineResult::kNoInput, "option_str: y.grf\nNo GRD file specified!\n"},
      {{"-h", "x.grd"}, CommandLineResult::kUsage, kUsage},
      {{"-Dh"}, CommandLineResult::kUsage, std::string(kNoMapWarning) + kUsage},
      {{"x.grd", "noext"},
       CommandLineResult::kUsage,
       std::string("option_str: x.grd\noption_str: noext\n") + kUsage},
      {{"a.grf", "x.grd", "b.GRF"},
       CommandLineResult::kUsage,
       std::string("option_str: a.grf\noption_str: x.grd\noption_str: b.GRF\n") + kUsage},
      {{"x.grd", "-g", "A", "1"},
       CommandLineResult::kUsage,
       std::string("option_str: x.grd\n") + kUsage},
      {{"x.grd", "-i"}, CommandLineResult::kUsage, std::string("option_str: x.grd\n") + kUsage},
      {{"x.grd", "-i", "N"},
       CommandLineResult::kUsage,
       std::string("option_str: x.grd\nName: N\n") + kUsage},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    // The whole argument list is the failure message, because the first case has no arguments and
    // c.args[0] would not exist.
    EXPECT_EQ(p.result, c.result) << testing::PrintToString(c.args);
    EXPECT_EQ(p.out, c.out) << testing::PrintToString(c.args);
  }
  // Usage shares status 1 with a completed run, so the status alone does not tell them apart; 2 is
  // left for a missing input or lack of memory.
  EXPECT_EQ(exit_status_for(CommandLineResult::kUsage), 1);
  EXPECT_EQ(exit_status_for(CommandLineResult::kNoInput), 2);
  EXPECT_EQ(exit_status_for(CommandLineResult::kOutOfMemory), 2);
}

}  // namespace
