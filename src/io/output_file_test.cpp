#include "io/output_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/grd_builder.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

void composed_bytes_and_records_arrive_in_order(Writing writing) {
  Bytes records;
  for (int i = 0; i < 300000; ++i) records.push_back(static_cast<uint8_t>(i * 7));
  ScratchDir dir;
  std::string path = dir.file("out.grf");
  OutputFile out;
  ASSERT_TRUE(out.open(path.c_str(), writing));
  Bytes expected;
  size_t at = 0;
  for (int i = 0; i < 5000; ++i) {
    Bytes composed(1 + i % 23, static_cast<uint8_t>(i));
    out.write_bytes(composed.data(), composed.size());
    composed.assign(composed.size(), 0xEE);  // copied: the memory is free again at once
    append(&expected, Bytes(1 + i % 23, static_cast<uint8_t>(i)));
    size_t n = i % 3 == 0 ? 0 : (i * 13) % 97;
    if (i % 1000 == 999) n = 70000;  // larger than the composed buffer
    if (at + n > records.size()) at = 0;
    out.write_record(records.data() + at, n, io::Lease());
    expected.insert(expected.end(), records.begin() + at, records.begin() + at + n);
    at += n;
    if (i % 1700 == 1699) {
      Bytes big(kComposedBufferSize + 5, 0x5A);  // composed, but too large to gather
      out.write_bytes(big.data(), big.size());
      append(&expected, big);
    }
  }
  out.seek(1);
  Bytes patch = {0xAB, 0xCD};
  out.write_bytes(patch.data(), patch.size());
  expected[1] = 0xAB;
  expected[2] = 0xCD;
  ASSERT_TRUE(out.close(true));
  EXPECT_EQ(read_file(path), expected);
}

// Composed bytes (copied) and records (written from where they are) in
// every mix, past the number of pieces one call takes and past the composed
// buffer, with seeks between: the file holds them in order, whole, whoever
// writes them.
TEST(OutputFile, ComposedBytesAndRecordsArriveInOrder) {
  for (Writing writing : {Writing::kInPlace, Writing::kBehind}) {
    SCOPED_TRACE(writing == Writing::kBehind ? "written behind" : "written in place");
    composed_bytes_and_records_arrive_in_order(writing);
  }
}

// Records written under a lease may be let go of by the caller at once, as
// the tool does with a run's records while they are still on their way to
// disk: the file keeps its own lease until they are written, so a buffer
// lent and overwritten right after cannot reach the file, and it lets go
// once they are, so that a few buffers go round however much is written.
TEST(OutputFile, LeasedRecordsAreWrittenAsTheyWereAndTheirBuffersGoRound) {
  for (Writing writing : {Writing::kInPlace, Writing::kBehind}) {
    SCOPED_TRACE(writing == Writing::kBehind ? "written behind" : "written in place");
    ScratchDir dir;
    std::string path = dir.file("out.grf");
    OutputFile out;
    ASSERT_TRUE(out.open(path.c_str(), writing));
    const size_t buffer_size = 256 << 10;
    io::BufferPool pool(buffer_size, 4);
    Bytes expected;
    for (int block = 0; block < 40; ++block) {
      io::Lease buffer = pool.lend();
      ASSERT_TRUE(buffer);
      for (size_t i = 0; i < buffer_size; ++i)
        buffer.data()[i] = static_cast<uint8_t>(block * 31 + i / 4093);
      // Records of every size: more pieces than one batch takes, and more
      // bytes than may wait to be written.
      for (size_t at = 0, n = 1; at + n <= buffer_size; at += n, n = n * 7 % 1021 + 1) {
        uint8_t header = static_cast<uint8_t>(n);
        out.write_bytes(&header, 1);
        expected.push_back(header);
        out.write_record(buffer.data() + at, n, buffer);
        expected.insert(expected.end(), buffer.data() + at, buffer.data() + at + n);
      }
      buffer.release();
      io::Lease next = pool.lend();
      ASSERT_TRUE(next);
      std::memset(next.data(), 0xEE, buffer_size);
      ASSERT_LE(pool.buffers_made(), 12u) << "the file kept buffers after writing their records";
    }
    ASSERT_TRUE(out.close(false));
    EXPECT_TRUE(read_file(path) == expected);
  }
}

}  // namespace
