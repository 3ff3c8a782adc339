#include "grd/record_length.h"

#include <gtest/gtest.h>

#include <random>

#include "support/grd_builder.h"
#include "support/record_walk.h"

using namespace grdtest;

namespace {

struct LengthCase {
  const char* what;
  Bytes record;
  uint32_t length;
};

TEST(MeasureRecord, WholeRecords) {
  const LengthCase cases[] = {
      {"pseudo-sprite, size 5", pseudo_record({1, 2, 3, 4, 5}), 8},
      {"info 0x02, size 20", sized_record(0x02, Bytes(19, 7)), 22},
      {"info 0x03 (bit 1 set), size 20", sized_record(0x03, Bytes(19, 7)), 22},
      {"info 0xFE (bit 1 set), size 20", sized_record(0xFE, Bytes(19, 7)), 22},
      {"compressed, no pixels", compressed_record(0, {}), 10},
      {"literal 0x04 and four bytes", compressed_record(4, literal(4)), 15},
      {"back-reference 0xE0 yields 4", compressed_record(4, {0xE0, 0x01}), 12},
      {"back-reference 0xE8 yields 3", compressed_record(3, {0xE8, 0x01}), 12},
      {"back-reference 0x80 yields 16", compressed_record(16, {0x80, 0x01}), 12},
      {"back-reference 0xFF yields 1", compressed_record(1, {0xFF, 0x01}), 12},
      {"literal 0x00 stands for 128", compressed_record(128, literal(128)), 10 + 129},
      {"mixed literals and back-references",
       compressed_record(4 + 16 + 128 + 1,
                         cat({literal(4), backref(16), literal(128), backref(1)})),
       10 + 5 + 2 + 129 + 2},
      // Longer than 65535 bytes: a length cut to 16 bits would split the record.
      {"pseudo-sprite, size 65535", pseudo_record(Bytes(65535, 0)), 65538},
  };
  for (const LengthCase& c : cases) {
    Bytes input = c.record;
    input.resize(input.size() + 5, 0xAA);  // the next record's bytes must not count
    uint32_t length = 0;
    EXPECT_EQ(measure_record(input.data(), input.size(), &length), RecordFault::kNone) << c.what;
    EXPECT_EQ(length, c.length) << c.what;
  }
}

TEST(MeasureRecord, LongestCompressedStreamStaysWhole) {
  // 65527 one-pixel back-references: the longest record there can be.
  Bytes stream;
  for (int i = 0; i < 65527; ++i) append(&stream, backref(1));
  Bytes record = compressed_record(65527, stream);
  uint32_t length = 0;
  ASSERT_EQ(measure_record(record.data(), record.size(), &length), RecordFault::kNone);
  EXPECT_EQ(length, record.size());
  EXPECT_EQ(length, kMaxRecordLength);
}

struct FaultCase {
  const char* what;
  Bytes input;
  RecordFault fault;
};

TEST(MeasureRecord, Faults) {
  const FaultCase cases[] = {
      {"nothing at all", {}, RecordFault::kEndsInSize},
      {"one byte of size", {0x05}, RecordFault::kEndsInSize},
      {"size 0", {0x00, 0x00, 0xFF}, RecordFault::kZeroSize},
      {"no info byte", {0x05, 0x00}, RecordFault::kEndsInInfo},
      {"pseudo-sprite cut short", {0x05, 0x00, 0xFF, 1, 2}, RecordFault::kEndsInData},
      {"sized record cut short", {0x14, 0x00, 0x02, 1}, RecordFault::kEndsInData},
      {"compressed size 7", {0x07, 0x00, 0x04, 1, 0, 0, 0, 0, 0, 0}, RecordFault::kSizeBelowHeader},
      {"header cut short", {0x0C, 0x00, 0x04, 1, 4, 0}, RecordFault::kEndsInHeader},
      {"no token", {0x0C, 0x00, 0x04, 1, 4, 0, 0, 0, 0, 0}, RecordFault::kEndsInPixels},
      {"literal cut short",
       {0x0C, 0x00, 0x04, 1, 4, 0, 0, 0, 0, 0, 0x04, 1, 2},
       RecordFault::kEndsInPixels},
      {"back-reference without its offset",
       {0x0C, 0x00, 0x04, 1, 4, 0, 0, 0, 0, 0, 0xE0},
       RecordFault::kEndsInPixels},
      {"literal yields more than remain", compressed_record(4, literal(5)),
       RecordFault::kTooManyPixels},
      {"back-reference yields more than remain", compressed_record(3, {0xE0, 0x01}),
       RecordFault::kTooManyPixels},
      {"literal 0x00 (128) with 127 to come", compressed_record(127, literal(128)),
       RecordFault::kTooManyPixels},
  };
  for (const FaultCase& c : cases) {
    uint32_t length = 12345;
    EXPECT_EQ(measure_record(c.input.data(), c.input.size(), &length), c.fault) << c.what;
    EXPECT_EQ(length, 12345u) << c.what << ": no length is invented";
  }
}

TEST(MeasureRecord, EveryCutOfAValidRecordIsAFault) {
  Bytes record = compressed_record(4 + 16 + 128, cat({literal(4), backref(16), literal(128)}));
  for (size_t cut = 0; cut < record.size(); ++cut) {
    uint32_t length = 0;
    EXPECT_NE(measure_record(record.data(), cut, &length), RecordFault::kNone) << "cut at " << cut;
  }
}

TEST(MeasureRecord, AgreesWithATokenByTokenWalk) {
  // Streams of every mix: runs of 0 to 12 back-references of every length
  // between literal runs of 1 to 128 pixels; the size field is right, a few
  // pixels short (a token then overshoots) or long (the stream runs into
  // whatever follows); the input is cut anywhere.
  std::mt19937 rng(1234);
  auto pick = [&rng](uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
  };
  int cases = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes stream;
    uint32_t pixels = 0;
    uint32_t tokens = pick(1, 400);
    while (tokens > 0) {
      for (uint32_t run = pick(0, 12); run > 0 && tokens > 0; --run, --tokens) {
        uint32_t n = pick(1, 16);
        append(&stream, backref(static_cast<int>(n), static_cast<uint8_t>(pick(0, 255))));
        pixels += n;
      }
      if (tokens == 0) break;
      uint32_t n = pick(0, 3) == 0 ? pick(1, 128) : pick(1, 4);
      append(&stream, literal(static_cast<int>(n), static_cast<uint8_t>(pick(0, 255))));
      pixels += n;
      --tokens;
    }
    int32_t off = static_cast<int32_t>(pick(0, 4)) - 2;  // -2 to 2 pixels
    uint32_t declared = pixels + off > 65527 ? pixels : pixels + off;
    Bytes in = compressed_record(static_cast<uint16_t>(declared), stream);
    for (uint32_t i = pick(0, 300); i > 0; --i) in.push_back(static_cast<uint8_t>(pick(0, 255)));
    for (int c = 0; c < 4; ++c) {
      size_t avail = c == 0 ? in.size() : pick(10, static_cast<uint32_t>(in.size()));
      // Only the bytes at hand, so that a read beyond them shows (under the
      // address sanitizer, or as a wrong answer).
      Bytes at_hand(in.begin(), in.begin() + static_cast<ptrdiff_t>(avail));
      uint32_t want = 0, got = 0;
      RecordFault expected = walk_record(in.data(), avail, &want);
      ASSERT_EQ(measure_record(at_hand.data(), avail, &got), expected)
          << "round " << round << ", " << avail << " of " << in.size() << " bytes";
      if (expected == RecordFault::kNone) {
        ASSERT_EQ(got, want) << "round " << round;
      }
      ++cases;
    }
  }
  EXPECT_EQ(cases, 12000);
}

}  // namespace
