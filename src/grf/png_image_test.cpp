/*
 * Checks indexed_png and rgba_png by reading their output back with a small PNG reader. read_png
 * splits the file into chunks, joins the IDAT data and unwraps it into raw rows, which the tests
 * compare with the pixels they passed in. It understands only stored deflate blocks, so output
 * that was really compressed would fail here even if valid.
 */
#include "grf/png_image.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// CRC-32 bit by bit, apart from the writer's table.
uint32_t slow_crc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    // The mask 0 - (c & 1) is all ones when the low bit is set, else zero, so the polynomial goes
    // in only for a set bit.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

struct Png {
  std::map<std::string, std::vector<uint8_t>> chunks;
  std::vector<std::string> order;
  std::vector<uint8_t> rows;  // inflated, filter bytes and all
};

// Reads a PNG of stored deflate blocks, checking every CRC and the Adler.
Png read_png(const std::vector<uint8_t>& file) {
  Png png;
  EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 4), "PNG");
  std::vector<uint8_t> idat;
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t n = be32(file, at);
    std::string type(file.begin() + static_cast<long>(at + 4),
                     file.begin() + static_cast<long>(at + 8));
    // The CRC covers type and data but not the length, hence n + 4 bytes from at + 4.
    EXPECT_EQ(be32(file, at + 8 + n), slow_crc(file.data() + at + 4, n + 4)) << type;
    std::vector<uint8_t> data(file.begin() + static_cast<long>(at + 8),
                              file.begin() + static_cast<long>(at + 8 + n));
    png.order.push_back(type);
    if (type == "IDAT") idat.insert(idat.end(), data.begin(), data.end());
    // Of a repeated type only the last chunk's data stays here, so IDAT is gathered apart.
    png.chunks[type] = data;
    at += 12 + n;
  }
  size_t at = 2;
  for (bool last = false; !last;) {
    last = idat[at] & 1;
    EXPECT_EQ(idat[at] >> 1, 0) << "a stored block";
    // Length and complement are stored low byte first; with the header byte they take the 5 bytes
    // before the data.
    size_t n = idat[at + 1] | idat[at + 2] << 8;
    EXPECT_EQ(n ^ 0xFFFF, size_t{idat[at + 3]} | size_t{idat[at + 4]} << 8);
    png.rows.insert(png.rows.end(), idat.begin() + static_cast<long>(at + 5),
                    idat.begin() + static_cast<long>(at + 5 + n));
    at += 5 + n;
  }
  uint32_t a = 1, b = 0;
  for (uint8_t byte : png.rows) a = (a + byte) % 65521, b = (b + a) % 65521;
  EXPECT_EQ(be32(idat, at), (b << 16) | a);
  return png;
}

TEST(PngImage, AnIndexedSpriteKeepsItsPixelsPaletteAndOffsets) {
  SpriteImage image;
  image.width = 3;
  image.height = 2;
  image.x_offset = -14;
  image.y_offset = 5;
  image.pixels = {0, 1, 2, 255, 128, 0};
  uint8_t palette[768];
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<uint8_t>(i * 7);
  Png png = read_png(indexed_png(image, palette));
  EXPECT_EQ(png.order, (std::vector<std::string>{"IHDR", "oFFs", "PLTE", "tRNS", "IDAT", "IEND"}));
  EXPECT_EQ(png.chunks["IHDR"], (std::vector<uint8_t>{0, 0, 0, 3, 0, 0, 0, 2, 8, 3, 0, 0, 0}));
  // -14 widened to 32 bits is 0xFFFFFFF2; the last byte, 0, sets the unit to pixels.
  EXPECT_EQ(png.chunks["oFFs"], (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xF2, 0, 0, 0, 5, 0}));
  EXPECT_EQ(png.chunks["PLTE"], std::vector<uint8_t>(palette, palette + 768));
  EXPECT_EQ(png.chunks["tRNS"], std::vector<uint8_t>{0});
  // Each row opens with filter byte 0, so two rows of 3 pixels make 8 bytes.
  EXPECT_EQ(png.rows, (std::vector<uint8_t>{0, 0, 1, 2, 0, 255, 128, 0}));
}

// Past one stored block's 65,535 bytes, and 32-bit pixels.
TEST(PngImage, ALargeRgbaSpriteTakesSeveralBlocks) {
  const uint16_t w = 300, h = 100;
  std::vector<uint8_t> rgba(size_t{w} * h * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 31 + 7);
  Png png = read_png(rgba_png(w, h, 3, -4, rgba.data()));
  EXPECT_EQ(png.chunks["IHDR"][9], 6) << "RGBA";
  // 100 rows of 1201 bytes make 120,100, too many for one block. A wrong size stops the test
  // before the loop indexes the rows.
  ASSERT_EQ(png.rows.size(), size_t{h} * (w * 4 + 1));
  for (uint16_t y = 0; y < h; ++y) {
    EXPECT_EQ(png.rows[y * (w * 4 + 1)], 0);
    ASSERT_TRUE(std::equal(rgba.begin() + y * w * 4, rgba.begin() + (y + 1) * w * 4,
                           png.rows.begin() + y * (w * 4 + 1) + 1));
  }
  EXPECT_TRUE(rgba_png(0, 5, 0, 0, rgba.data()).empty());
}

}  // namespace
