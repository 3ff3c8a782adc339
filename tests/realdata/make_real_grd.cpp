// Test-data tool: splits a format-1 GRF into its sprite records and wraps
// chosen records into GRD blocks, plain or behind a self-extracting stub.
//
//   make_real_grd list SOURCE.grf
//       one line per record: index, offset, length, info byte
//   make_real_grd wrap SOURCE.grf OUTPUT [--exe] [--palettes FILE [--toyland]] NAME=PICKS...
//       one block per NAME=PICKS; PICKS is a comma list of record ranges
//       "a-b" or single records "a", each optionally "@n" to number the first
//       record n instead of its own index. With --palettes (the four
//       palettes, as scripts/extract-palettes writes them) each block's
//       sprites are converted from the source's palette (DOS; with
//       --toyland, DOS toyland) to the one its NAME stands for, as the
//       real-data checks do; without, they are copied as they are.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "realdata/grf_records.h"
#include "realdata/palette.h"
#include "realdata/real_grd.h"

using namespace realdata;

namespace {

bool parse_picks(const std::string& text, std::vector<Pick>* picks) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    unsigned a = 0, b = 0, at = 0;
    int n = 0;
    if (std::sscanf(part.c_str(), "%u-%u@%u%n", &a, &b, &at, &n) == 3 && n == (int)part.size()) {
    } else if (std::sscanf(part.c_str(), "%u-%u%n", &a, &b, &n) == 2 && n == (int)part.size()) {
      at = a;
    } else if (std::sscanf(part.c_str(), "%u@%u%n", &a, &at, &n) == 2 && n == (int)part.size()) {
      b = a;
    } else if (std::sscanf(part.c_str(), "%u%n", &a, &n) == 1 && n == (int)part.size()) {
      b = a;
      at = a;
    } else {
      return false;
    }
    for (unsigned i = a; i <= b; ++i) picks->push_back({static_cast<uint16_t>(at + (i - a)), i});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "list") == 0) {
    SplitGrf grf = split_format1(grdtest::read_file(argv[2]));
    size_t offset = 0;
    for (size_t i = 0; i < grf.records.size(); ++i) {
      std::printf("%zu %zu %zu %02X\n", i, offset, grf.records[i].size(), grf.records[i][2]);
      offset += grf.records[i].size();
    }
    if (!grf.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", argv[2], grf.error.c_str());
      return 1;
    }
    return 0;
  }
  if (argc >= 5 && std::strcmp(argv[1], "wrap") == 0) {
    SplitGrf grf = split_format1(grdtest::read_file(argv[2]));
    if (!grf.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", argv[2], grf.error.c_str());
      return 1;
    }
    std::vector<BlockPlan> blocks;
    bool exe = false, toyland = false;
    const char* palette_file = nullptr;
    for (int i = 4; i < argc; ++i) {
      if (std::strcmp(argv[i], "--exe") == 0) {
        exe = true;
        continue;
      }
      if (std::strcmp(argv[i], "--toyland") == 0) {
        toyland = true;
        continue;
      }
      if (std::strcmp(argv[i], "--palettes") == 0 && i + 1 < argc) {
        palette_file = argv[++i];
        continue;
      }
      const char* eq = std::strchr(argv[i], '=');
      BlockPlan block;
      if (!eq || !parse_picks(eq + 1, &block.picks)) {
        std::fprintf(stderr, "bad block %s\n", argv[i]);
        return 2;
      }
      block.base_name.assign(argv[i], static_cast<size_t>(eq - argv[i]));
      blocks.push_back(block);
    }
    Palettes palettes;
    if (palette_file && !read_palettes(grdtest::read_file(palette_file), &palettes)) {
      std::fprintf(stderr, "%s: not the four palettes of 768 bytes each\n", palette_file);
      return 1;
    }
    // Each palette's copy of the records, made when a block first needs it.
    Pal drawn_in = toyland ? Pal::kDosToyland : Pal::kDos;
    std::map<Pal, std::vector<grdtest::Bytes>> converted;
    std::vector<const std::vector<grdtest::Bytes>*> records;
    for (const BlockPlan& b : blocks) {
      Pal want = palette_of(b.base_name);
      if (!palette_file || want == drawn_in) {
        records.push_back(&grf.records);
        continue;
      }
      if (!converted.count(want)) {
        IndexMap map = index_map(palettes, drawn_in, want);
        std::vector<grdtest::Bytes>& list = converted[want];
        for (size_t k = 0; k < grf.records.size(); ++k) {
          Remapped r = remap_record(grf.records[k], map);
          if (!r.error.empty()) {
            std::fprintf(stderr, "record %zu: %s\n", k, r.error.c_str());
            return 1;
          }
          list.push_back(r.record);
        }
      }
      records.push_back(&converted[want]);
    }
    std::string error;
    grdtest::Bytes data = make_grd(records, blocks, exe, &error);
    if (!error.empty()) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    return grdtest::write_file(argv[3], data) ? 0 : 1;
  }
  std::fprintf(stderr,
               "usage: make_real_grd list SOURCE.grf\n"
               "       make_real_grd wrap SOURCE.grf OUTPUT [--exe] [--palettes FILE [--toyland]]\n"
               "                     NAME=a-b[@n],c,...\n");
  return 2;
}
