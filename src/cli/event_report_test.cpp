/*
 * Checks the JSON a run tells, from the escaping of one string up to whole conversions of small
 * inputs. The tests that run a conversion change into a scratch directory, write inputs there,
 * hand `convert_inputs` an EventReport whose sink copies the events into a vector, then change
 * back and compare strings. The last test converts nothing: it tells one report a sample of each
 * event and a problem of every kind, then holds the keys written against web/events.json, which it
 * reads with regular expressions.
 */
#include "cli/event_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "driver/convert.h"
#include "support/grd_builder.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

// Valid UTF-8 passes through with quotes, backslashes and control characters escaped, and a byte
// that fits no valid sequence is escaped alone. In "\xE9t\xC3" the E9 is followed by a plain t and
// the C3 by nothing, so both are escaped and the t stays. The split literals keep a hex escape
// from taking the c of "cke" as a further digit.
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
      // So do overlong forms, surrogates, leads past F4 and code points past
      // U+10FFFF, which a decoder would turn into U+FFFD.
      {"\xFF\x80\x80", "\"\\u00FF\\u0080\\u0080\""},
      {"\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},
      {"\xE0\x80\xAF", "\"\\u00E0\\u0080\\u00AF\""},
      {"\xC0\xAF", "\"\\u00C0\\u00AF\""},
      {"\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},
      {"\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xED\x9F\xBF",
       "\"\xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF \xED\x9F\xBF\""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_string(c.text), c.json) << c.json;
}

// A run as the page's build hears it: every block with where it goes, the
// files with their GRFIDs, the problem as fields (and the console's line),
// the progress once per figure, and how the run ended.
TEST(EventReport, TellsARunAsJson) {
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  // The bare file names go into the events as given, so the run must happen inside the scratch
  // directory for the expected strings to match.
  std::filesystem::current_path(dir.path);
  // Kept apart because its size is where the second block begins: the problem's offset counts from
  // the start of the file, which puts it at good.size() + 6.
  Bytes good = grd_block("trgcr", {{100, pseudo_record({1})}, {101, pseudo_record({2})}});
  ASSERT_TRUE(write_file("a.grd", cat({good, grd_block("trgc", {}, 2)})));
  RunSettings settings;
  settings.identity.grfid = {'D', 'W', 1, 0};
  settings.inputs = {"a.grd"};
  std::vector<std::string> events;
  EventReport report([&](std::string_view json) { events.emplace_back(json); });
  // One rejected block makes the run faulted, yet the first block's file is still written. The
  // rejected one uses up no GRFID: a.grf gets 44570100 and the next is 44570101.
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
          std::to_string(good.size() + 6) + R"(,"value":2,"rejects_block":1,"reach":"input"})",
      R"({"event":"ended","outcome":"faulted","next_grfid":"44570101"})",
  };
  EXPECT_EQ(events, want);
}

// A block whose name a file of the run holds: the page hears the name it
// gets instead, in its block event and in the note, whose text is the
// console's.
TEST(EventReport, ABlockTellsTheNameItGetsInstead) {
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  Bytes block = grd_block("trgcr", {{100, pseudo_record({1})}});
  ASSERT_TRUE(write_file("a.grd", block));
  ASSERT_TRUE(write_file("b.grd", block));
  RunSettings settings;
  settings.identity.grfid = {'D', 'W', 1, 0};
  settings.inputs = {"a.grd", "b.grd"};
  // One output name for two inputs makes both blocks ask for y.grf. The later input keeps it and
  // the earlier gives way, so a.grd goes to y_2.grf.
  settings.output_name = "y.grf";
  std::vector<std::string> events;
  EventReport report([&](std::string_view json) { events.emplace_back(json); });
  EXPECT_EQ(convert_inputs(settings, report), RunOutcome::kCompleted);
  std::filesystem::current_path(was);
  auto told = [&](const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
  };
  EXPECT_TRUE(told(
      R"({"event":"block","input":"a.grd","index":0,"base_name":"trgcr","climate":1,"sprites":1,"output":"y_2.grf","grfid":"44570100"})"));
  EXPECT_TRUE(told(
      R"({"event":"name_taken","input":"a.grd","index":0,"taken":"y.grf","name":"y_2.grf","holder":{"input":"b.grd","index":0},"text":"Note: y.grf already holds b.grd block 0 of this run, so a.grd block 0 goes into y_2.grf instead; a run never writes over its own files. Nothing to do; for names of your own, convert each patch on its own and name its file: diffweld <patch> <name>.grf.\u000A"})"));
  EXPECT_TRUE(told(R"({"event":"written","file":"y_2.grf","grfid":"44570100","palette":"none"})"));
}

TEST(EventReport, ToolFacts) {
  // The version is joined in from the build's macro. The default GRFID is told as four numbers,
  // unlike the eight hex digits in the events.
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
  // A written output or temporary file would make the count two. This has to run before the
  // working directory is restored, since "." is another place afterwards.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1) << "only a.grd";
  std::filesystem::current_path(was);
  // The entries follow the 15 bytes of magic, version, count and "trgcr":
  // each a 16-bit number, then its record.
  size_t at = 15 + 2;
  // Each sprite is its number in the input, its number after renumbering, its record's offset and
  // the record's length. The first record starts at 17, past the 15 header bytes and its own
  // 2-byte number; the second starts first.size() + 2 later, past the first record and the next
  // number.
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
  // Proves the expected offset itself: the bytes cut from the file there must be the first record.
  ASSERT_EQ(Bytes(file.begin() + static_cast<long>(at),
                  file.begin() + static_cast<long>(at + first.size())),
            first);
}

// One file for all, marked, of blocks of both palettes: the preview says so
// in the very words the conversion says it.
TEST(EventReport, APreviewTellsOfBothPalettesAsTheConversionDoes) {
  ScratchDir dir;
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir.path);
  ASSERT_TRUE(write_file("m.grd", cat({grd_block("trgc", {{100, pseudo_record({1})}}),
                                       grd_block("trgcr", {{101, pseudo_record({2})}})})));
  // Runs the same input with just the preview flag changed, and drops the other events, in which
  // the two runs may differ.
  auto mixed_notes = [](bool preview) {
    RunSettings settings;
    settings.preview = preview;
    settings.one_grf = true;
    settings.mark_palette = true;
    settings.inputs = {"m.grd"};
    std::vector<std::string> notes;
    EventReport report([&](std::string_view json) {
      if (json.find(R"("event":"palettes_mixed")") != std::string_view::npos)
        notes.emplace_back(json);
    });
    convert_inputs(settings, report);
    return notes;
  };
  std::vector<std::string> previewed = mixed_notes(true);
  // Has to stand between the two runs: after the conversion, a file found here would say nothing
  // about the preview.
  EXPECT_FALSE(std::filesystem::exists("m.grf"));
  std::vector<std::string> converted = mixed_notes(false);
  std::filesystem::current_path(was);
  // Two empty lists would be equal too, so the note must first be there, exactly once.
  ASSERT_EQ(previewed.size(), 1u);
  EXPECT_EQ(previewed, converted);
}

}  // namespace

namespace {

// The names of a JSON object's own keys (not those of objects inside it).
std::set<std::string> top_level_keys(const std::string& json) {
  // Counts open braces and brackets, so depth 1 is the outer object, where a string followed by a
  // colon is a key. From {"event":"x","holder":{"input":"y"}} it takes event and holder, as input
  // lies at depth 2. The text must be complete JSON with no space before a colon.
  std::set<std::string> keys;
  int depth = 0;
  for (size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (c == '"') {
      // Steps over a backslash together with the character it escapes, so \" does not end the
      // string. Resuming at the closing quote keeps braces within a text from counting as depth.
      size_t end = i + 1;
      while (json[end] != '"') end += json[end] == '\\' ? 2 : 1;
      if (depth == 1 && json[end + 1] == ':') keys.insert(json.substr(i + 1, end - i - 1));
      i = end;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return keys;
}

// The quoted names in a JSON list's text.
std::set<std::string> names_in(const std::string& list) {
  std::set<std::string> names;
  // A name with a digit or a capital is passed over. Empty text, as from a group that did not
  // match, gives an empty set.
  std::regex quoted("\"([a-z_]+)\"");
  for (std::sregex_iterator m(list.begin(), list.end(), quoted), end; m != end; ++m)
    names.insert((*m)[1]);
  return names;
}

struct EventShape {
  // An event must have each key in `fields` and may have those in `optional`; a key in neither
  // fails the test.
  std::set<std::string> fields, optional;
};

// web/events.json, the events as the page expects them.
std::map<std::string, EventShape> page_events(std::set<std::string>* kinds) {
  // The path starts from the source directory, so the working directory does not matter. A file
  // that cannot be opened gives no events and leaves `kinds` untouched; the caller notices by the
  // size of the map.
  std::ifstream in(std::string(DIFFWELD_SOURCE_DIR) + "/web/events.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  std::map<std::string, EventShape> events;
  // Captures the event's name, its fields and, where present, its optional list, which must follow
  // directly after the fields. The `re` delimiter is needed because the pattern itself holds )"
  // and would end a plain raw string.
  std::regex event(R"re("(\w+)": \{\s*"fields": \[([^\]]*)\](?:,\s*"optional": \[([^\]]*)\])?)re");
  for (std::sregex_iterator m(text.begin(), text.end(), event), end; m != end; ++m)
    events[(*m)[1]] = {names_in((*m)[2]), names_in((*m)[3])};
  std::smatch list;
  if (std::regex_search(text, list, std::regex(R"re("problem_kinds": \[([^\]]*)\])re")))
    *kinds = names_in(list[1]);
  return events;
}

// Every event the tool can write has the name and the fields the page's
// list gives it, and every problem kind is on the page's list: the page and
// the tool keep one schema.
TEST(EventReport, EveryEventIsAsThePageExpectsIt) {
  std::set<std::string> kinds;
  std::map<std::string, EventShape> schema = page_events(&kinds);
  ASSERT_GT(schema.size(), 10u) << "web/events.json not found or not read";

  std::vector<std::string> written;
  EventReport report([&](std::string_view json) { written.emplace_back(json); });
  SpriteTable sprites = {{.stored_length = 3, .grd_number = 1, .target_number = 2}};
  std::vector<SharedGrfid> shared = {{{1, 2, 3, 4}, {"a.grf", "b.grf"}}};
  std::vector<std::string> files = {"a.grf"};
  MixedPalettes mixed{"a.grf", {{"a.grd", 0}}, {{"a.grd", 1}}};
  std::vector<LeftOutSprites> left_out(1);
  left_out[0].base_name = "trgc";
  left_out[0].count = 2;
  left_out[0].indices = {343, 400};
  // RunEnded comes twice, without and with the next GRFID, so that both shapes are checked. An
  // event added to the page's list needs a sample here, or `seen` and `listed` differ at the end.
  // ProblemFound is told in the loop below.
  Event every[] = {
      OpeningInput{"a.grd"},
      GeneratedFrom{"trgcr"},
      ReadingSprites{3},
      UsingClimateMap{"trgcr"},
      BlockSummary{.input = "a.grd",
                   .base_name = "trgcr",
                   .output_name = "a.grf",
                   .grfid = std::array<uint8_t, 4>{1, 2, 3, 4}},
      BlockSprites{.input = "a.grd", .sprites = sprites},
      BlockReleased{},
      ItemsReached{3, 3},
      ItemsDone{},
      GrfidReserved{},
      WaitingForTempFile{"diffweld.tmp"},
      Renaming{"diffweld.tmp", "a.grf"},
      FileWritten{"a.grf", {1, 2, 3, 4}, MarkedPalette::kDos},
      GrfidsShared{shared},
      DosPaletteUnmarked{files},
      PalettesMixed{mixed},
      PalettesParted{"a.grd", "a.grf", "a-windows.grf"},
      BlockNotWritten{"a.grd", 1, "trgc"},
      NameTaken{"a.grd", 1, "b1.grf", "b1_2.grf", mixed.dos[0]},
      SpritesLeftOut{left_out},
      RunEnded{RunOutcome::kFaulted},
      RunEnded{RunOutcome::kCompleted, std::array<uint8_t, 4>{1, 2, 3, 4}},
  };
  for (const Event& e : every) report.tell(e);
  // kCount stands past the last kind, so a kind added before it is covered without a change here.
  for (size_t k = 0; k < static_cast<size_t>(ProblemKind::kCount); ++k) {
    Problem p;
    p.kind = static_cast<ProblemKind>(k);
    p.path = "a.grd";
    p.block = 1;
    p.sprite = 2;
    p.offset = 30;
    p.error = 5;
    p.value = 7;
    p.limit = 9;
    p.file = "diffweld.tmp";
    p.target = "a.grf";
    report.tell(ProblemFound{p, Reach::kRun});
  }

  std::set<std::string> seen, kinds_seen;
  for (const std::string& json : written) {
    std::smatch name;
    ASSERT_TRUE(std::regex_search(json, name, std::regex(R"re(^\{"event":"(\w+)")re"))) << json;
    seen.insert(name[1]);
    auto shape = schema.find(name[1]);
    // Must stop the test, because `shape` is dereferenced below.
    ASSERT_NE(shape, schema.end()) << "not in web/events.json: " << json;
    std::set<std::string> keys = top_level_keys(json);
    keys.erase("event");
    for (const std::string& f : shape->second.fields)
      EXPECT_TRUE(keys.count(f)) << f << " in " << json;
    for (const std::string& k : keys)
      EXPECT_TRUE(shape->second.fields.count(k) || shape->second.optional.count(k))
          << k << " in " << json;
    std::smatch kind;
    if (std::regex_search(json, kind, std::regex(R"re("kind":"(\w+)")re")))
      kinds_seen.insert(kind[1]);
  }
  std::set<std::string> listed;
  for (const auto& [event, shape] : schema) listed.insert(event);
  // The written events were each found in the schema above, so a difference here is a listed event
  // that nothing wrote.
  EXPECT_EQ(seen, listed) << "events listed for the page that the tool never writes";
  // Fails both ways: for a kind the page's list lacks and for a listed one that no problem was
  // written with.
  EXPECT_EQ(kinds_seen, kinds);
}

}  // namespace
