#include "grf/sprite_image.h"

#include <gtest/gtest.h>

#include <string>

#include "grd/record_length.h"
#include "support/grd_builder.h"

using namespace grdtest;

namespace {

// A record with a header of the given size and offsets, and its stream.
Bytes record(uint8_t info, uint8_t height, uint16_t width, int16_t x, int16_t y,
             uint16_t size_field, const Bytes& stream) {
  Bytes r = {static_cast<uint8_t>(size_field),
             static_cast<uint8_t>(size_field >> 8),
             info,
             height,
             static_cast<uint8_t>(width),
             static_cast<uint8_t>(width >> 8),
             static_cast<uint8_t>(x),
             static_cast<uint8_t>(static_cast<uint16_t>(x) >> 8),
             static_cast<uint8_t>(y),
             static_cast<uint8_t>(static_cast<uint16_t>(y) >> 8)};
  return cat({r, stream});
}

SpriteImage decoded(const Bytes& r, ImageFault want = ImageFault::kNone) {
  SpriteImage image;
  EXPECT_EQ(decode_sprite(r.data(), r.size(), &image), want);
  return image;
}

TEST(SpriteImage, PlainRowsWithBackReferences) {
  // 3 by 2: "1 2 3" then the same three again, copied from 3 back.
  Bytes r = record(0x04, 2, 3, -1, -2, 8 + 6, cat({literal(3, 1), backref(3, 3)}));
  SpriteImage image = decoded(r);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.x_offset, -1);
  EXPECT_EQ(image.y_offset, -2);
  EXPECT_EQ(image.pixels, Bytes({1, 2, 3, 1, 2, 3}));

  // With info bit 1 the size field counts the stored bytes, and the stream
  // expands to width by height; a back-reference may overlap what it makes.
  Bytes sized = record(0x06, 2, 3, 0, 0, 0, cat({literal(1, 9), backref(5, 1)}));
  sized[0] = static_cast<uint8_t>(sized.size() - 2);
  EXPECT_EQ(decoded(sized).pixels, Bytes({9, 9, 9, 9, 9, 9}));
}

TEST(SpriteImage, TransparencyCompressedRows) {
  // 4 by 2, info bit 3: row 0 holds a span of 2 at x 1; row 1 two spans of
  // 1, at x 0 and x 3 (a span's place counts from the row's start). Gaps
  // stay 0, the transparent index.
  Bytes data = {4,    0, 8, 0,            // row offsets
                0x82, 1, 5, 6,            // the row's last span: 2 pixels at x 1
                0x01, 0, 7, 0x81, 3, 8};  // a span of 1 at x 0, the last at x 3
  Bytes stream = literal(static_cast<int>(data.size()));
  std::copy(data.begin(), data.end(), stream.begin() + 1);
  Bytes r = record(0x0C, 2, 4, 0, 0, static_cast<uint16_t>(8 + data.size()), stream);
  EXPECT_EQ(decoded(r).pixels, Bytes({0, 5, 6, 0, 7, 0, 0, 8}));
}

TEST(SpriteImage, FaultsGiveNoImage) {
  struct Case {
    const char* what;
    Bytes record;
    ImageFault fault;
  } cases[] = {
      {"a pseudo-sprite", pseudo_record({1, 2}), ImageFault::kPseudoSprite},
      {"a cut header", {9, 0, 4, 1, 1}, ImageFault::kTooShort},
      {"a stream cut short", record(0x04, 1, 4, 0, 0, 12, {4, 1, 2}), ImageFault::kStreamEndsEarly},
      {"a reference before the start", record(0x04, 1, 4, 0, 0, 12, backref(4, 1)),
       ImageFault::kBadBackReference},
      {"a token beyond the pixels", record(0x04, 1, 2, 0, 0, 10, literal(3)),
       ImageFault::kTooManyBytes},
      {"fewer bytes than the area", record(0x04, 2, 2, 0, 0, 10, literal(2)),
       ImageFault::kTooFewBytes},
      {"a span beyond its row", record(0x0C, 1, 2, 0, 0, 12, cat({{4}, {2, 0, 0x83, 0}})),
       ImageFault::kBadRow},
  };
  for (const Case& c : cases) {
    SpriteImage image;
    EXPECT_EQ(decode_sprite(c.record.data(), c.record.size(), &image), c.fault) << c.what;
    // The header alone tells a picture's size before its stream is looked
    // at: only what is no picture, or cut in its header, has none.
    ImageFault header = read_sprite_header(c.record.data(), c.record.size(), &image);
    bool no_header = c.fault == ImageFault::kPseudoSprite || c.fault == ImageFault::kTooShort;
    EXPECT_EQ(header, no_header ? c.fault : ImageFault::kNone) << c.what;
    if (!no_header) {
      EXPECT_EQ(image.width, c.record[4]) << c.what;
    }
  }
}

TEST(SpriteImage, PaletteByBaseFile) {
  struct Case {
    const char* base;
    Palette palette;
  } cases[] = {
      {"trgcr", Palette::kWindows},
      {"TRG1R", Palette::kWindows},
      {"trgc", Palette::kDos},
      {"trgi", Palette::kDos},
      {"trgt", Palette::kDosToyland},
      {"TrgTR", Palette::kWindowsToyland},
      {"", Palette::kDos},
      {"mine", Palette::kDos},
  };
  for (const Case& c : cases) EXPECT_EQ(palette_for(c.base), c.palette) << c.base;
}

// The shipped sample is the first patch a new user opens, on the page too.
// Cut into records as the reader cuts it, every record must decode whole,
// into the picture it was drawn as, at its size and offsets.
TEST(SpriteImage, EverySpriteOfTheShippedSampleDecodes) {
  Bytes file = read_file(std::string(DIFFWELD_SOURCE_DIR) + "/samples/sample.grd");
  std::vector<SamplePicture> want = sample_pictures();
  ASSERT_GE(file.size(), 9u);
  EXPECT_EQ(size_t{file[6]} | file[7] << 8, want.size());
  size_t at = 9 + size_t{file[8]};  // magic, version, count and the base name
  for (const SamplePicture& w : want) {
    SCOPED_TRACE(w.number);
    ASSERT_LE(at + 2, file.size());
    EXPECT_EQ(file[at] | file[at + 1] << 8, w.number);
    at += 2;
    uint32_t length = 0;
    ASSERT_EQ(measure_record(&file[at], file.size() - at, &length), RecordFault::kNone);
    SpriteImage image;
    size_t used = 0;
    ASSERT_EQ(decode_sprite(&file[at], length, &image, &used), ImageFault::kNone);
    EXPECT_EQ(used, length);
    EXPECT_EQ(image.width, w.picture.width);
    EXPECT_EQ(image.height, w.picture.height);
    EXPECT_EQ(image.x_offset, w.picture.x_offset);
    EXPECT_EQ(image.y_offset, w.picture.y_offset);
    EXPECT_EQ(image.pixels, w.picture.pixels);
    at += length;
  }
  EXPECT_EQ(at, file.size()) << "nothing follows the sample's block";
}

}  // namespace
