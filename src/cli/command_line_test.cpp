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

Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "diffweld");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Parsed p;
  testing::internal::CaptureStdout();
  p.result = parse_command_line(static_cast<int>(argv.size()), argv.data(), &p.settings);
  std::fflush(stdout);
  p.out = testing::internal::GetCapturedStdout();
  return p;
}

TEST(CommandLine, Defaults) {
  Parsed p = parse({"x.grd"});
  EXPECT_EQ(p.result, CommandLineResult::kRun);
  EXPECT_EQ(p.out, "option_str: x.grd\n");
  const RunSettings& s = p.settings;
  EXPECT_FALSE(s.show_sprites || s.one_grf || s.no_map || s.force_delete);
  EXPECT_EQ(s.initials, "\xFF\xFF");
  EXPECT_EQ(s.firstbyte, 255);
  EXPECT_EQ(s.secondbyte, 255);
  EXPECT_EQ(s.name, "");
  EXPECT_EQ(s.description, "Created by DIFFWELD");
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
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.result, CommandLineResult::kRun) << c.args[0];
    EXPECT_EQ(p.settings.show_sprites, c.show) << c.args[0];
    EXPECT_EQ(p.settings.one_grf, c.one) << c.args[0];
    EXPECT_EQ(p.settings.no_map, c.no_map) << c.args[0];
    EXPECT_EQ(p.settings.force_delete, c.force) << c.args[0];
    EXPECT_EQ(p.out, c.out) << c.args[0];
  }
}

TEST(CommandLine, GrfidAndIdentityArguments) {
  Parsed p = parse({"-gD", "AB", "1", "2", "x.grd"});
  EXPECT_EQ(p.settings.initials, "AB");
  EXPECT_EQ(p.settings.firstbyte, 1);
  EXPECT_EQ(p.settings.secondbyte, 2);
  EXPECT_TRUE(p.settings.no_map);
  EXPECT_EQ(p.out, std::string(kNoMapWarning) + "option_str: x.grd\n");

  p = parse({"-g", "AB", "300", "0x10", "x.grd"});
  EXPECT_EQ(p.settings.firstbyte, 300);
  EXPECT_EQ(p.settings.secondbyte, 16);

  // Consumed arguments are values whatever they look like, and not echoed.
  p = parse({"-i", "-s", "x.grf", "in.grd"});
  EXPECT_EQ(p.settings.name, "-s");
  EXPECT_EQ(p.settings.description, "x.grf");
  EXPECT_FALSE(p.settings.show_sprites);
  EXPECT_FALSE(p.settings.output_name.has_value());
  EXPECT_EQ(p.out, "Name: -s\nDescription: x.grf\noption_str: in.grd\n");

  // Two consuming letters in one group take their arguments in turn.
  p = parse({"-ig", "N", " D", "XY", "7", "8", "in.grd"});
  EXPECT_EQ(p.settings.name, "N");
  EXPECT_EQ(p.settings.description, " D");
  EXPECT_EQ(p.settings.initials, "XY");
  EXPECT_EQ(p.settings.secondbyte, 8);
}

TEST(CommandLine, ShortNumbersConvertLikePercentHi) {
  struct Case {
    const char* text;
    bool converts;
    int16_t value;
  } cases[] = {
      {"12", true, 12},   {"0x10", true, 16}, {"010", true, 8},      {"12abc", true, 12},
      {"  -3", true, -3}, {"+7", true, 7},    {"70000", true, 4464}, {"abc", false, 99},
      {"", false, 99},    {"-", false, 99},   {"65535", true, -1},
  };
  for (const Case& c : cases) {
    int16_t v = 99;
    EXPECT_EQ(parse_short(c.text, &v), c.converts) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  Parsed p = parse({"-g", "X", "oops", "5", "x.grd"});
  EXPECT_EQ(p.settings.firstbyte, 255) << "text that does not convert leaves the field alone";
  EXPECT_EQ(p.settings.secondbyte, 5);
}

TEST(CommandLine, InputAndOutputNames) {
  Parsed p = parse({"OUT.GRF", "out.grf.grd", " dir.old/file"});
  EXPECT_EQ(p.result, CommandLineResult::kRun);
  EXPECT_EQ(p.settings.output_name, "OUT.GRF");
  EXPECT_EQ(p.settings.inputs, (std::vector<std::string>{"out.grf.grd", "dir.old/file"}));
  EXPECT_EQ(p.out, "option_str: OUT.GRF\noption_str: out.grf.grd\noption_str: dir.old/file\n");
}

TEST(CommandLine, EndsEarly) {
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
    EXPECT_EQ(p.result, c.result) << testing::PrintToString(c.args);
    EXPECT_EQ(p.out, c.out) << testing::PrintToString(c.args);
  }
  EXPECT_EQ(exit_status_for(CommandLineResult::kUsage), 1);
  EXPECT_EQ(exit_status_for(CommandLineResult::kNoInput), 2);
  EXPECT_EQ(exit_status_for(CommandLineResult::kOutOfMemory), 2);
}

}  // namespace
