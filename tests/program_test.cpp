// Whole-program tests: the built binary run in a scratch directory, its
// standard output compared byte for byte, its exit status, and the files it
// leaves behind.
#include <gtest/gtest.h>

#include <map>

#include "support/fixed_texts.h"
#include "support/folder_snapshot.h"
#include "support/grd_builder.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

using Files = Snapshot;

// The progress bars drawn for n items, and the newline that ends them.
std::string bars(int n) {
  // A run of one sprite or none draws no bar at all, so bars(0) and bars(1) are both just the
  // newline. This also keeps n - 1 from being zero in the division below.
  std::string s;
  for (int i = 0; n > 1 && i < n; ++i) {
    // The last item always lands on 100. For n = 3 the percentages are 0, 50 and 100; p / 4 then
    // gives 0, 12 and 25 equals signs, padded with spaces to 25 columns.
    int p = i * 100 / (n - 1);
    char buf[64];
    // The longest text is 34 characters plus the terminator, well within buf. The carriage return
    // lets each bar overwrite the one before it on a terminal, and the comparison sees all of them
    // one after another.
    std::snprintf(buf, sizeof buf, " %3d%% [%s%s]\r", p, std::string(p / 4, '=').c_str(),
                  std::string(25 - p / 4, ' ').c_str());
    s += buf;
  }
  // The newline comes once, after the last bar. A read that fails midway never gets this far, so
  // such a case cannot use this helper and has to spell its bars out.
  return s + "\n";
}

// The bars here belong to the reading pass. A conversion draws a second set while it writes, which
// the *_converted and *_appended texts add themselves; show mode has just this one.
std::string reading(const std::string& base, int n) {
  return "Generated from: " + base + ".grf\nReading " + std::to_string(n) + " Sprite(s) ...\n" +
         bars(n);
}

// Every converting run in these tables keeps the default GRFID unless it says otherwise.
const std::string kNote = kReservedNote;

// The blank line in front and the space before the newline are part of the expected output, since
// run_case compares byte for byte.
std::string opening(const std::string& path) {
  return "\nOpening " + path + " \n";
}

// The sprites of the typical block: trgcr's 100, 101 and 200.
const Bytes kRec100 = compressed_record(20, cat({literal(4), backref(16, 4)}));
const Bytes kRec101 = pseudo_record({0x0A, 0x01});
const Bytes kRec200 = sized_record(0x02, cat({picture_header(1, 2), literal(2, 9)}));
const Bytes kTypical = grd_block("trgcr", {{100, kRec100}, {101, kRec101}, {200, kRec200}});

// Little-endian, lowest byte first, whatever the host's byte order: 80002 is 0x00013882 and
// becomes 82 38 01 00. Wrapped in a pseudo record, this is the sprite count that opens a GRF.
Bytes u32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

// Files that say their palette say GRF version 7, others 2.
Bytes identity_of(const Bytes& grfid, const std::string& name = "",
                  const std::string& description = "Created by DIFFWELD", uint8_t version = 2) {
  Bytes payload = {0x08, version};
  append(&payload, grfid);
  payload.insert(payload.end(), name.begin(), name.end());
  payload.push_back(0);
  payload.insert(payload.end(), description.begin(), description.end());
  payload.push_back(0);
  return pseudo_record(payload);
}

// The identity record of the default GRFID, whose last byte a block index raises.
Bytes identity(uint8_t byte4, uint8_t version = 2) {
  return identity_of({0xFF, 0xFF, 0xFF, byte4}, "", "Created by DIFFWELD", version);
}

// The condition skips records when the running climate is not the given one. A skip of 0 covers
// the rest of the file, which suits a file holding one block. In a shared file the skip must count
// exactly the records of one run, its replacement record included, or it would swallow the records
// of another block.
Bytes climate_skip(uint8_t climate, uint8_t skip) {
  return pseudo_record({0x07, 0x83, 0x01, 0x03, climate, skip});
}

// One replacement record announces that the next n sprites replace those from number first
// onwards, so it must stand directly before them. The number is stored low byte first: 4027 is
// 0x0FBB and becomes BB 0F. As n is a single byte, one record can announce 255 sprites at most.
Bytes replace(uint8_t n, uint16_t first) {
  return pseudo_record(
      {0x0A, 0x01, n, static_cast<uint8_t>(first), static_cast<uint8_t>(first >> 8)});
}

// The end marker is written raw, not through pseudo_record, so it has no type byte.
const Bytes kEnd = {0, 0, 0, 0};

// The typical block converted on its own: count 8, file-level climate 1.
Bytes typical_grf(uint8_t byte4 = 0xFF) {
  // The count is one more than the number of records between the count record and the end marker:
  // climate, identity, two replacements and three sprites make 7, so 8 is written. The climate
  // skip stands before the identity here, while a -1 file puts the identity first, because there a
  // climate applies to single runs and not to the whole file.
  return cat({pseudo_record(u32(8)), climate_skip(1, 0), identity(byte4), replace(2, 4027), kRec100,
              kRec101, replace(1, 1306), kRec200, kEnd});
}

// What the tool prints for the typical block converted into `name`.
std::string typical_converted(const std::string& name) {
  // The two sets of bars come from the reading and the writing pass. The map line stands between
  // them, since the map is chosen once the block has been read, and the flush line comes after the
  // commit.
  return reading("trgcr", 3) + "Using mapdata for: trgcr\n" + bars(3) +
         "Renaming diffweld.tmp to " + name + "\nFlushing Sprite Data\n";
}

// A second kind of block: unmapped, one sprite, of a base file of the
// Windows edition (its name ends in r), as the typical block is.
const char kOtherBase[] = "customr";
// Three literal bytes, with no back reference. The same record serves the Windows and the DOS
// block, so their files can differ only through the base name and the palette.
const Bytes kRecOther = compressed_record(3, literal(3, 40));
// No map line is expected for this base name, so sprite 7 keeps its number and the converted file
// says replace(1, 7).
const Bytes kOther = grd_block(kOtherBase, {{7, kRecOther}});

// The other block converted on its own, in either mode (it has no climate).
Bytes other_grf_with(const Bytes& grfid) {
  // Identity, replacement and sprite are three records, so the count is 4. As there is no climate
  // skip whose place depends on the mode, per-block and -1 runs give the same bytes.
  return cat({pseudo_record(u32(4)), identity_of(grfid), replace(1, 7), kRecOther, kEnd});
}

// The argument is byte 4 of the default GRFID: pass 0x00 for the second block of an input and 0x01
// for the third.
Bytes other_grf(uint8_t byte4 = 0xFF) {
  return other_grf_with({0xFF, 0xFF, 0xFF, byte4});
}

// With a single sprite both sets of bars shrink to a newline, so two empty lines stand between the
// Reading line and the Renaming line.
std::string other_converted(const std::string& name) {
  return reading(kOtherBase, 1) + bars(1) + "Renaming diffweld.tmp to " + name +
         "\nFlushing Sprite Data\n";
}

// The line after "File exists" when -f would replace the file.
std::string replace_hint(const std::string& name) {
  return "To replace " + name + ", run again with -f; to keep it, name another .grf file.\n";
}

// The note on a block whose file would write over one of the run's own.
std::string name_taken(const std::string& taken, const std::string& holder,
                       const std::string& block, const std::string& name) {
  return "Note: " + taken + " already holds " + holder + " of this run, so " + block +
         " goes into " + name +
         " instead; a run never writes over its own files. Nothing to do; for names of your own, "
         "convert each patch on its own and name its file: diffweld <patch> <name>.grf.\n";
}

// One run of the tool: what lies in the directory, what is typed, and what must come out. The
// tables fill it by position, so the order of the fields matters.
struct ProgramCase {
  const char* what;
  // A value of kDir asks for a folder instead of a file. Parent folders of the named files are
  // made without being listed here.
  Files before;
  std::vector<std::string> args;
  std::string out;  // after the banner
  // The values are the reverse of the usual convention. These tables expect 1 for a run that went
  // through and for one that prints the usage text, 0 for a run in which something failed, and 2
  // when no GRD file was named.
  int status;
  // Folders that were made only as parents in before must be named here as kDir, because the
  // snapshot reports them. Leave it empty when the run must not change anything.
  Files created;  // files that must exist afterwards besides those before (or replacing them)
};

void run_case(const ProgramCase& c) {
  SCOPED_TRACE(c.what);
  ScratchDir dir;
  ASSERT_TRUE(make_snapshot(dir.path, c.before));
  ToolRun run = run_tool(DIFFWELD_BINARY, dir.path.string(), c.args);
  EXPECT_EQ(run.out, kBanner + c.out);
  EXPECT_EQ(run.status, c.status);
  Files expected = c.before;
  for (const auto& [name, bytes] : c.created) expected[name] = bytes;
  EXPECT_EQ(snapshot_of(dir.path), expected);
}

const Bytes& kDir = kFolder;

const std::string kEuro = "\xE2\x82\xAC";  // U+20AC in UTF-8

std::string repeated(const std::string& part, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += part;
  return s;
}

TEST(Program, CommandLineEndings) {
  const ProgramCase cases[] = {
      {"no arguments", {}, {}, "No GRD file specified!\n", 2, {}},
      {"only an output name", {}, {"y.grf"}, "option_str: y.grf\nNo GRD file specified!\n", 2, {}},
      {"help", {}, {"-h"}, kUsage, 1, {}},
      {"argument without a dot",
       {{"x.grd", kTypical}},
       {"x.grd", "x"},
       std::string("option_str: x.grd\noption_str: x\n") + kUsage,
       1,
       {}},
      {"two output names",
       {},
       {"a.grf", "b.grf"},
       std::string("option_str: a.grf\noption_str: b.grf\n") + kUsage,
       1,
       {}},
      // Three bytes a character, so that the texts overflow the record while
      // the command line stays within Windows' 32,767 characters; each text
      // counts with the two bytes of its UTF-8 mark.
      {"identity texts too long for a record",
       {{"x.grd", kTypical}},
       {"-i", repeated(kEuro, 13000), repeated(kEuro, 10000), "x.grd"},
       "Name: " + repeated(kEuro, 13000) + "\nDescription: " + repeated(kEuro, 10000) +
           "\noption_str: x.grd\nName and description are too long: the identity record would "
           "hold 69012 bytes, at most 65535 fit\n",
       0,
       {}},
  };
  for (const ProgramCase& c : cases) run_case(c);
}

TEST(Program, ShowMode) {
  std::vector<Sprite> five;
  for (uint16_t n : {100, 101, 102, 200, 400}) five.push_back({n, kRec101});
  std::vector<Sprite> four(five.begin(), five.begin() + 4);
  const ProgramCase cases[] = {
      {"five sprites, four to a line, one the game has no place for",
       {{"x.grd", grd_block("trgc", five)}},
       {"-s", "x.grd"},
       "option_str: x.grd\n" + opening("x.grd") + reading("trgc", 5) +
           "Using mapdata for: trgc\nSprites:\n"
           "100 ->4027 (2), 101 ->4028 (0), 102 ->4029 (0), 200 ->1306 (0), \n"
           "400 ->left out, \nFlushing Sprite Data\n"
           "Note: 1 sprite of trgc.grf is left out, number 400: OpenTTD loads no sprite of that "
           "base file from there, so it would only replace an unrelated picture. Nothing to do; "
           "the rest of the patch is not affected.\n",
       1,
       {}},
      {"four sprites leave an empty line, -1 writes nothing",
       {{"x.grd", grd_block("trgc", four)}},
       {"-1l", "x.grd"},
       "option_str: x.grd\n" + opening("x.grd") + reading("trgc", 4) +
           "Using mapdata for: trgc\nSprites:\n"
           "100 ->4027 (2), 101 ->4028 (0), 102 ->4029 (0), 200 ->1306 (0), \n\n"
           "Flushing Sprite Data\n",
       1,
       {}},
      {"-D keeps the numbers",
       {{"x.grd", kTypical}},
       {"-vD", "x.grd"},
       std::string(kNoMapWarning) + "option_str: x.grd\n" + opening("x.grd") + reading("trgcr", 3) +
           "Sprites:\n100 ->100 (1), 101 ->101 (0), 200 ->200 (0), \nFlushing Sprite Data\n",
       1,
       {}},
      {"self-extracting executable, inputs last to first, trailing bytes",
       {{"a.exe", cat({exe_stub(0x10, 4, 256), kOther, {1, 2, 3}})}, {"b.grd", kTypical}},
       {"-s", "a.exe", "b.grd"},
       "option_str: a.exe\noption_str: b.grd\n" + opening("b.grd") + reading("trgcr", 3) +
           "Using mapdata for: trgcr\nSprites:\n100 ->4027 (1), 101 ->4028 (0), 200 ->1306 (0), "
           "\nFlushing Sprite Data\n" +
           opening("a.exe") + reading(kOtherBase, 1) +
           "Sprites:\n7 ->7 (0), \nFlushing Sprite Data\n",
       1,
       {}},
  };
  for (const ProgramCase& c : cases) run_case(c);
}

// Faulty inputs, each with how far the output gets and whether other inputs still count. A fault
// ends only its own input: the others are converted and their files stay, but the status is 0.
TEST(Program, RejectedInputs) {
  // Three bytes fewer cut into the data of the last sprite, so the header and the first two
  // sprites can still be read.
  Bytes cut = Bytes(kTypical.begin(), kTypical.end() - 3);
  // In the case of the cut block the bars are written out because their closing newline is
  // missing: the third bar is drawn before the third sprite fails. Blocks and sprites in that
  // message count from 0, so block 1, sprite 2 is the third sprite of the second block. The block
  // without sprites is no fault: the status is 1, yet the valid block behind it is not converted.
  const ProgramCase cases[] = {
      {"not GRD data",
       {{"x.grd", {'h', 'e', 'l', 'l', 'o'}}},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + "Not a valid GRD file.\n",
       0,
       {}},
      {"empty input",
       {{"x.grd", {}}},
       {"-s", "x.grd"},
       "option_str: x.grd\n" + opening("x.grd") + "Not a valid GRD file.\n",
       0,
       {}},
      {"MZ without JD",
       {{"x.exe", cat({{'M', 'Z'}, Bytes(40, 0), kTypical})}},
       {"-s", "x.exe"},
       "option_str: x.exe\n" + opening("x.exe") + "Not a valid GRD file.\n",
       0,
       {}},
      {"stub offset with the top bit set",
       {{"x.exe", cat({exe_stub(0x80, 24, 64), kTypical})}},
       {"-s", "x.exe"},
       "option_str: x.exe\n" + opening("x.exe") + "Not a valid GRD file.\n",
       0,
       {}},
      {"missing input",
       {},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") +
           "Can't open x.grd: No such file or directory\n",
       0,
       {}},
      {"an invalid input fails the run after others were converted",
       {{"a.grd", {'x'}}, {"b.grd", kOther}},
       {"a.grd", "b.grd"},
       "option_str: a.grd\noption_str: b.grd\n" + kNote + opening("b.grd") +
           other_converted("b.grf") + opening("a.grd") + "Not a valid GRD file.\n",
       0,
       {{"b.grf", other_grf()}}},
      {"unknown version ends its input, the run goes on but reports the fault",
       {{"a.grd", kOther}, {"b.grd", grd_block(kOtherBase, {{7, kRecOther}}, 2)}},
       {"a.grd", "b.grd"},
       "option_str: a.grd\noption_str: b.grd\n" + kNote + opening("b.grd") +
           "Unknown GRD file version 2, \n" + opening("a.grd") + other_converted("a.grf"),
       0,
       {{"a.grf", other_grf()}}},
      {"a block cut short: nothing of it is used, earlier blocks stay",
       {{"x.grd", cat({kOther, cut})}},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + other_converted("x.grf") +
           "Generated from: trgcr.grf\nReading 3 Sprite(s) ...\n"
           "   0% [                         ]\r  50% [============             ]\r"
           " 100% [=========================]\r"
           "Rejected block 1 of x.grd, sprite 2: the input ends inside the record's data\n",
       0,
       {{"x.grf", other_grf()}}},
      {"a block without sprites ends its input quietly",
       {{"x.grd", cat({grd_block("trgc", {}), kOther})}},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + reading("trgc", 0) +
           "Flushing Sprite Data\n",
       1,
       {}},
  };
  for (const ProgramCase& c : cases) run_case(c);
}

TEST(Program, PerBlockConversion) {
  Bytes three = cat({kTypical, kOther, kOther});
  const ProgramCase cases[] = {
      {"the typical run",
       {{"x.grd", kTypical}},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + typical_converted("x.grf"),
       1,
       {{"x.grf", typical_grf()}}},
      {"three blocks: own files, own GRFID byte 4",
       {{"x.grd", three}},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + typical_converted("x.grf") +
           other_converted("x1.grf") + other_converted("x2.grf"),
       1,
       {{"x.grf", typical_grf(0xFF)}, {"x1.grf", other_grf(0x00)}, {"x2.grf", other_grf(0x01)}}},
      {"output name",
       {{"x.grd", three}},
       {"x.grd", "y.grf"},
       "option_str: x.grd\noption_str: y.grf\n" + kNote + opening("x.grd") +
           typical_converted("y.grf") + other_converted("y1.grf") + other_converted("y2.grf"),
       1,
       {{"y.grf", typical_grf(0xFF)}, {"y1.grf", other_grf(0x00)}, {"y2.grf", other_grf(0x01)}}},
      {"output name in capitals",
       {{"x.grd", cat({kOther, kOther})}},
       {"OUT.GRF", "x.grd"},
       "option_str: OUT.GRF\noption_str: x.grd\n" + kNote + opening("x.grd") +
           other_converted("OUT.grf") + other_converted("OUT1.grf"),
       1,
       {{"OUT.grf", other_grf(0xFF)}, {"OUT1.grf", other_grf(0x00)}}},
      {"a dot in the directory part",
       {{"data.old/file", kOther}},
       {"data.old/file"},
       "option_str: data.old/file\n" + kNote + opening("data.old/file") +
           other_converted("data.old/file.grf"),
       1,
       {{"data.old", kDir}, {"data.old/file.grf", other_grf()}}},
      {"an existing target stops the input and fails the run",
       {{"x.grd", three}, {"x.grf", {'o', 'l', 'd'}}},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + reading("trgcr", 3) +
           "Using mapdata for: trgcr\n" + bars(3) +
           "Renaming diffweld.tmp to x.grf\nError while renaming: File exists\n" +
           replace_hint("x.grf") + "Flushing Sprite Data\n",
       0,
       {}},
      // The next block is read while a file is written; when that file then
      // cannot be committed, nothing of the next block may show.
      {"a target in the way of a later block stops the input there",
       {{"x.grd", three}, {"x1.grf", {'o', 'l', 'd'}}},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + typical_converted("x.grf") +
           reading(kOtherBase, 1) + bars(1) +
           "Renaming diffweld.tmp to x1.grf\nError while renaming: File exists\n" +
           replace_hint("x1.grf") + "Flushing Sprite Data\n",
       0,
       {{"x.grf", typical_grf(0xFF)}}},
      {"-f replaces an existing target",
       {{"x.grd", kTypical}, {"x.grf", {'o', 'l', 'd'}}},
       {"-f", "x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + typical_converted("x.grf"),
       1,
       {{"x.grf", typical_grf()}}},
      {"a directory in the way, even with -f",
       {{"x.grd", kOther}, {"x.grf", kDir}},
       {"-f", "x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + reading(kOtherBase, 1) + bars(1) +
           "Renaming diffweld.tmp to x.grf\nError while renaming: Is a directory\n"
           "Flushing Sprite Data\n",
       0,
       {}},
      // A run writes over none of its own files, with -f or without, and
      // the name it takes instead is told.
      {"two inputs into one output name: the second takes another",
       {{"a.grd", kOther}, {"b.grd", kTypical}},
       {"a.grd", "b.grd", "y.grf"},
       "option_str: a.grd\noption_str: b.grd\noption_str: y.grf\n" + kNote + opening("b.grd") +
           typical_converted("y.grf") + opening("a.grd") + reading(kOtherBase, 1) +
           name_taken("y.grf", "b.grd block 0", "a.grd block 0", "y_2.grf") + bars(1) +
           "Renaming diffweld.tmp to y_2.grf\nFlushing Sprite Data\n",
       1,
       {{"y.grf", typical_grf()}, {"y_2.grf", other_grf()}}},
      // set1.grd's block 1 would be set11.grf, the name of set11.grd's file
      // (read first); a name taken instead is checked as well.
      {"with -f, a block named like another input's file",
       {{"set1.grd", cat({kOther, kOther})},
        {"set11.grd", kOther},
        {"set11_2.grd", cat({kOther, kOther})}},
       {"-f", "set1.grd", "set11_2.grd", "set11.grd"},
       "option_str: set1.grd\noption_str: set11_2.grd\noption_str: set11.grd\n" + kNote +
           opening("set11.grd") + other_converted("set11.grf") + opening("set11_2.grd") +
           other_converted("set11_2.grf") + other_converted("set11_21.grf") + opening("set1.grd") +
           other_converted("set1.grf") + reading(kOtherBase, 1) +
           name_taken("set11.grf", "set11.grd block 0", "set1.grd block 1", "set11_3.grf") +
           bars(1) + "Renaming diffweld.tmp to set11_3.grf\nFlushing Sprite Data\n",
       1,
       {{"set11.grf", other_grf()},
        {"set11_2.grf", other_grf()},
        {"set11_21.grf", other_grf(0x00)},
        {"set1.grf", other_grf()},
        {"set11_3.grf", other_grf(0x00)}}},
      {"GRFID and identity from the command line",
       {{"x.grd", kOther}},
       {"-g", "AB", "300", "0x10", "-i", "Name", "Desc", "x.grd"},
       "Name: Name\nDescription: Desc\noption_str: x.grd\n" + opening("x.grd") +
           other_converted("x.grf"),
       1,
       {{"x.grf", cat({pseudo_record(u32(4)),
                       pseudo_record({0x08, 0x02, 'A', 'B', 0x2C, 0x10, 'N', 'a', 'm', 'e', 0, 'D',
                                      'e', 's', 'c', 0}),
                       replace(1, 7), kRecOther, kEnd})}}},
  };
  for (const ProgramCase& c : cases) run_case(c);
}

// A temporary file left by a run that was stopped is no input and no
// obstacle: the next run writes over it and commits as usual.
TEST(Program, StaleTemporaryFile) {
  for (bool one_grf : {false, true}) {
    SCOPED_TRACE(one_grf ? "one GRF" : "per block");
    ScratchDir dir;
    ASSERT_TRUE(write_file(dir.file("x.grd"), kOther));
    ASSERT_TRUE(write_file(dir.file("diffweld.tmp"), {'s', 't', 'a', 'l', 'e'}));
    std::vector<std::string> args = {"x.grd"};
    if (one_grf) args.insert(args.begin(), "-1");
    ToolRun run = run_tool(DIFFWELD_BINARY, dir.path.string(), args);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("Renaming diffweld.tmp to x.grf\n"), std::string::npos) << run.out;
    Bytes expected =
        one_grf ? cat({pseudo_record(u32(4)), identity(0xFF), replace(1, 7), kRecOther, kEnd})
                : other_grf();
    EXPECT_EQ(snapshot_of(dir.path), (Files{{"x.grd", kOther}, {"x.grf", expected}}));
  }
}

// Names are UTF-8 on the command line, in what the tool prints and on disk,
// whatever the platform does underneath.
TEST(Program, NamesBeyondAscii) {
  const std::string latin =
      "\xC3\x9C"
      "bung";                                                                       // Übung
  const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80";  // Пример
  const ProgramCase c = {"two inputs named in Latin and Cyrillic letters",
                         {{latin + ".grd", kOther}, {cyrillic + ".grd", kTypical}},
                         {latin + ".grd", cyrillic + ".grd"},
                         "option_str: " + latin + ".grd\noption_str: " + cyrillic + ".grd\n" +
                             kNote + opening(cyrillic + ".grd") +
                             typical_converted(cyrillic + ".grf") + opening(latin + ".grd") +
                             other_converted(latin + ".grf"),
                         1,
                         {{latin + ".grf", other_grf()}, {cyrillic + ".grf", typical_grf()}}};
  run_case(c);
}

// The game reads a name or description as TTD's 8-bit text unless it starts
// with the UTF-8 mark "Þ" (C3 9E): UTF-8 beyond ASCII gets the mark in the
// record, once, while the echo keeps what was typed; other bytes stay as
// they are.
TEST(Program, IdentityTextsForTheGame) {
  const std::string uber = std::string("\xC3\x9C") + "berlandleitungen";  // Überlandleitungen
  const std::string aero = "\xC3\x86r\xC3\xB8";                           // Ærø
  const std::string latin1 = std::string("\xDC") + "ber";                 // Über in Latin-1
  const std::string mark = "\xC3\x9E";
  struct Case {
    const char* what;
    std::string name, description;
    std::string name_written, description_written;
  } cases[] = {
      {"a UTF-8 name", uber, "desc", mark + uber, "desc"},
      {"both texts UTF-8", uber, aero, mark + uber, mark + aero},
      {"a name marked already", mark + uber, "desc", mark + uber, "desc"},
#ifndef _WIN32
      // Windows hands arguments over as UTF-16: there bytes that are not
      // UTF-8 cannot be typed.
      {"a Latin-1 name, not UTF-8", latin1, "desc", latin1, "desc"},
#endif
  };
  for (const Case& c : cases) {
    Bytes record = {0x08, 0x02, 'A', 'B', 0x01, 0x00};
    record.insert(record.end(), c.name_written.begin(), c.name_written.end());
    record.push_back(0);
    record.insert(record.end(), c.description_written.begin(), c.description_written.end());
    record.push_back(0);
    run_case({c.what,
              {{"x.grd", kOther}},
              {"-g", "AB", "1", "0", "-i", c.name, c.description, "x.grd"},
              "Name: " + c.name + "\nDescription: " + c.description + "\noption_str: x.grd\n" +
                  opening("x.grd") + other_converted("x.grf"),
              1,
              {{"x.grf", cat({pseudo_record(u32(4)), pseudo_record(record), replace(1, 7),
                              kRecOther, kEnd})}}});
  }
}

#ifdef _WIN32
// What Windows users type: backslashes between folders, and wildcards that
// their shell leaves to the program. A pattern that matches no file stays as
// typed; folders do not match; matches come sorted, the folder part as typed.
TEST(Program, WindowsArguments) {
  const Bytes patch = cat({exe_stub(0x10, 4, 256), kOther});
  const ProgramCase cases[] = {
      {"a backslash before the file name",
       {{"data.old/file", kOther}},
       {"data.old\\file"},
       "option_str: data.old\\file\n" + kNote + opening("data.old\\file") +
           other_converted("data.old\\file.grf"),
       1,
       {{"data.old", kDir}, {"data.old/file.grf", other_grf()}}},
      {"*.grd, sorted, without folders or other names",
       {{"b.grd", kOther}, {"a.GRD", kTypical}, {"d.grd", kDir}, {"c.grd.txt", {1}}},
       {"*.grd"},
       "option_str: a.GRD\noption_str: b.grd\n" + kNote + opening("b.grd") +
           other_converted("b.grf") + opening("a.GRD") + typical_converted("a.grf"),
       1,
       {{"a.grf", typical_grf()}, {"b.grf", other_grf()}}},
      {"a folder part is kept as typed",
       {{"sub/x.grd", kOther}},
       {"sub\\*.grd"},
       "option_str: sub\\x.grd\n" + kNote + opening("sub\\x.grd") + other_converted("sub\\x.grf"),
       1,
       {{"sub", kDir}, {"sub/x.grf", other_grf()}}},
      {"? stands for one character",
       {{"patch1.exe", patch}, {"patch12.exe", patch}},
       {"-s", "patch?.exe"},
       "option_str: patch1.exe\n" + opening("patch1.exe") + reading(kOtherBase, 1) +
           "Sprites:\n7 ->7 (0), \nFlushing Sprite Data\n",
       1,
       {}},
      {"a pattern without a match",
       {{"x.grd", kOther}},
       {"none*.grd"},
       "option_str: none*.grd\n" + kNote + opening("none*.grd") +
           "Can't open none*.grd: No such file or directory\n",
       0,
       {}},
  };
  for (const ProgramCase& c : cases) run_case(c);
}
#endif

TEST(Program, OneGrfConversion) {
  // b.grd is handled first; the file is named after a.grd, the first named.
  Bytes shared = cat({pseudo_record(u32(2 + 7 + 2)), identity(0xFF), climate_skip(1, 3),
                      replace(2, 4027), kRec100, kRec101, climate_skip(1, 2), replace(1, 1306),
                      kRec200, replace(1, 7), kRecOther, kEnd});
  std::string typical_appended =
      reading("trgcr", 3) + "Using mapdata for: trgcr\n" + bars(3) + "Flushing Sprite Data\n";
  std::string other_appended = reading(kOtherBase, 1) + bars(1) + "Flushing Sprite Data\n";
  const ProgramCase cases[] = {
      {"two inputs, one file",
       {{"a.grd", kOther}, {"b.grd", kTypical}},
       {"-1", "a.grd", "b.grd"},
       "option_str: a.grd\noption_str: b.grd\n" + kNote + opening("b.grd") + typical_appended +
           opening("a.grd") + other_appended + "Renaming diffweld.tmp to a.grf\n",
       1,
       {{"a.grf", shared}}},
      {"output name in capitals",
       {{"a.grd", kOther}, {"b.grd", kTypical}},
       {"-1", "a.grd", "b.grd", "OUT.GRF"},
       "option_str: a.grd\noption_str: b.grd\noption_str: OUT.GRF\n" + kNote + opening("b.grd") +
           typical_appended + opening("a.grd") + other_appended +
           "Renaming diffweld.tmp to OUT.grf\n",
       1,
       {{"OUT.grf", shared}}},
      {"every block rejected: the near-empty file is still committed, the run fails",
       {{"x.grd", grd_block("trgc", {{1, kRec101}}, 3)}},
       {"-1", "x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + "Unknown GRD file version 3, \n" +
           "Renaming diffweld.tmp to x.grf\n",
       0,
       {{"x.grf", cat({pseudo_record(u32(2)), identity(0xFF), kEnd})}}},
      {"an existing target: not replaced, the run fails",
       {{"x.grd", kOther}, {"x.grf", {'o', 'l', 'd'}}},
       {"-1", "x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + other_appended +
           "Renaming diffweld.tmp to x.grf\nError while renaming: File exists\n" +
           replace_hint("x.grf"),
       0,
       {}},
      // With -f the old file would be kept too, as a block was rejected.
      {"an existing target and a rejected block: no word of -f",
       {{"x.grd", cat({kOther, grd_block("trgc", {{1, kRec101}}, 3)})}, {"x.grf", {'o', 'l', 'd'}}},
       {"-1", "x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + other_appended +
           "Unknown GRD file version 3, \nRenaming diffweld.tmp to x.grf\n"
           "Error while renaming: File exists\n",
       0,
       {}},
      {"-1f replaces it",
       {{"x.grd", kOther}, {"x.grf", {'o', 'l', 'd'}}},
       {"-1f", "x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + other_appended +
           "Renaming diffweld.tmp to x.grf\n",
       1,
       {{"x.grf", cat({pseudo_record(u32(4)), identity(0xFF), replace(1, 7), kRecOther, kEnd})}}},
  };
  for (const ProgramCase& c : cases) run_case(c);
}

// Palettes. A block of a DOS base file (a name not ending in r) holds
// DOS-palette sprites, which OpenTTD draws in the Windows palette unless the
// file says otherwise: with -p every file says its palette in a record right
// after the count record, and GRF version 7, the first to define that
// record, in its identity record; without it, files of DOS sprites are named
// in one note at the end. A -1 file of both palettes says none, and version
// 2, and a note names the blocks of each.
TEST(Program, Palettes) {
  auto pals = [](uint8_t which) {
    return pseudo_record(
        {0x14, 'C', 'I', 'N', 'F', 'O', 'B', 'P', 'A', 'L', 'S', 1, 0, which, 0, 0});
  };
  const Bytes kComment = pseudo_record(
      {0x0C, 'p', 'a', 'l', 'e', 't', 't', 'e', ':', ' ', 'm', 'i', 'x', 'e', 'd', 0});
  const Bytes kDos = grd_block("custom", {{7, kRecOther}});
  // The typical block on its own, with its palette record: count 9.
  const Bytes typical_marked =
      cat({pseudo_record(u32(9)), pals('W'), climate_skip(1, 0), identity(0xFF, 7),
           replace(2, 4027), kRec100, kRec101, replace(1, 1306), kRec200, kEnd});
  auto dos_grf = [&](uint8_t byte4, const Bytes& palette) {
    return cat({pseudo_record(u32(palette.empty() ? 4 : 5)), palette,
                identity(byte4, palette.empty() ? 2 : 7), replace(1, 7), kRecOther, kEnd});
  };
  const std::string dos_converted_x1 =
      reading("custom", 1) + bars(1) + "Renaming diffweld.tmp to x1.grf\nFlushing Sprite Data\n";
  const std::string dos_appended = reading("custom", 1) + bars(1) + "Flushing Sprite Data\n";
  const std::string typical_appended =
      reading("trgcr", 3) + "Using mapdata for: trgcr\n" + bars(3) + "Flushing Sprite Data\n";
  auto dos_note = [](const std::string& files, bool one) {
    return "Note: OpenTTD will draw " + files + " in the Windows palette, but " +
           (one ? "its" : "their") +
           " sprites were drawn in the DOS palette, so some colours will be wrong (water turns "
           "pink). Convert with -p to mark the palette, or in OpenTTD's NewGRF Settings select " +
           (one ? "the file" : "each file") +
           " and press \"Toggle palette\" until it reads \"Default (D)\", before each new game.\n";
  };
  // One file of both: the typical block (Windows) and the DOS block, with
  // their per-run climate skips, and the palette record's place kept; as it
  // says no palette, GRF version 2.
  auto mixed_grf = [&](const Bytes& palette) {
    return cat({pseudo_record(u32(2 + (palette.empty() ? 0 : 1) + 7 + 2)), palette, identity(0xFF),
                climate_skip(1, 3), replace(2, 4027), kRec100, kRec101, climate_skip(1, 2),
                replace(1, 1306), kRec200, replace(1, 7), kRecOther, kEnd});
  };
  const ProgramCase cases[] = {
      {"per block with -p: each file its block's palette",
       {{"x.grd", cat({kTypical, kDos})}},
       {"-p", "x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + typical_converted("x.grf") +
           dos_converted_x1,
       1,
       {{"x.grf", typical_marked}, {"x1.grf", dos_grf(0x00, pals('D'))}}},
      {"per block without -p: today's bytes, and the DOS file named",
       {{"x.grd", cat({kTypical, kDos})}},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + typical_converted("x.grf") +
           dos_converted_x1 + dos_note("x1.grf", true),
       1,
       {{"x.grf", typical_grf()}, {"x1.grf", dos_grf(0x00, {})}}},
      {"-1 -p of one palette: the file says it",
       {{"a.grd", kDos}},
       {"-1p", "a.grd"},
       "option_str: a.grd\n" + kNote + opening("a.grd") + dos_appended +
           "Renaming diffweld.tmp to a.grf\n",
       1,
       {{"a.grf", dos_grf(0xFF, pals('D'))}}},
      {"-1 -p of both palettes: no palette said, and the blocks named",
       {{"a.grd", kDos}, {"b.grd", kTypical}},
       {"-1", "-p", "a.grd", "b.grd"},
       "option_str: a.grd\noption_str: b.grd\n" + kNote + opening("b.grd") + typical_appended +
           opening("a.grd") + dos_appended + "Renaming diffweld.tmp to a.grf\n" +
           "Note: a.grf holds blocks drawn in the DOS palette (a.grd block 0) and in the Windows "
           "palette (b.grd block 0), and OpenTTD draws a file in one palette, so it marks none: "
           "some colours will be wrong. Convert without -1 to keep each block's colours right.\n",
       1,
       {{"a.grf", mixed_grf(kComment)}}},
      {"-1 without -p of both palettes: today's bytes, and the file named",
       {{"a.grd", kDos}, {"b.grd", kTypical}},
       {"-1", "a.grd", "b.grd"},
       "option_str: a.grd\noption_str: b.grd\n" + kNote + opening("b.grd") + typical_appended +
           opening("a.grd") + dos_appended + "Renaming diffweld.tmp to a.grf\n" +
           dos_note("a.grf", true),
       1,
       {{"a.grf", mixed_grf({})}}},
      {"several DOS files in one note",
       {{"x.grd", cat({kDos, kDos, kDos})}},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + reading("custom", 1) + bars(1) +
           "Renaming diffweld.tmp to x.grf\nFlushing Sprite Data\n" + dos_converted_x1 +
           reading("custom", 1) + bars(1) +
           "Renaming diffweld.tmp to x2.grf\nFlushing Sprite Data\n" +
           dos_note("x.grf, x1.grf and x2.grf", false),
       1,
       {{"x.grf", dos_grf(0xFF, {})},
        {"x1.grf", dos_grf(0x00, {})},
        {"x2.grf", dos_grf(0x01, {})}}},
      {"-s -p lists as before",
       {{"x.grd", kDos}},
       {"-s", "-p", "x.grd"},
       "option_str: x.grd\n" + opening("x.grd") + reading("custom", 1) +
           "Sprites:\n7 ->7 (0), \nFlushing Sprite Data\n",
       1,
       {}},
  };
  for (const ProgramCase& c : cases) run_case(c);
}

// The game refuses every GRFID that starts with FF, the default among them:
// a converting run with such a GRFID says so once, before it opens any file,
// and nothing else changes; other GRFIDs and show mode say nothing.
TEST(Program, ReservedGrfidNote) {
  // The text for a block appended to a -1 file, which has no Renaming line of its own.
  std::string other_appended = reading(kOtherBase, 1) + bars(1) + "Flushing Sprite Data\n";
  // Only the first byte decides. The letters FF are 46 46, so a GRFID of 46 46 FF FF brings no
  // note in spite of its last two bytes, while the single byte FF in front does. With AB 1 0 the
  // block index raises byte 4 from 0 to 1 for the second file. A run refused before it starts
  // prints its reason and not the note.
  const ProgramCase cases[] = {
      {"per block, default GRFID: once for all blocks",
       {{"x.grd", cat({kOther, kOther})}},
       {"x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + other_converted("x.grf") +
           other_converted("x1.grf"),
       1,
       {{"x.grf", other_grf(0xFF)}, {"x1.grf", other_grf(0x00)}}},
      {"one file, default GRFID",
       {{"x.grd", kOther}},
       {"-1", "x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + other_appended +
           "Renaming diffweld.tmp to x.grf\n",
       1,
       {{"x.grf", other_grf()}}},
      {"one file: the note comes before the temporary file is made",
       {{"x.grd", kOther}, {"diffweld.tmp", kDir}},
       {"-1", "x.grd"},
       "option_str: x.grd\n" + kNote +
           "Error while removing old tempfile: Is a directory\n"
           "Can't open diffweld.tmp: Is a directory\n",
       0,
       {}},
#ifndef _WIN32
      // Windows hands arguments over as UTF-16, and UTF-8 never holds the
      // byte FF: there this cannot be typed.
      {"initials starting with byte FF",
       {{"x.grd", kOther}},
       {"-g", std::string(1, '\xFF') + "A", "1", "0", "x.grd"},
       "option_str: x.grd\n" + kNote + opening("x.grd") + other_converted("x.grf"),
       1,
       {{"x.grf", other_grf_with({0xFF, 'A', 1, 0})}}},
#endif
      {"-g AB 1 0, per block",
       {{"x.grd", cat({kOther, kOther})}},
       {"-g", "AB", "1", "0", "x.grd"},
       "option_str: x.grd\n" + opening("x.grd") + other_converted("x.grf") +
           other_converted("x1.grf"),
       1,
       {{"x.grf", other_grf_with({'A', 'B', 1, 0})}, {"x1.grf", other_grf_with({'A', 'B', 1, 1})}}},
      {"-g AB 1 0, one file",
       {{"x.grd", kOther}},
       {"-1", "-g", "AB", "1", "0", "x.grd"},
       "option_str: x.grd\n" + opening("x.grd") + other_appended +
           "Renaming diffweld.tmp to x.grf\n",
       1,
       {{"x.grf", other_grf_with({'A', 'B', 1, 0})}}},
      {"the letters FF are not the byte FF",
       {{"x.grd", kOther}},
       {"-g", "FF", "255", "255", "x.grd"},
       "option_str: x.grd\n" + opening("x.grd") + other_converted("x.grf"),
       1,
       {{"x.grf", other_grf_with({'F', 'F', 0xFF, 0xFF})}}},
      {"empty initials give GRFID byte 0",
       {{"x.grd", kOther}},
       {"-g", "", "1", "0", "x.grd"},
       "option_str: x.grd\n" + opening("x.grd") + other_converted("x.grf"),
       1,
       {{"x.grf", other_grf_with({0, 0, 1, 0})}}},
      {"show mode, default GRFID",
       {{"x.grd", kOther}},
       {"-s", "x.grd"},
       "option_str: x.grd\n" + opening("x.grd") + reading(kOtherBase, 1) +
           "Sprites:\n7 ->7 (0), \nFlushing Sprite Data\n",
       1,
       {}},
      {"a run refused as a whole says only why",
       {{"diffweld.tmp", kOther}},
       {"diffweld.tmp"},
       "option_str: diffweld.tmp\nCan't convert diffweld.tmp: it is the temporary file "
       "diffweld.tmp, which every conversion overwrites\n",
       0,
       {}},
  };
  for (const ProgramCase& c : cases) run_case(c);
}

// Block indices start again at 0 with every input, so the files of two
// inputs share GRFIDs; the game loads one file of each, and says so only
// as "duplicate GRF ID": the run names them and says what to do.
TEST(Program, SharedGrfidNote) {
  const std::string kShared =
      "Note: files of this run share a GRFID, and OpenTTD loads only one file of each GRFID: "
      "b.grf and a.grf (41420100); b1.grf and a1.grf (41420101). To use them together, convert "
      "each patch on its own, each with a GRFID of its own: -g <initials> <firstbyte> "
      "<secondbyte>.\n";
  const ProgramCase cases[] = {
      {"two inputs, per block",
       {{"a.grd", cat({kOther, kOther})}, {"b.grd", cat({kOther, kOther})}},
       {"-g", "AB", "1", "0", "a.grd", "b.grd"},
       "option_str: a.grd\noption_str: b.grd\n" + opening("b.grd") + other_converted("b.grf") +
           other_converted("b1.grf") + opening("a.grd") + other_converted("a.grf") +
           other_converted("a1.grf") + kShared,
       1,
       {{"a.grf", other_grf_with({'A', 'B', 1, 0})},
        {"a1.grf", other_grf_with({'A', 'B', 1, 1})},
        {"b.grf", other_grf_with({'A', 'B', 1, 0})},
        {"b1.grf", other_grf_with({'A', 'B', 1, 1})}}},
      {"a file named anew to spare one of the run's is named with its new name",
       {{"a.grd", kOther}, {"b.grd", kOther}},
       {"-f", "-g", "AB", "1", "0", "a.grd", "b.grd", "y.grf"},
       "option_str: a.grd\noption_str: b.grd\noption_str: y.grf\n" + opening("b.grd") +
           other_converted("y.grf") + opening("a.grd") + reading(kOtherBase, 1) +
           name_taken("y.grf", "b.grd block 0", "a.grd block 0", "y_2.grf") + bars(1) +
           "Renaming diffweld.tmp to y_2.grf\nFlushing Sprite Data\n"
           "Note: files of this run share a GRFID, and OpenTTD loads only one file of each "
           "GRFID: y.grf and y_2.grf (41420100). To use them together, convert each patch on its "
           "own, each with a GRFID of its own: -g <initials> <firstbyte> <secondbyte>.\n",
       1,
       {{"y.grf", other_grf_with({'A', 'B', 1, 0})},
        {"y_2.grf", other_grf_with({'A', 'B', 1, 0})}}},
  };
  for (const ProgramCase& c : cases) run_case(c);
}

// Guards the upper half of the 32-bit count: 80002 does not fit in 16 bits, and a count cut to its
// low word would read 14466.
TEST(Program, OneGrfCountsMoreThan65535Records) {
  // Equal numbers never join a run, so every sprite brings its own
  // replacement record: 2 + 2 * 2 * 20000 records in all.
  std::vector<Sprite> sprites(20000, Sprite{7, pseudo_record({0x01})});
  // The base name is unmapped, so no climate skips are added and the sum of records stays simple.
  Bytes block = grd_block(kOtherBase, sprites);
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.file("x.grd"), cat({block, block})));
  ToolRun run = run_tool(DIFFWELD_BINARY, dir.path.string(), {"-1", "x.grd"});
  EXPECT_EQ(run.status, 1);
  Bytes grf = read_file(dir.file("x.grf"));
  // The first seven bytes are copied below, so a shorter file must stop the test here.
  ASSERT_GE(grf.size(), 7u);
  // The count record consists of its length 4 as a 16-bit word, the type byte FF, and the count
  // itself in four bytes.
  EXPECT_EQ(Bytes(grf.begin(), grf.begin() + 7), cat({{0x04, 0x00, 0xFF}, u32(80002)}));
  // Each of the 40000 sprites takes 8 bytes for its replacement record (two of length, one of
  // type, five of payload) and 4 for its own record with one byte of payload. The 7 is the count
  // record and the last 4 the end marker.
  EXPECT_EQ(grf.size(), 7 + identity(0xFF).size() + 40000 * (8 + 4) + 4);
}

// A base name is read from the input, and patches come from the internet:
// bytes that could drive the terminal (a title, a cleared screen, the
// clipboard) are shown as \xHH, in show mode and when converting alike.
// The climate map is still looked up by the bytes as read.
TEST(Program, NamesFromTheInputAreShownSafely) {
  // The table holds the bytes as stored in the input, the text expected for them, and whether the
  // climate map must be found. Two literals are split because the character after the escape, b or
  // 3, is a hexadecimal digit and would be taken into it. A letter beyond ASCII is escaped byte by
  // byte, so é becomes two escapes. TRGCR shows that the lookup ignores letter case while the
  // printed name keeps it.
  struct Case {
    std::string base_name;
    std::string shown;
    bool mapped;
  } cases[] = {
      {"a\x1B]0;owned\x07"
       "b",
       "a\\x1B]0;owned\\x07b", false},
      {"x\x1B[2Jy", "x\\x1B[2Jy", false},
      {"csi\x9B"
       "31m",
       "csi\\x9B31m", false},
      {"del\x7F", "del\\x7F", false},
      {"caf\xC3\xA9", "caf\\xC3\\xA9", false},
      {"TRGCR", "TRGCR", true},
  };
  for (const Case& c : cases) {
    // One listing and one converting mode, since both print the base name.
    for (const char* mode : {"-s", "-1"}) {
      ScratchDir dir;
      ASSERT_TRUE(write_file(dir.file("x.grd"), grd_block(c.base_name, {{100, kRec101}})));
      ToolRun run = run_tool(DIFFWELD_BINARY, dir.path.string(), {mode, "x.grd"});
      EXPECT_EQ(run.status, 1) << c.shown << " " << mode;
      EXPECT_NE(run.out.find("Generated from: " + c.shown + ".grf\n"), std::string::npos)
          << c.shown << " " << mode << "\n"
          << run.out;
      // Checks the whole output and not just the line with the name, so that a raw byte slipping
      // out in another message is caught too. Line feed and carriage return are allowed because
      // the tool itself prints them.
      for (char byte : run.out) {
        // Plain char may be signed, and 0x9B would then be negative; the cast makes the range
        // checks and the printed number right on each platform.
        unsigned char u = static_cast<unsigned char>(byte);
        EXPECT_TRUE(u == '\n' || u == '\r' || (u >= 0x20 && u < 0x7F))
            << "raw byte " << int(u) << " printed for " << c.shown << " " << mode;
      }
      // Compares both directions: the map line must appear for the mapped name and must be absent
      // for the others.
      EXPECT_EQ(run.out.find("Using mapdata for: trgcr\n") != std::string::npos, c.mapped)
          << c.shown << " " << mode;
      // Converted to a string because == on two character pointers would compare addresses. The
      // output takes its name from x.grd, so an odd base name must not keep the file from being
      // written.
      if (std::string(mode) == "-1") {
        EXPECT_TRUE(std::filesystem::exists(dir.path / "x.grf"));
      }
    }
  }
}

// Ties the stored sample to the code that builds it. A change to sample_grd, or to the builders it
// uses, that alters the bytes fails here until samples/sample.grd is generated again.
TEST(Program, ShippedSampleMatchesItsGenerator) {
  ScratchDir dir;
  // The generator must succeed first; otherwise the comparison would report a difference when the
  // file was never written.
  ASSERT_EQ(run_tool(SAMPLE_GENERATOR, dir.path.string(), {"sample.grd"}).status, 0);
  EXPECT_EQ(read_file(dir.file("sample.grd")),
            read_file(std::string(DIFFWELD_SOURCE_DIR) + "/samples/sample.grd"));
}

}  // namespace
