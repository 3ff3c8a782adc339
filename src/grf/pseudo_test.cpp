/*
 * Compares the bytes written to a scratch file with those spelled out by hand, then tries the
 * payload limit from both sides to see that an overlong record fails the whole file.
 */
#include "grf/pseudo.h"

#include <gtest/gtest.h>

#include "support/grd_builder.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

TEST(WritePseudo, Records) {
  ScratchDir dir;
  std::string path = dir.file("out.grf");
  OutputFile out;
  ASSERT_TRUE(out.open(path.c_str()));
  EXPECT_TRUE(write_pseudo(&out, "d", {5}));
  EXPECT_TRUE(write_pseudo(&out, "bbbw", {0x0A, 1, 3, 4027}));
  // 300 is 0x12C, and a b field keeps its low byte, 0x2C.
  EXPECT_TRUE(write_pseudo(&out, "b", {300}));
  // The x takes no value, so the payload is 1 byte for the empty text and 3 for ab.
  EXPECT_TRUE(write_pseudo(&out, "sxs", {std::string_view(""), std::string_view("ab")}));
  ASSERT_TRUE(out.close(false));
  EXPECT_EQ(read_file(path), Bytes({0x04, 0x00, 0xFF, 0x05, 0x00, 0x00, 0x00,        //
                                    0x05, 0x00, 0xFF, 0x0A, 0x01, 0x03, 0xBB, 0x0F,  //
                                    0x01, 0x00, 0xFF, 0x2C,                          //
                                    0x04, 0x00, 0xFF, 0x00, 'a',  'b',  0x00}));
}

TEST(WritePseudo, PayloadSizeAndLimit) {
  std::string description = "Created by DIFFWELD";
  // Six single bytes, 1 for the empty text and 19 + 1 for the description.
  EXPECT_EQ(pseudo_payload_size("bbbbbbss", {8, 2, 1, 2, 3, 4, std::string_view(""), description}),
            27u);
  std::string big(65535, 'x');
  ScratchDir dir;
  std::string path = dir.file("out.grf");
  OutputFile out;
  ASSERT_TRUE(out.open(path.c_str()));
  EXPECT_TRUE(write_pseudo(&out, "s", {std::string_view(big).substr(1)}));  // exactly 65535
  // The zero byte makes this 65536, one over the limit.
  EXPECT_FALSE(write_pseudo(&out, "s", {big}));
  EXPECT_FALSE(out.close(false)) << "a file missing a record must not be committed";
  EXPECT_EQ(out.error(), EOVERFLOW);
  EXPECT_EQ(read_file(path).size(), 3u + 65535u) << "a record too long is not written at all";
}

}  // namespace
