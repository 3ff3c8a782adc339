#include "cli/event_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "driver/convert.h"
#include "support/grd_builder.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

TEST(EventReport, JsonStringsAreAlwaysValid) {
  struct Case {
    std::string_view text;
    std::string json;
  } cases[] = {
      {"trgcr", "\"trgcr\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string_view("\n\x1B[2J\x7F", 6), "\"\\u000A\\u001B[2J\\u007F\""},
      {"Zwei Bl\xC3\xB6"
       "cke \xE2\x82\xAC",
       "\"Zwei Bl\xC3\xB6"
       "cke \xE2\x82\xAC\""},
      // Bytes that are no UTF-8 stand for U+0080 to U+00FF.
      {"\xE9t\xC3", "\"\\u00E9t\\u00C3\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.json;
}

// A run as the page's build hears it: every block with where it goes, the
// files with their GRFIDs, the problem as fields (and the console's line),
// the progress once per figure, and how the run ended.
TEST(EventReport, TellsARunAsJson) {
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  Bytes good = grd_block("trgcr", {{100, pseudo_record({1})}, {101, pseudo_record({2})}});
  ASSERT_TRUE(write_file("a.grd", cat({good, grd_block("trgc", {}, 2)})));
  RunSettings settings;
  settings.identity.grfid = {'D', 'W', 1, 0};
  settings.inputs = {"a.grd"};
  std::vector<std::string> events;
  EventReport report([&](std::string_view json) { events.emplace_back(json); });
  EXPECT_EQ(convert_inputs(settings, report), RunOutcome::kFaulted);
  std::filesystem::current_path(was);
  std::vector<std::string> want = {
      R"({"event":"opening","input":"a.grd"})",
      R"({"event":"generated_from","base_name":"trgcr"})",
      R"({"event":"reading","sprites":2})",
      R"({"event":"progress","percent":0})",
      R"({"event":"progress","percent":100})",
      R"({"event":"items_done"})",
      R"({"event":"climate_map","name":"trgcr"})",
      R"({"event":"block","input":"a.grd","index":0,"base_name":"trgcr","climate":1,"sprites":2,"output":"a.grf","grfid":"44570100"})",
      R"({"event":"progress","percent":0})",
      R"({"event":"progress","percent":100})",
      R"({"event":"items_done"})",
      R"({"event":"renaming","from":"diffweld.tmp","to":"a.grf"})",
      R"({"event":"written","file":"a.grf","grfid":"44570100","palette":"none"})",
      R"({"event":"released"})",
      R"({"event":"problem","kind":"unknown_version","text":"Unknown GRD file version 2, ","input":"a.grd","block":1,"offset":)" +
          std::to_string(good.size() + 6) + R"(,"value":2,"rejects_block":1})",
      R"({"event":"ended","outcome":"faulted"})",
  };
  EXPECT_EQ(events, want);
}

TEST(EventReport, ToolFacts) {
  EXPECT_EQ(tool_facts_json(), std::string(R"({"version":")") + DIFFWELD_VERSION +
                                   R"(","temp_name":"diffweld.tmp","grfid":[255,255,255,255],)"
                                   R"("name":"","description":"Created by DIFFWELD"})");
}

}  // namespace

namespace {

// A preview reads and renumbers as the conversion would, names each block's
// file and GRFID, tells where every record lies, and writes nothing.
TEST(EventReport, APreviewTellsWhereEverySpriteLies) {
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  Bytes first = pseudo_record({1, 2, 3});
  Bytes second = compressed_record(4, literal(4));
  Bytes file = grd_block("trgcr", {{100, first}, {101, second}});
  ASSERT_TRUE(write_file("a.grd", file));
  RunSettings settings;
  settings.preview = true;
  settings.identity.grfid = {'D', 'W', 1, 0};
  settings.inputs = {"a.grd"};
  std::vector<std::string> events;
  EventReport report([&](std::string_view json) { events.emplace_back(json); });
  EXPECT_EQ(convert_inputs(settings, report), RunOutcome::kCompleted);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << "only a.grd";
  std::filesystem::current_path(was);
  // The entries follow the 15 bytes of magic, version, count and "trgcr":
  // each a 16-bit number, then its record.
  size_t at = 15 + 2;
  std::string sprites = R"({"event":"sprites","input":"a.grd","index":0,"sprites":[[100,4027,)" +
                        std::to_string(at) + "," + std::to_string(first.size()) + "],[101,4028," +
                        std::to_string(at + first.size() + 2) + "," +
                        std::to_string(second.size()) + "]]}";
  EXPECT_NE(std::find(events.begin(), events.end(), sprites), events.end()) << events.size();
  EXPECT_NE(
      std::find(
          events.begin(), events.end(),
          R"({"event":"block","input":"a.grd","index":0,"base_name":"trgcr","climate":1,"sprites":2,"output":"a.grf","grfid":"44570100"})"),
      events.end());
  ASSERT_EQ(Bytes(file.begin() + static_cast<long>(at),
                  file.begin() + static_cast<long>(at + first.size())),
            first);
}

}  // namespace
