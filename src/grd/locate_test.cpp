/*
 * Runs grd_data_offset over whole, altered and cut-short files and compares the offsets.
 */
#include "grd/locate.h"

#include <gtest/gtest.h>

#include "support/grd_builder.h"

using namespace grdtest;

namespace {

TEST(GrdDataOffset, Table) {
  Bytes stub = exe_stub(0x10, 4, 64);
  Bytes no_jd = stub;
  no_jd[28] = 'X';
  // Keeps the 'J' at 28 but loses the 'D' at 29.
  Bytes cut_before_jd(stub.begin(), stub.begin() + 29);
  // Keeps the value at 30 but loses the shift at 31.
  Bytes cut_before_s(stub.begin(), stub.begin() + 31);
  struct Case {
    const char* what;
    Bytes file;
    // Signed: 0x80 << 24 sets the top bit, giving INT32_MIN.
    int32_t offset;
  } cases[] = {
      {"plain GRD", grd_block("trgcr", {}), 0},
      {"empty file", {}, 0},
      {"one byte", {'M'}, 0},
      {"stub: 0x10 << 4", stub, 256},
      {"stub: shift taken mod 32", exe_stub(0x10, 36, 64), 256},
      {"stub: top bit set is unreachable", exe_stub(0x80, 24, 64), INT32_MIN},
      {"MZ without JD", no_jd, 0},
      {"MZ, file ends before JD", cut_before_jd, 0},
      {"MZ and JD, file ends before the shift", cut_before_s, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grd_data_offset(c.file.data(), c.file.size()), c.offset) << c.what;
  }
}

}  // namespace
