// What the real-data checks feed to diffweld and what they expect back: which
// records of which climate file go into which GRD block, how the inputs are
// converted, and the replacement runs each output file must carry.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "realdata/palette.h"
#include "realdata/real_grd.h"
#include "renumber/climate_maps.h"

namespace realdata {

// One OpenGFX file, drawn for the same base file as a climate map, or (the
// last) for the temperate base file, which no map knows.
struct Climate {
  std::string key;             // names this climate's inputs and outputs
  std::string opengfx;         // file name in the OpenGFX folder
  std::string long_names[2];   // the base-file name, in two letter cases
  std::string short_names[2];  // its short form, in two letter cases
  int climate;                 // the game's climate its blocks are for; 0: all
  Pal drawn_in;                // the palette OpenGFX drew the file in
  bool whole_only = false;     // goes through once, whole, in a block of its own
};

inline const std::vector<Climate>& climates() {
  static const std::vector<Climate> list = {
      {"arctic", "ogfxc_arctic.grf", {"trgcr", "TRGCr"}, {"TrgC", "TRGC"}, 1, Pal::kDos},
      {"tropic", "ogfxh_tropical.grf", {"trghr", "tRGHR"}, {"tRgH", "trgh"}, 2, Pal::kDos},
      {"toyland", "ogfxt_toyland.grf", {"trgtr", "TrGtR"}, {"trgT", "TRGT"}, 3, Pal::kDosToyland},
      {"logos", "ogfxi_logos.grf", {"trgir", "TRGIR"}, {"TrgI", "trgi"}, 0, Pal::kDos},
      {"base", "ogfx1_base.grf", {"trg1r", "TRG1R"}, {"trg1", "TRG1"}, 0, Pal::kDos, true},
  };
  return list;
}

// The game's landscapes, by climate number, as its configuration names them.
inline const std::vector<std::string>& landscapes() {
  static const std::vector<std::string> names = {"temperate", "arctic", "tropic", "toyland"};
  return names;
}

// A base name that no climate map knows: the temperate base file.
inline const std::string kUnknownName = "Trg1R";

struct InputPlan {
  std::string file;  // "arctic.grd", "arctic.exe"
  size_t climate;    // index into climates()
  bool exe;
  std::vector<BlockPlan> blocks;
};

// Every input, built from a climate file of `records` records.
inline InputPlan plain_input(size_t ci, size_t records) {
  const Climate& c = climates()[ci];
  InputPlan in{c.key + ".grd", ci, false, {}};
  // Every record of the file, in order: all real sprites go through, and
  // in the logos file the last ones lie past the map's end.
  BlockPlan all{c.long_names[0], {}};
  for (size_t i = 0; i < records; ++i) all.picks.push_back({static_cast<uint16_t>(i), i});
  // Every third record: gaps everywhere, so runs of one sprite.
  BlockPlan thirds{c.short_names[0], {}};
  for (size_t i = 1; i < records; i += 3) thirds.picks.push_back({static_cast<uint16_t>(i), i});
  // 300 consecutive numbers under a name without a map: longer than one
  // replacement record may cover.
  BlockPlan unmapped{kUnknownName, {}};
  for (size_t k = 0; k < 300; ++k)
    unmapped.picks.push_back({static_cast<uint16_t>(1000 + k), k % records});
  in.blocks = {all, thirds, unmapped};
  return in;
}

// All of the base file's sprites, thousands in one block, under its own
// name, which selects no map.
inline InputPlan whole_input(size_t ci, size_t records) {
  const Climate& c = climates()[ci];
  InputPlan in{c.key + ".grd", ci, false, {}};
  BlockPlan all{c.long_names[0], {}};
  for (size_t i = 0; i < records; ++i) all.picks.push_back({static_cast<uint16_t>(i), i});
  in.blocks = {all};
  return in;
}

inline InputPlan exe_input(size_t ci, size_t records) {
  const Climate& c = climates()[ci];
  InputPlan in{c.key + ".exe", ci, true, {}};
  // Two numbers going down, then two slices with a gap between them.
  BlockPlan slices{c.long_names[1], {{9, 9}, {8, 8}}};
  for (size_t i = records / 4; i < records / 2; ++i)
    slices.picks.push_back({static_cast<uint16_t>(i), i});
  for (size_t i = records / 2 + 5; i < records * 3 / 4; ++i)
    slices.picks.push_back({static_cast<uint16_t>(i), i});
  // The file's last twenty records.
  BlockPlan tail{c.short_names[1], {}};
  for (size_t i = records - 20; i < records; ++i)
    tail.picks.push_back({static_cast<uint16_t>(i), i});
  in.blocks = {slices, tail};
  return in;
}

// A replacement run: `count` sprites from `first` on, taken from the block's
// picks at `picks` (in order).
struct Run {
  uint16_t first;
  uint16_t count;
  std::vector<size_t> picks;
};

// The map row a base name selects: whole names, letter case ignored.
inline const ClimateMap* map_row_for(const std::string& base_name) {
  std::string lower = base_name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return std::tolower(ch); });
  for (const ClimateMap& row : climate_maps())
    if (lower == row.base_name) return &row;
  return nullptr;
}

// The climate a block's replacements are for; 0 for all.
inline int block_climate(const BlockPlan& b) {
  const ClimateMap* row = map_row_for(b.base_name);
  return row ? row->climate : 0;
}

// The runs the block must turn into: each number renumbered through the
// map, a number past the map's end left out, then grouped into ascending
// steps of one, at most 254 sprites a run.
inline std::vector<Run> expected_runs(const BlockPlan& b) {
  const ClimateMap* row = map_row_for(b.base_name);
  std::vector<Run> runs;
  for (size_t i = 0; i < b.picks.size(); ++i) {
    uint16_t number = b.picks[i].number;
    if (row && number >= row->map->size()) continue;
    uint16_t target = row ? (*row->map)[number] : number;
    if (!runs.empty() && runs.back().count < 254 &&
        uint32_t{runs.back().first} + runs.back().count == target) {
      ++runs.back().count;
      runs.back().picks.push_back(i);
    } else {
      runs.push_back({target, 1, {i}});
    }
  }
  return runs;
}

// A block as it lands in an output file.
struct PlacedBlock {
  const InputPlan* input;
  size_t block;
  int run_climate;  // the climate written on each run; 0: none
};

struct OutputPlan {
  std::string file;  // name in the output folder
  uint8_t grfid[4];
  int file_climate;  // the climate written for the whole file; 0: none
  std::vector<PlacedBlock> blocks;
};

struct Conversion {
  std::vector<const InputPlan*> inputs;  // in command-line order
  std::string output;                    // the output name given to diffweld
  bool one_grf;
  std::string initials;
  int firstbyte;
  std::vector<OutputPlan> outputs;  // what the run must write
  std::string name;                 // for the identity record
  std::string description;
  bool mark_palette = false;  // -p: each file says its palette
};

inline std::vector<std::string> conversion_args(const Conversion& c) {
  std::vector<std::string> args;
  if (c.one_grf) args.push_back("-1");
  if (c.mark_palette) args.push_back("-p");
  args.insert(args.end(), {"-g", c.initials, std::to_string(c.firstbyte), "0"});
  args.insert(args.end(), {"-i", c.name, c.description});
  for (const InputPlan* in : c.inputs) args.push_back("../in/" + in->file);
  args.push_back(c.output);
  return args;
}

inline std::string stem_name(const std::string& file) {
  return file.substr(0, file.rfind('.'));
}

inline uint32_t grfid_value(const uint8_t id[4]) {
  return uint32_t{id[0]} << 24 | uint32_t{id[1]} << 16 | uint32_t{id[2]} << 8 | id[3];
}

// A per-block run: one file per block, named with the block index from the
// second block on.
inline Conversion per_block_conversion(const InputPlan& in, int firstbyte) {
  std::string stem = in.file;
  std::replace(stem.begin(), stem.end(), '.', '_');
  Conversion c{{&in},
               stem + ".grf",
               false,
               "DW",
               firstbyte,
               {},
               "diffweld " + stem,
               "OpenGFX " + climates()[in.climate].key + " sprites, one file per block"};
  for (size_t j = 0; j < in.blocks.size(); ++j) {
    OutputPlan out{stem + (j ? std::to_string(j) : "") + ".grf",
                   {'D', 'W', static_cast<uint8_t>(firstbyte), static_cast<uint8_t>(j)},
                   block_climate(in.blocks[j]),
                   {{&in, j, 0}}};
    c.outputs.push_back(out);
  }
  return c;
}

// A one-GRF run: all blocks in one file, the last named input first.
inline Conversion one_grf_conversion(const std::vector<const InputPlan*>& ins,
                                     const std::string& name, const std::string& initials,
                                     int firstbyte) {
  Conversion c{ins,
               name,
               true,
               initials,
               firstbyte,
               {},
               "diffweld " + stem_name(name),
               "OpenGFX sprites, all blocks in one file"};
  OutputPlan out{name,
                 {static_cast<uint8_t>(initials[0]), static_cast<uint8_t>(initials[1]),
                  static_cast<uint8_t>(firstbyte), 0},
                 0,
                 {}};
  for (size_t i = ins.size(); i-- > 0;)
    for (size_t j = 0; j < ins[i]->blocks.size(); ++j)
      out.blocks.push_back({ins[i], j, block_climate(ins[i]->blocks[j])});
  c.outputs.push_back(out);
  return c;
}

inline std::vector<Conversion> plan_conversions(const std::vector<InputPlan>& inputs) {
  std::vector<Conversion> list;
  std::vector<const InputPlan*> all;
  for (size_t i = 0; i < inputs.size(); ++i) {
    list.push_back(per_block_conversion(inputs[i], static_cast<int>(i + 1)));
    if (!climates()[inputs[i].climate].whole_only) all.push_back(&inputs[i]);
  }
  for (size_t ci = 0; ci < climates().size(); ++ci) {
    if (climates()[ci].whole_only) continue;
    std::vector<const InputPlan*> pair;
    for (const InputPlan& in : inputs)
      if (in.climate == ci) pair.push_back(&in);
    list.push_back(
        one_grf_conversion(pair, climates()[ci].key + "_one.grf", "D1", static_cast<int>(ci + 1)));
  }
  list.push_back(one_grf_conversion(all, "all_one.grf", "DA", 0));
  return list;
}

// What -p writes after a file's count record: the palette its blocks
// share, or, where they differ, a comment that marks none.
enum class Mark { kDos, kWindows, kMixed };

inline Mark palette_mark(const OutputPlan& out) {
  bool dos = false, windows = false;
  for (const PlacedBlock& pb : out.blocks)
    (is_windows(palette_of(pb.input->blocks[pb.block].base_name)) ? windows : dos) = true;
  return dos && windows ? Mark::kMixed : windows ? Mark::kWindows : Mark::kDos;
}

// Every input's blocks mix the palettes; these two hold the sub-arctic
// inputs' blocks sorted by palette, so that one file for all of an input's
// blocks has a palette to mark.
inline std::vector<InputPlan> one_palette_inputs(const std::vector<InputPlan>& inputs) {
  std::vector<InputPlan> sorted = {{"arctic_dos.grd", 0, false, {}},
                                   {"arctic_windows.grd", 0, false, {}}};
  for (const InputPlan& in : inputs)
    if (in.climate == 0)
      for (const BlockPlan& b : in.blocks)
        sorted[is_windows(palette_of(b.base_name)) ? 1 : 0].blocks.push_back(b);
  return sorted;
}

}  // namespace realdata
