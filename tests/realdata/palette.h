// Moves real sprites from the palette they were drawn in to the one their
// block's base name stands for. OpenGFX is drawn in the DOS palette; a block
// named after a Windows base file (trgcr, trg1r, ...) must hold sprites in
// the Windows palette, or every check on it compares wrong colours with
// wrong colours. 219 of the 256 indices show the same colour in both; the
// rest move, and six DOS colours have no exact Windows twin.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "support/grd_builder.h"

namespace realdata {

using grdtest::Bytes;

// The game's four palettes, in grfcodec's order (its -p numbers them from 1).
enum class Pal { kDos, kWindows, kDosToyland, kWindowsToyland };

inline const char* pal_name(Pal p) {
  static const char* const names[] = {"dos", "windows", "dos-toyland", "windows-toyland"};
  return names[static_cast<int>(p)];
}

inline bool is_windows(Pal p) {
  return p == Pal::kWindows || p == Pal::kWindowsToyland;
}

// What a base name says about its sprites: the Windows edition's files end
// in r, in any letter case; toyland's files have a palette of their own.
inline Pal palette_of(const std::string& base_name) {
  std::string lower = base_name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char ch) { return std::tolower(ch); });
  bool windows = !lower.empty() && lower.back() == 'r';
  if (lower == "trgt" || lower == "trgtr") return windows ? Pal::kWindowsToyland : Pal::kDosToyland;
  return windows ? Pal::kWindows : Pal::kDos;
}

// 256 colours of red, green and blue for each palette, in Pal's order: the
// 3072 bytes that scripts/extract-palettes writes.
struct Palettes {
  std::array<std::array<uint8_t, 768>, 4> rgb{};

  uint32_t distance(Pal a, int i, Pal b, int j) const {
    uint32_t d = 0;
    for (int k = 0; k < 3; ++k) {
      int x = rgb[static_cast<int>(a)][3 * i + k] - rgb[static_cast<int>(b)][3 * j + k];
      d += static_cast<uint32_t>(x * x);
    }
    return d;
  }
};

inline bool read_palettes(const Bytes& f, Palettes* out) {
  if (f.size() != 4 * 768) return false;
  for (size_t p = 0; p < 4; ++p)
    std::copy_n(f.begin() + static_cast<long>(p * 768), 768, out->rgb[p].begin());
  return true;
}

using IndexMap = std::array<uint8_t, 256>;

// For each index of `from`, the index of `to` showing its colour: the same
// index when its colour stayed, else the index that has it, else the
// nearest colour. Index 0 is transparent, not a colour: it stays 0, and no
// other index becomes 0.
inline IndexMap index_map(const Palettes& p, Pal from, Pal to) {
  IndexMap map{};
  for (int i = 1; i < 256; ++i) {
    int best = i;
    if (p.distance(from, i, to, i) != 0) {
      best = 1;
      for (int j = 2; j < 256; ++j)
        if (p.distance(from, i, to, j) < p.distance(from, i, to, best)) best = j;
    }
    map[i] = static_cast<uint8_t>(best);
  }
  return map;
}

// Expands the compressed stream that starts at `pos` into `want` bytes, as
// the game does. Returns the position after it, or 0 when it is broken.
inline size_t expand_stream(const Bytes& f, size_t pos, size_t want, Bytes* out) {
  out->clear();
  while (out->size() < want) {
    if (pos >= f.size()) return 0;
    uint8_t code = f[pos++];
    if (code < 0x80) {
      size_t n = code == 0 ? 128 : code;
      if (n > want - out->size() || n > f.size() - pos) return 0;
      out->insert(out->end(), f.begin() + static_cast<long>(pos),
                  f.begin() + static_cast<long>(pos + n));
      pos += n;
    } else {
      if (pos >= f.size()) return 0;
      size_t back = (size_t{code & 7u} << 8) | f[pos++];
      size_t n = 16 - ((code >> 3) & 0x0F);
      if (back == 0 || back > out->size() || n > want - out->size()) return 0;
      for (size_t i = 0; i < n; ++i) out->push_back((*out)[out->size() - back]);
    }
  }
  return pos;
}

// Which bytes of a sprite's expanded data are pixels. Plain data is all
// pixels, row by row; chunked data (info bit 3) starts with a 16-bit offset
// per row, and each row is spans of a length byte (bit 7: the last), a skip
// byte and the pixels. Empty when the spans do not fit.
inline std::vector<bool> pixel_bytes(const Bytes& data, uint8_t info, size_t width, size_t height) {
  std::vector<bool> mask(data.size(), false);
  if (!(info & 0x08)) {
    std::fill_n(mask.begin(), std::min(data.size(), width * height), true);
    return mask;
  }
  for (size_t y = 0; y < height; ++y) {
    if (2 * y + 2 > data.size()) return {};
    size_t at = data[2 * y] | size_t{data[2 * y + 1]} << 8;
    for (bool last = false; !last;) {
      if (at + 2 > data.size()) return {};
      last = (data[at] & 0x80) != 0;
      size_t length = data[at] & 0x7F;
      at += 2;
      if (length > data.size() - at) return {};
      std::fill_n(mask.begin() + static_cast<long>(at), length, true);
      at += length;
    }
  }
  return mask;
}

struct Remapped {
  Bytes record;
  bool stream_kept = false;   // the original stream with only its literal pixels changed
  size_t changed_pixels = 0;  // pixels whose index moved
  std::string error;
};

// A sprite record (size field included) with its pixels put through `map`.
// Pseudo-sprites pass unchanged. Where every pixel reaches the output as a
// literal of its own, changing the literals is enough and the record keeps
// the encoder's back-references; where a back-reference copies pixels into
// a place whose bytes are no pixels (or the other way round), the data is
// written anew as literals.
inline Remapped remap_record(const Bytes& rec, const IndexMap& map) {
  Remapped r;
  if (rec.size() >= 3 && rec[2] == 0xFF) {
    r.record = rec;
    r.stream_kept = true;
    return r;
  }
  if (rec.size() < 10) {
    r.error = "record too short";
    return r;
  }
  uint8_t info = rec[2];
  size_t height = rec[3], width = rec[4] | size_t{rec[5]} << 8;
  size_t stored = rec[0] | size_t{rec[1]} << 8;
  if (!(info & 0x02) && stored < 8) {
    r.error = "size field below the header's";
    return r;
  }
  size_t want = (info & 0x02) ? width * height : stored - 8;
  Bytes data;
  size_t end = expand_stream(rec, 10, want, &data);
  if (end == 0) {
    r.error = "broken pixel stream";
    return r;
  }
  std::vector<bool> mask = pixel_bytes(data, info, width, height);
  if (mask.empty() && !data.empty()) {
    r.error = "chunked data whose spans do not fit";
    return r;
  }
  Bytes target = data;
  for (size_t i = 0; i < data.size(); ++i)
    if (mask[i]) {
      target[i] = map[data[i]];
      if (target[i] != data[i]) ++r.changed_pixels;
    }

  Bytes edited(rec.begin(), rec.begin() + static_cast<long>(end));
  for (size_t pos = 10, out = 0; pos < end;) {
    uint8_t code = edited[pos++];
    if (code >= 0x80) {
      out += 16 - ((code >> 3) & 0x0F);
      ++pos;
      continue;
    }
    size_t n = code == 0 ? 128 : code;
    for (size_t k = 0; k < n; ++k, ++out, ++pos)
      if (mask[out]) edited[pos] = map[edited[pos]];
  }
  Bytes check;
  if (expand_stream(edited, 10, want, &check) == end && check == target) {
    r.record = edited;
    r.stream_kept = true;
    return r;
  }

  r.record.assign(rec.begin(), rec.begin() + 10);
  for (size_t at = 0; at < target.size(); at += 127) {
    size_t n = std::min<size_t>(127, target.size() - at);
    r.record.push_back(static_cast<uint8_t>(n));
    r.record.insert(r.record.end(), target.begin() + static_cast<long>(at),
                    target.begin() + static_cast<long>(at + n));
  }
  if (info & 0x02) {
    // The size field counts the stored bytes here, not the expanded ones.
    size_t size = r.record.size() - 2;
    if (size > 0xFFFF) {
      r.error = "literal stream too long for the size field";
      return r;
    }
    r.record[0] = static_cast<uint8_t>(size);
    r.record[1] = static_cast<uint8_t>(size >> 8);
  }
  return r;
}

}  // namespace realdata
