// Where each sprite of a patch lands: the built binary converts blocks of
// every base file's names, and the files it writes are read back record by
// record. What a sprite must replace comes from the game's own tables, as
// it lists them (stretches of sprites loaded from consecutive indices of the
// base file), written out here a second time so that a slip in either copy
// shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>

#include "support/grd_builder.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

const char kArctic[] =
    "3943-3999, 2733-2736, 2106-2117, 4000-4041, 1087-1118, 1382-1389, 2373-2380, 1005-1036, "
    "1301-1308, 1370-1377, 1332-1350, 2365-2372, 2389-2396, 4061-4076, 2173-2179, 2603-2617, "
    "1175-1200, 1394-1397, 2381-2388, 2072-2077, 990-1003, 4626";
const char kTropic[] =
    "3943-3999, 2733-2736, 4000-4041, 1087-1118, 1382-1389, 2373-2380, 1005-1036, 1301-1308, "
    "1370-1377, 1351-1369, 2365-2372, 2389-2396, 4061-4076, 2173-2179, 2603-2617, 1175-1200, "
    "1394-1397, 2381-2388, 1454-1455, 4493-4568, 1332-1350, 1037-1062, 1119-1144, 1201-1226, "
    "2397-2428, 990-1003, 1378-1381, 1390-1393, 1402-1405, 2106-2117, 4085, 4088, 4626";
const char kToyland[] =
    "3924-3999, 4061-4069, 4076, 4000-4041, 2072-2077, 1313-1350, 1406-1407, 1005-1036, 1087-1118, "
    "1169-1200, 2632, 1275-1290, 1370-1377, 1382-1389, 1394-1401, 1063-1068, 1145-1150, 1227-1232, "
    "1263-1274, 3741-3788, 3901-3904, 2905-2912, 3677-3692, 2633-2649, 2659-2664, 2650-2658, "
    "2680-2691, 2665-2679, 2692-2723, 2727-2732, 2603-2631, 990-1003, 1151-1160, 1233-1242, "
    "1069-1078, 1301-1308, 1408-1413, 3092-3251, 2733-2736, 2741-2816, 2921-2928, 2913-2920, "
    "3017-3024, 3033-3040, 2985-2992, 3009-3012, 720, 2725-2726, 1295, 746, 749-750, 1298-1299, "
    "1259-1262, 1255-1258, 2437-2600, 4324-4403, 2365-2396, 2429-2436, 2010, 742, 1, 3668, "
    "1311-1312, 1300, 1297, 802";
// In file order from 4793, DOS and Windows alike.
const char kInterface[] = "4793-4895";

// The sprite each index of a base file is loaded onto, from a table.
std::vector<uint16_t> loaded(const char* table) {
  std::vector<uint16_t> sprites;
  std::istringstream in(table);
  for (std::string part; std::getline(in, part, ',');) {
    unsigned first = 0, last = 0;
    int n = std::sscanf(part.c_str(), " %u-%u", &first, &last);
    if (n == 1) last = first;
    for (unsigned s = first; s <= last; ++s) sprites.push_back(static_cast<uint16_t>(s));
  }
  return sprites;
}

struct BaseFile {
  const char* name;   // as a patch may spell it
  const char* table;  // none: the file is loaded in order from sprite 0
  int climate;
};

const BaseFile kBaseFiles[] = {
    {"trgc", kArctic, 1},    {"TRGCR", kArctic, 1},    {"trgh", kTropic, 2},
    {"trghr", kTropic, 2},   {"trgt", kToyland, 3},    {"TrgtR", kToyland, 3},
    {"trgi", kInterface, 0}, {"TRGIR", kInterface, 0}, {"trg1", nullptr, 0},
    {"trg1r", nullptr, 0},
};

// Each sprite's record says which index it was: a pseudo-sprite of two bytes.
Bytes record_of(uint16_t index) {
  return pseudo_record({static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)});
}

// What a file replaces: for each sprite record, the index it came from
// and the sprite it replaces; the climate it is guarded by.
struct Replaced {
  std::map<uint16_t, uint16_t> target_of;  // index -> sprite
  int sprites = 0;
  int replacements = 0;
  int climate = 0;
  bool well_formed = false;
};

Replaced read_back(const Bytes& grf) {
  Replaced r;
  size_t at = 0;
  int left = 0;  // sprites of the replacement under way
  uint16_t next = 0;
  auto payload = [&](size_t* size) -> const uint8_t* {
    if (at + 3 > grf.size()) return nullptr;
    *size = grf[at] | grf[at + 1] << 8;
    if (*size == 0 || grf[at + 2] != 0xFF || at + 3 + *size > grf.size()) return nullptr;
    const uint8_t* p = &grf[at + 3];
    at += 3 + *size;
    return p;
  };
  size_t size = 0;
  if (!payload(&size)) return r;  // the count
  while (at + 4 <= grf.size()) {
    if (at + 4 == grf.size()) {
      r.well_formed = left == 0 && grf[at] == 0 && grf[at + 1] == 0;
      return r;
    }
    const uint8_t* p = payload(&size);
    if (!p) return r;
    if (left > 0) {
      if (size != 2) return r;
      r.target_of[static_cast<uint16_t>(p[0] | p[1] << 8)] = next++;
      ++r.sprites;
      --left;
    } else if (p[0] == 0x0A && size == 5) {
      left = p[2];
      ++r.replacements;
      next = static_cast<uint16_t>(p[3] | p[4] << 8);
    } else if (p[0] == 0x07 && size == 6) {
      r.climate = p[4];
    } else if (p[0] != 0x08) {
      return r;
    }
  }
  return r;
}

// "343-1199": the numbers as the note lists them.
std::string stretches(const std::vector<uint16_t>& numbers) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    std::string part = std::to_string(numbers[i]);
    if (j > i) part += '-' + std::to_string(numbers[j]);
    parts.push_back(part);
    i = j + 1;
  }
  std::string line;
  for (size_t i = 0; i < parts.size(); ++i)
    line += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return line;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// For every base file, indices 0 to 1199 rising and falling: each lands on
// the sprite the game loads from it, an index the game loads nothing from
// is in no file, and the run's note names exactly those.
TEST(Placement, EveryIndexLandsWhereTheGameLoadsIt) {
  for (const BaseFile& base : kBaseFiles) {
    for (bool rising : {true, false}) {
      SCOPED_TRACE(std::string(base.name) + (rising ? " rising" : " falling"));
      std::vector<Sprite> sprites;
      for (int k = 0; k < 1200; ++k) {
        uint16_t index = static_cast<uint16_t>(rising ? k : 1199 - k);
        sprites.push_back({index, record_of(index)});
      }
      ScratchDir dir;
      ASSERT_TRUE(write_file(dir.path / "x.grd", grd_block(base.name, sprites)));
      ToolRun run = run_tool(DIFFWELD_BINARY, dir.path.string(), {"x.grd"});
      EXPECT_EQ(run.status, 1) << run.out;
      Replaced got = read_back(read_file(dir.path / "x.grf"));
      ASSERT_TRUE(got.well_formed) << run.out;
      EXPECT_EQ(got.climate, base.climate);

      std::vector<uint16_t> table;
      if (base.table) table = loaded(base.table);
      std::vector<uint16_t> left_out;
      for (uint16_t index = 0; index < 1200; ++index) {
        auto placed = got.target_of.find(index);
        bool loads = !base.table || index < table.size();
        if (!loads) {
          left_out.push_back(index);
          EXPECT_EQ(placed, got.target_of.end()) << "index " << index << " is written";
        } else if (placed == got.target_of.end()) {
          ADD_FAILURE() << "index " << index << " is missing";
        } else {
          EXPECT_EQ(placed->second, base.table ? table[index] : index) << "index " << index;
        }
      }
      EXPECT_EQ(got.sprites, 1200 - static_cast<int>(left_out.size()));
      // Only the temperate file's own index 0 is the mouse pointer.
      for (const auto& [index, sprite] : got.target_of)
        if (base.table) {
          EXPECT_NE(sprite, 0) << "index " << index << " replaces the mouse pointer";
        }

      std::string note = std::to_string(left_out.size()) + " sprites of " + lower(base.name) +
                         ".grf are left out, numbers " + stretches(left_out) + ": ";
      if (left_out.empty()) {
        EXPECT_EQ(run.out.find("left out"), std::string::npos) << run.out;
      } else {
        EXPECT_NE(run.out.find("\nNote: " + note), std::string::npos) << run.out;
      }
    }
  }
}

// Left-out sprites part no run, whatever their order; a block none of whose
// sprites the game loads makes no file, says so, and takes its name with it
// (the next block's file keeps its own).
TEST(Placement, LeftOutSpritesAndBlocksWithNothingLeft) {
  ScratchDir dir;
  Bytes patch = cat({
      grd_block("trgc", {{100, record_of(100)}, {400, record_of(400)}, {101, record_of(101)}}),
      grd_block("trgc", {{500, record_of(500)}, {343, record_of(343)}}),
      grd_block("trgh", {{600, record_of(600)}, {557, record_of(557)}}),
  });
  ASSERT_TRUE(write_file(dir.path / "x.grd", patch));
  ToolRun run = run_tool(DIFFWELD_BINARY, dir.path.string(), {"-g", "DW", "1", "0", "x.grd"});
  EXPECT_EQ(run.status, 1);

  Replaced first = read_back(read_file(dir.path / "x.grf"));
  EXPECT_TRUE(first.well_formed);
  EXPECT_EQ(first.target_of, (std::map<uint16_t, uint16_t>{{100, 4027}, {101, 4028}}));
  // One replacement record covers both: the sprite between them is not there.
  EXPECT_EQ(first.replacements, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.path / "x1.grf"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "diffweld.tmp"));
  Replaced third = read_back(read_file(dir.path / "x2.grf"));
  EXPECT_EQ(third.target_of, (std::map<uint16_t, uint16_t>{{557, 4626}}));

  EXPECT_NE(run.out.find("Note: x.grd block 1 makes no file: OpenTTD has no place for any of its "
                         "sprites of trgc.grf (see the note at the end). Nothing to do.\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Note: 3 sprites of trgc.grf are left out, numbers 343, 400 and 500: "),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Note: 1 sprite of trgh.grf is left out, number 600: "), std::string::npos)
      << run.out;
  // In one file for all climates, the same sprites go.
  ToolRun one = run_tool(DIFFWELD_BINARY, dir.path.string(), {"-f", "-1", "x.grd", "y.grf"});
  EXPECT_EQ(one.status, 1);
  Replaced all = read_back(read_file(dir.path / "y.grf"));
  EXPECT_TRUE(all.well_formed);
  EXPECT_EQ(all.target_of, (std::map<uint16_t, uint16_t>{{100, 4027}, {101, 4028}, {557, 4626}}));
  EXPECT_EQ(one.out.find("makes no file"), std::string::npos);
  EXPECT_NE(one.out.find("Note: 3 sprites of trgc.grf"), std::string::npos) << one.out;
}

}  // namespace
