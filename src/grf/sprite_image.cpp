/*
 * Turns a sprite record into one palette index per pixel. decode_sprite reads the header, works
 * out how many bytes the stream must expand to and has expand_stream undo the back-references; the
 * result is then copied as plain rows or placed span by span by unchunk. The first fault met ends
 * the decoding and is returned. palette_for stands apart: it works from a file's name alone.
 */
#include "grf/sprite_image.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/coding.h"
#include "common/sprite_record.h"

// A token's length is checked against the room left before it adds anything, so *out never grows
// past `want`. On a fault *out keeps the bytes made so far and *stop is not set.
ImageFault expand_stream(const uint8_t* p, const uint8_t* end, size_t want,
                         std::vector<uint8_t>* out, const uint8_t** stop) {
  out->clear();
  out->reserve(want);
  while (out->size() < want) {
    if (p >= end) return ImageFault::kStreamEndsEarly;
    uint8_t code = *p++;
    if (!is_back_reference(code)) {
      size_t n = literal_pixels(code);
      if (n > want - out->size()) return ImageFault::kTooManyBytes;
      if (static_cast<size_t>(end - p) < n) return ImageFault::kStreamEndsEarly;
      out->insert(out->end(), p, p + n);
      p += n;
    } else {
      if (p >= end) return ImageFault::kStreamEndsEarly;
      size_t back = back_reference_distance(code, *p++);
      size_t n = back_reference_pixels(code);
      // A distance of 0 would point just past the last byte made.
      if (back == 0 || back > out->size()) return ImageFault::kBadBackReference;
      if (n > want - out->size()) return ImageFault::kTooManyBytes;
      // Byte by byte: a copy may overlap the bytes it makes.
      for (size_t i = 0; i < n; ++i) out->push_back((*out)[out->size() - back]);
    }
  }
  *stop = p;
  return ImageFault::kNone;
}

namespace {

// Rows of spans: for each row a 16-bit offset to its spans; each span a
// byte of length (bit 7: the row's last span), a byte of skip, and the
// span's pixels.
ImageFault unchunk(const std::vector<uint8_t>& data, SpriteImage* image) {
  size_t w = image->width;
  for (size_t y = 0; y < image->height; ++y) {
    if (2 * y + 2 > data.size()) return ImageFault::kBadRow;
    // The offset counts from the start of the data, row table included: with 2 rows the table
    // fills bytes 0 to 3, and spans can start at 4.
    size_t at = decode_u16(&data[2 * y]);
    for (bool last = false; !last;) {
      if (at + 2 > data.size()) return ImageFault::kBadRow;
      last = (data[at] & 0x80) != 0;
      size_t length = data[at] & 0x7F;
      size_t skip = data[at + 1];
      at += 2;
      // The skip counts from the row's start, not from the span before. With w 4, the bytes 0x82
      // and 1 put 2 pixels at x 1 and 2; a skip of 3 would reach 5 and fail.
      if (skip + length > w || length > data.size() - at) return ImageFault::kBadRow;
      std::copy(&data[at], &data[at] + length, &image->pixels[y * w + skip]);
      at += length;
    }
  }
  return ImageFault::kNone;
}

}  // namespace

ImageFault read_sprite_header(const uint8_t* record, size_t size, SpriteImage* image) {
  *image = SpriteImage();
  if (size < kRecordInfoAt + 1) return ImageFault::kTooShort;
  // Tested before the full header length, as a pseudo-sprite may be shorter than a real sprite's
  // header.
  if (is_pseudo_sprite(record_info(record))) return ImageFault::kPseudoSprite;
  if (size < kRecordStreamAt) return ImageFault::kTooShort;
  RecordHeader header = record_header(record);
  image->height = header.height;
  image->width = header.width;
  image->x_offset = header.x_offset;
  image->y_offset = header.y_offset;
  return ImageFault::kNone;
}

ImageFault decode_sprite(const uint8_t* record, size_t size, SpriteImage* image,
                         size_t* record_used) {
  ImageFault header = read_sprite_header(record, size, image);
  if (header != ImageFault::kNone) return header;
  uint8_t info = record_info(record);
  uint32_t stored = record_size_field(record);
  size_t area = size_t{image->width} * image->height;
  size_t want;
  if (size_counts_stored(info)) {
    want = area;
  } else {
    if (stored < kInfoAndHeader) return ImageFault::kTooShort;
    // A size field of 14 gives 6 bytes, just enough for plain rows of 3 by 2.
    want = expanded_bytes(stored);
  }
  std::vector<uint8_t> data;
  const uint8_t* stop = nullptr;
  ImageFault fault = expand_stream(record + kRecordStreamAt, record + size, want, &data, &stop);
  if (fault != ImageFault::kNone) return fault;
  // Filled with the transparent index, so the gaps between spans need no writing.
  image->pixels.assign(area, 0);
  if (has_transparent_rows(info)) {
    fault = unchunk(data, image);
  } else if (data.size() < area) {
    fault = ImageFault::kTooFewBytes;
  } else {
    // Expanded bytes beyond the area are ignored, without a fault.
    std::copy(data.begin(), data.begin() + static_cast<ptrdiff_t>(area), image->pixels.begin());
  }
  if (fault == ImageFault::kNone && record_used) *record_used = static_cast<size_t>(stop - record);
  return fault;
}

Palette palette_for(std::string_view base_name) {
  std::string lower;
  for (char c : base_name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool windows = !lower.empty() && lower.back() == 'r';
  // Toyland needs the whole name to match, while the r test above takes any name.
  if (lower == "trgt" || lower == "trgtr")
    return windows ? Palette::kWindowsToyland : Palette::kDosToyland;
  return windows ? Palette::kWindows : Palette::kDos;
}
