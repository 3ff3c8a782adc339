#include "cli/grf_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void pseudo(Bytes* f, const std::string& data) {
  f->push_back(static_cast<uint8_t>(data.size()));
  f->push_back(static_cast<uint8_t>(data.size() >> 8));
  f->push_back(0xFF);
  f->insert(f->end(), data.begin(), data.end());
}

// A container-1 file: its count, identity (a name behind the UTF-8 mark,
// a description in TTD's 8-bit characters) and one 2x1 picture.
TEST(GrfJson, ToldAsThePageTakesIt) {
  Bytes f;
  pseudo(&f, std::string("\x02\0\0\0", 4));
  pseudo(&f, std::string("\x08\x07"
                         "DW\x01\x02"
                         "\xC3\x9E"
                         "Gr\xC3\xBC"
                         "n\0"
                         "Caf\xE9\0",
                         19));
  // Info 0x01 (a picture), height 1, width 2, offsets -1 and 2, then a
  // stream of two literal bytes.
  Bytes picture = {0x01, 1, 2, 0, 0xFF, 0xFF, 2, 0, 2, 5, 6};
  // Its size: the header's 8 bytes and the 2 pixels it expands to.
  f.insert(f.end(), {10, 0});
  f.insert(f.end(), picture.begin(), picture.end());
  f.insert(f.end(), {0, 0});
  GrfIndex index = index_grf(memory_source(f.data(), f.size()));
  std::string json = grf_index_json(index, "dir/set.grf");
  EXPECT_EQ(json.substr(0, json.find(",\"facts\"")),
            "{\"container\":1,\"fault\":\"none\",\"fault_offset\":0,\"entries\":["
            "[0,\"count\",2,3,4,0,0],[1,\"pseudo\",8,10,19,0,0],[2,\"sprite\",0,29,13,0,1]],"
            "\"variants\":[[29,13,2,1,-1,2,0,4]]")
      << json;
  EXPECT_NE(
      json.find("\"grfid\":\"44570102\",\"name\":\"Gr\xC3\xBCn\",\"description\":\"Caf\\u00E9\""),
      std::string::npos)
      << json;
  EXPECT_NE(json.find(",\"palette\":1}"), std::string::npos) << "Windows, with no palette record";
  const std::pair<const char*, const char*> palettes[] = {
      {"OGFX1_BASE.GRF", "0"}, {"ogfxt_toyland.grf", "2"}, {"trg1r.grf", "1"},
      {"TRGT.GRF", "2"},       {"trgtr.grf", "3"},         {"ogfxe_extra.grf", "1"}};
  for (auto [name, palette] : palettes)
    EXPECT_NE(grf_index_json(index, name).find(std::string(",\"palette\":") + palette + "}"),
              std::string::npos)
        << name;
}

}  // namespace
