// Wraps real sprite records into GRD data.
#pragma once

#include <string>
#include <vector>

#include "support/grd_builder.h"

namespace realdata {

using grdtest::Bytes;

// One sprite of a block: the number it carries in the block and the source
// record it takes.
struct Pick {
  uint16_t number;
  size_t record;
};

struct BlockPlan {
  std::string base_name;
  std::vector<Pick> picks;
};

// Where a stub places the GRD data: v << s with v = 0x10 and s = 6 is 1024,
// past the stub's own 0x200 bytes of filler, like a real stub with its code.
inline constexpr uint8_t kStubV = 0x10;
inline constexpr uint8_t kStubS = 6;

// Each block takes its picks from its own list of records: the source's
// records in the palette its base name stands for.
inline Bytes make_grd(const std::vector<const std::vector<Bytes>*>& records,
                      const std::vector<BlockPlan>& blocks, bool exe, std::string* error) {
  Bytes out;
  if (exe) out = grdtest::exe_stub(kStubV, kStubS, size_t{kStubV} << kStubS);
  if (records.size() != blocks.size()) {
    *error = "a list of records for each block is needed";
    return {};
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const BlockPlan& b = blocks[i];
    const std::vector<Bytes>& from = *records[i];
    std::vector<grdtest::Sprite> sprites;
    for (const Pick& p : b.picks) {
      if (p.record >= from.size()) {
        *error = "record " + std::to_string(p.record) + " is past the source's " +
                 std::to_string(from.size()) + " records";
        return {};
      }
      sprites.push_back({p.number, from[p.record]});
    }
    grdtest::append(&out, grdtest::grd_block(b.base_name, sprites));
  }
  return out;
}

}  // namespace realdata
