/*
 * Turns the sprite table into text in a 4096-byte stack buffer and hands it to os::write_stdout
 * each time the buffer is nearly full, then once more at the end.
 */
#include "cli/sprite_listing.h"

#include <cstddef>
#include <cstring>

#include "common/os.h"

namespace {

// "65535 ->65535 (65535), " and a newline.
constexpr ptrdiff_t kLongestEntry = 25;

// Digits come out lowest first, so they are stored and then copied backwards; the do loop makes 0
// print as "0".
char* put_decimal(char* p, uint16_t v) {
  char digits[5];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v = static_cast<uint16_t>(v / 10);
  } while (v != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

template <size_t N>
char* put_text(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

}  // namespace

void list_sprites(const SpriteTable& sprites) {
  static const char kHead[] = "Sprites:\n";
  os::write_stdout(kHead, sizeof kHead - 1);
  // Formatted by hand: printf took a quarter of show mode's time.
  char chunk[4096];
  char* p = chunk;
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteEntry& e = sprites[i];
    p = put_decimal(p, e.grd_number);
    if (e.left_out) {
      p = put_text(p, " ->left out, ");
    } else {
      p = put_text(p, " ->");
      p = put_decimal(p, e.target_number);
      p = put_text(p, " (");
      p = put_decimal(p, e.run_length);
      p = put_text(p, "), ");
    }
    if ((i + 1) % 4 == 0) *p++ = '\n';
    // At most 4071 bytes stay behind, so the longest entry (23), its newline and the closing
    // newline after the loop still fit: 4096 exactly.
    if (p - chunk > static_cast<ptrdiff_t>(sizeof chunk) - kLongestEntry) {
      os::write_stdout(chunk, static_cast<size_t>(p - chunk));
      p = chunk;
    }
  }
  *p++ = '\n';
  os::write_stdout(chunk, static_cast<size_t>(p - chunk));
}
