#include "grf/output_file.h"

#include <gtest/gtest.h>

#include "support/grd_builder.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

// Composed bytes (copied) and records (written from where they are) in
// every mix, past the number of pieces one call takes and past the composed
// buffer, with seeks between: the file holds them in order, whole.
TEST(OutputFile, ComposedBytesAndRecordsArriveInOrder) {
  Bytes records;
  for (int i = 0; i < 300000; ++i) records.push_back(static_cast<uint8_t>(i * 7));
  ScratchDir dir;
  std::string path = dir.file("out.grf");
  OutputFile out;
  ASSERT_TRUE(open_output(path.c_str(), &out));
  Bytes expected;
  size_t at = 0;
  for (int i = 0; i < 5000; ++i) {
    Bytes composed(1 + i % 23, static_cast<uint8_t>(i));
    write_bytes(&out, composed.data(), composed.size());
    composed.assign(composed.size(), 0xEE);  // copied: the memory is free again at once
    append(&expected, Bytes(1 + i % 23, static_cast<uint8_t>(i)));
    size_t n = i % 3 == 0 ? 0 : (i * 13) % 97;
    if (i % 1000 == 999) n = 70000;  // larger than the composed buffer
    if (at + n > records.size()) at = 0;
    write_record(&out, records.data() + at, n);
    expected.insert(expected.end(), records.begin() + at, records.begin() + at + n);
    at += n;
    if (i % 1700 == 1699) {
      Bytes big(kComposedBufferSize + 5, 0x5A);  // composed, but too large to gather
      write_bytes(&out, big.data(), big.size());
      append(&expected, big);
    }
  }
  seek_output(&out, 1);
  Bytes patch = {0xAB, 0xCD};
  write_bytes(&out, patch.data(), patch.size());
  expected[1] = 0xAB;
  expected[2] = 0xCD;
  ASSERT_TRUE(close_output(&out, true));
  EXPECT_EQ(read_file(path), expected);
}

}  // namespace
