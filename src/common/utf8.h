// Well-formed UTF-8, as decoders take it: what the game's texts and the
// page's events both rely on.
#pragma once

#include <cstddef>
#include <string_view>

// The length of the UTF-8 sequence `text` starts with; 0 when it starts with
// none: an ASCII byte, a byte that leads no sequence, a sequence cut short,
// an overlong form, a surrogate or a code point past U+10FFFF (which a
// decoder turns into U+FFFD).
inline size_t utf8_sequence(std::string_view text) {
  if (text.empty()) return 0;
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(0);
  size_t n = c >= 0xC2 && c <= 0xDF   ? 2
             : c >= 0xE0 && c <= 0xEF ? 3
             : c >= 0xF0 && c <= 0xF4 ? 4
                                      : 0;
  if (n == 0 || text.size() < n) return 0;
  // The second byte's range narrows where the first alone would allow an
  // overlong form, a surrogate or too large a code point.
  unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t k = 2; k < n; ++k)
    if ((byte(k) & 0xC0) != 0x80) return 0;
  return n;
}
