#include "grf/identity.h"

#include <gtest/gtest.h>

#include "grf/layout.h"
#include "support/grd_builder.h"
#include "support/recording_report.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

// The size the check counts is the size the writer writes, whatever the
// texts: both take the record from one place.
TEST(GrfIdentity, TheCheckedSizeIsTheWrittenSize) {
  for (size_t name : {0, 1, 300}) {
    for (size_t description : {0, 19, 70000}) {
      GrfIdentity identity{.grfid = {1, 2, 3, 4},
                           .name = std::string(name, 'n'),
                           .description = std::string(description, 'd')};
      ScratchDir dir;
      std::string path = dir.file("out.grf");
      OutputFile out;
      ASSERT_TRUE(out.open(path.c_str()));
      write_grf_header(&out, 0, 0, identity);
      bool written = out.close(false);
      EXPECT_EQ(written, identity_fits(identity)) << name << " " << description;
      if (written) {
        // The count record (7 bytes), then the identity record's size field,
        // info byte and payload.
        EXPECT_EQ(read_file(path).size(), 7 + 3 + identity_payload_size(identity));
      }
    }
  }
}

TEST(GrfIdentity, InitialsAndBlockIndex) {
  struct Case {
    std::string_view initials;
    int block;
    std::array<uint8_t, 4> grfid;
  } cases[] = {
      {"AB", 0, {'A', 'B', 0x2C, 0x10}},
      {"ABC", 1, {'A', 'B', 0x2C, 0x11}},
      {"X", 0, {'X', 0x00, 0x2C, 0x10}},
      {"", 0xF0, {0x00, 0x00, 0x2C, 0x00}},
  };
  for (const Case& c : cases) {
    GrfIdentity identity;
    identity.grfid = {0xFF, 0xFF, 0x2C, 0x10};
    set_initials(&identity, c.initials);
    EXPECT_EQ(block_grfid(identity, c.block), c.grfid) << c.initials;
  }
}

}  // namespace
