#include "grd/record_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "grf/sprite_image.h"
#include "support/grd_builder.h"
#include "support/record_walk.h"

using namespace grdtest;

namespace {

// Every test here runs on every path of the scan that this CPU can take.
class MeasureRecord : public testing::TestWithParam<ScanPath> {
 protected:
  void SetUp() override {
    if (!scan_path_available(GetParam()))
      GTEST_SKIP() << "this CPU cannot take the " << scan_path_name(GetParam()) << " path";
  }
};

INSTANTIATE_TEST_SUITE_P(EveryPath, MeasureRecord,
                         testing::Values(ScanPath::kPlain, ScanPath::kAvx2, ScanPath::kAvx512Vbmi,
                                         ScanPath::kNeon),
                         [](const testing::TestParamInfo<ScanPath>& info) {
                           return std::string(scan_path_name(info.param));
                         });

struct LengthCase {
  const char* what;
  Bytes record;
  uint32_t length;
};

TEST_P(MeasureRecord, WholeRecords) {
  // None of these is drawn, and some are damaged pictures: where the size
  // field tells the length, the measurer must not read the data at all, and
  // a back-reference's length is told by its first byte wherever it reaches.
  const Bytes damaged_data(19, 7);
  const LengthCase cases[] = {
      {"pseudo-sprite, size 5", pseudo_record({1, 2, 3, 4, 5}), 8},
      {"info 0x02, size 20, damaged data", sized_record(0x02, damaged_data), 22},
      {"info 0x03 (bit 1 set), size 20, damaged data", sized_record(0x03, damaged_data), 22},
      {"info 0xFE (bit 1 set), size 20, damaged data", sized_record(0xFE, damaged_data), 22},
      {"compressed, no pixels", compressed_record(0, {}), 10},
      {"literal 0x04 and four bytes", compressed_record(4, literal(4)), 15},
      {"damaged: back-reference 0xE0 yields 4", compressed_record(4, {0xE0, 0x01}), 12},
      {"damaged: back-reference 0xE8 yields 3", compressed_record(3, {0xE8, 0x01}), 12},
      {"damaged: back-reference 0x80 yields 16", compressed_record(16, {0x80, 0x01}), 12},
      {"damaged: back-reference 0xFF yields 1", compressed_record(1, {0xFF, 0x01}), 12},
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
    EXPECT_EQ(measure_record(input.data(), input.size(), &length, GetParam()), RecordFault::kNone)
        << c.what;
    EXPECT_EQ(length, c.length) << c.what;
  }
}

TEST_P(MeasureRecord, LongestCompressedStreamStaysWhole) {
  // A pixel and 65526 one-pixel back-references: the longest record there
  // can be.
  Bytes stream = literal(1);
  for (int i = 0; i < 65526; ++i) append(&stream, backref(1));
  Bytes record = compressed_record(65527, stream);
  uint32_t length = 0;
  ASSERT_EQ(measure_record(record.data(), record.size(), &length, GetParam()), RecordFault::kNone);
  EXPECT_EQ(length, record.size());
  EXPECT_EQ(length, kMaxRecordLength);
}

// A back-reference of n pixels (1..16) from up to 2047 bytes back.
Bytes far_backref(int n, uint32_t distance) {
  return {static_cast<uint8_t>(0x80 | ((16 - n) << 3) | (distance >> 8)),
          static_cast<uint8_t>(distance)};
}

// A picture's record of `height` rows of `width`: the size field counts the
// `expanded` bytes the stream makes or, with info bit 1, the bytes stored.
Bytes picture(uint8_t info, uint8_t height, uint16_t width, const Bytes& stream, size_t expanded) {
  Bytes r;
  put16(&r, static_cast<uint32_t>(8 + (info & 0x02 ? stream.size() : expanded)));
  r.push_back(info);
  append(&r, {height, static_cast<uint8_t>(width), static_cast<uint8_t>(width >> 8), 0, 0, 0, 0});
  append(&r, stream);
  return r;
}

// Tokens of every kind and length in turn, 128 literal pixels first so that
// every back-reference reaches them: `pixels` in all.
Bytes mixed_stream(uint32_t pixels) {
  Bytes out = literal(128);
  uint32_t made = 128;
  for (uint32_t i = 0; made < pixels; ++i) {
    uint32_t n = std::min(pixels - made, i % 2 ? 1 + i % 16 : 1 + i * 37 % 128);
    append(&out, i % 2 ? far_backref(static_cast<int>(n), 1 + i * 11 % 128)
                       : literal(static_cast<int>(n)));
    made += n;
  }
  return out;
}

TEST_P(MeasureRecord, MeasuresWhatTheDecoderReads) {
  // The reader copies a record at the length measured here, and the page
  // draws it from the bytes the decoder reads: the two must end every
  // well-formed record at the same byte.
  Bytes rows = {4, 0, 8, 0, 0x82, 1, 5, 6, 0x01, 0, 7, 0x81, 3, 8};  // two rows of spans
  Bytes ones = literal(1);
  for (int i = 0; i < 65526; ++i) append(&ones, backref(1));
  struct Case {
    const char* what;
    Bytes record;
  } cases[] = {
      {"a pseudo-sprite", pseudo_record({1, 2, 3, 4, 5})},
      {"literal runs, 0 standing for 128",
       compressed_record(3 + 128 + 5, cat({literal(3), literal(128), literal(5)}))},
      {"back-references of every length, from near and far",
       compressed_record(256 + 57 + 79,
                         cat({literal(128), literal(128), far_backref(16, 256), far_backref(1, 2),
                              far_backref(8, 255), far_backref(4, 1), far_backref(15, 2),
                              far_backref(13, 200), literal(79)}))},
      {"size counting the bytes stored", picture(0x06, 2, 3, cat({literal(1, 9), backref(5)}), 6)},
      {"transparent rows", picture(0x0C, 2, 4, cat({{14}, rows}), rows.size())},
      // Here the rows' data must fill width by height.
      {"transparent rows, size counting the bytes stored",
       picture(0x0E, 2, 7, cat({{14}, rows}), rows.size())},
      {"the longest record there can be", compressed_record(65527, ones)},
      {"a long mixed stream", picture(0x04, 100, 650, mixed_stream(65000), 65000)},
      {"a long mixed stream, size counting the bytes stored",
       picture(0x06, 100, 650, mixed_stream(65000), 65000)},
  };
  for (const Case& c : cases) {
    Bytes input = c.record;
    input.resize(input.size() + 300, 0x00);  // what follows reads as 128-pixel runs
    uint32_t length = 0;
    ASSERT_EQ(measure_record(input.data(), input.size(), &length, GetParam()), RecordFault::kNone)
        << c.what;
    EXPECT_EQ(length, c.record.size()) << c.what;
    SpriteImage image;
    size_t used = 0;
    ImageFault fault = decode_sprite(input.data(), input.size(), &image, &used);
    if (c.record[2] == 0xFF) {
      EXPECT_EQ(fault, ImageFault::kPseudoSprite);  // no picture: its size field alone ends it
      continue;
    }
    ASSERT_EQ(fault, ImageFault::kNone) << c.what;
    EXPECT_EQ(used, length) << c.what;
  }
}

struct FaultCase {
  const char* what;
  Bytes input;
  RecordFault fault;
};

TEST_P(MeasureRecord, Faults) {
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
    EXPECT_EQ(measure_record(c.input.data(), c.input.size(), &length, GetParam()), c.fault)
        << c.what;
    EXPECT_EQ(length, 12345u) << c.what << ": no length is invented";
  }
}

TEST_P(MeasureRecord, EveryCutOfAValidRecordIsAFault) {
  Bytes record = compressed_record(4 + 16 + 128, cat({literal(4), backref(16), literal(128)}));
  for (size_t cut = 0; cut < record.size(); ++cut) {
    uint32_t length = 0;
    EXPECT_NE(measure_record(record.data(), cut, &length, GetParam()), RecordFault::kNone)
        << "cut at " << cut;
  }
}

// Measures the first `avail` bytes of `in` with the chosen path and with the
// plain token walk. Only the bytes at hand are copied, into a buffer of
// their size, so that a read beyond them shows (under the address
// sanitizer, or as a wrong answer).
testing::AssertionResult same_as_walk(const Bytes& in, size_t avail, ScanPath path) {
  std::unique_ptr<uint8_t[]> at_hand(new uint8_t[avail > 0 ? avail : 1]);
  std::copy(in.begin(), in.begin() + static_cast<ptrdiff_t>(avail), at_hand.get());
  uint32_t want = 0, got = 0;
  RecordFault expected = walk_record(in.data(), avail, &want);
  RecordFault fault = measure_record(at_hand.get(), avail, &got, path);
  if (fault != expected)
    return testing::AssertionFailure()
           << "fault " << static_cast<int>(fault) << ", where the walk finds fault "
           << static_cast<int>(expected) << ", with " << avail << " of " << in.size() << " bytes";
  if (fault == RecordFault::kNone && got != want)
    return testing::AssertionFailure() << "length " << got << " where the walk finds " << want
                                       << ", with " << avail << " of " << in.size() << " bytes";
  return testing::AssertionSuccess();
}

// The token mixes of the generated streams: the share of back-references
// among the tokens, and how often a literal run is long (5 to 128 pixels,
// long enough to pass over a whole window) rather than 1 to 4 pixels.
struct Mix {
  double backrefs;
  double long_literals;
};

constexpr Mix kMixes[] = {
    {1.0, 0.0},                // back-references only
    {0.0, 0.0},                // short literal runs only
    {0.0, 1.0},                // literal runs of any length only
    {0.76, 0.1},               // about the real sprites' mix
    {0.5, 0.5},  {0.95, 1.0},  // long runs of back-references between long literal runs
};

struct Generator {
  std::mt19937 rng;
  explicit Generator(uint32_t seed) : rng(seed) {}
  uint32_t pick(uint32_t lo, uint32_t hi) {
    return std::uniform_int_distribution<uint32_t>(lo, hi)(rng);
  }
  bool chance(double p) { return std::bernoulli_distribution(p)(rng); }

  // A token stream of the mix that yields `pixels` pixels.
  Bytes stream(const Mix& mix, uint32_t pixels) {
    Bytes out;
    while (pixels > 0) {
      uint32_t n;
      if (chance(mix.backrefs)) {
        n = std::min(pick(1, 16), pixels);
        append(&out, backref(static_cast<int>(n), static_cast<uint8_t>(pick(0, 255))));
      } else {
        n = std::min(chance(mix.long_literals) ? pick(5, 128) : pick(1, 4), pixels);
        append(&out, literal(static_cast<int>(n), static_cast<uint8_t>(pick(0, 255))));
      }
      pixels -= n;
    }
    return out;
  }

  // What follows a record: random bytes, or bytes that read as tokens of one
  // kind, for a stream that runs past its end.
  Bytes garbage() {
    uint32_t n = pick(0, 300);
    switch (pick(0, 3)) {
      case 0:
        return Bytes(n, 0x00);  // 128-pixel literal runs
      case 1:
        return Bytes(n, 0x80);  // 16-pixel back-references
      default: {
        Bytes out(n);
        for (uint8_t& b : out) b = static_cast<uint8_t>(pick(0, 255));
        return out;
      }
    }
  }

  // A record of the mix, its size field right, a little short or long (a
  // token then overshoots, or the stream runs into what follows), or far
  // off; then garbage.
  Bytes input(const Mix& mix, uint32_t pixels) {
    Bytes stream = this->stream(mix, pixels);
    int64_t declared = pixels;
    switch (pick(0, 5)) {
      case 0:
        declared -= pick(1, 2);
        break;
      case 1:
        declared += pick(1, 2);
        break;
      case 2:
        declared = chance(0.5) ? declared / 2 : declared + pick(100, 1000);
        break;
    }
    declared = std::clamp<int64_t>(declared, 0, 65527);
    Bytes in = compressed_record(static_cast<uint16_t>(declared), stream);
    append(&in, garbage());
    return in;
  }
};

TEST_P(MeasureRecord, AgreesWithATokenByTokenWalk) {
  // Every mix, sizes exact, short and long, with the input cut at every one
  // of its last 300 bytes (where the windows meet the end of the bytes at
  // hand) and at a few places anywhere.
  Generator gen(1234);
  for (const Mix& mix : kMixes) {
    for (int round = 0; round < 300; ++round) {
      Bytes in = gen.input(mix, gen.pick(0, round % 10 == 0 ? 3000 : 600));
      SCOPED_TRACE("mix " + std::to_string(&mix - kMixes) + ", round " + std::to_string(round));
      for (size_t avail = in.size() - std::min<size_t>(in.size(), 300); avail <= in.size(); ++avail)
        ASSERT_TRUE(same_as_walk(in, avail, GetParam()));
      for (int c = 0; c < 8; ++c) ASSERT_TRUE(same_as_walk(in, gen.pick(0, in.size()), GetParam()));
    }
  }
}

TEST_P(MeasureRecord, LongRecordsAgreeWithATokenByTokenWalk) {
  // Up to the longest record there can be, of every mix.
  Generator gen(99);
  for (const Mix& mix : kMixes) {
    for (uint32_t pixels : {65527u, gen.pick(20000, 65527)}) {
      Bytes in = gen.input(mix, pixels);
      SCOPED_TRACE("mix " + std::to_string(&mix - kMixes) + ", " + std::to_string(pixels) +
                   " pixels");
      for (size_t avail = in.size() - 300; avail <= in.size(); ++avail)
        ASSERT_TRUE(same_as_walk(in, avail, GetParam()));
      for (int c = 0; c < 8; ++c) ASSERT_TRUE(same_as_walk(in, gen.pick(0, in.size()), GetParam()));
    }
  }
}

}  // namespace
