// Writes the patches that scripts/game-check loads into the game: one block
// of plain-coloured flat tiles, so that where each lands shows on a
// screenshot in its colour.
//
//   make_game_patches OUT.grd BASE FIRST[-LAST]:COLOUR...
//
// Every index from FIRST to LAST (or FIRST alone) gets a tile of COLOUR (a
// palette index, 1-255; 0 is transparent), in the order given.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/grd_builder.h"

using namespace grdtest;

namespace {

// Reads "FIRST[-LAST]:COLOUR"; false when it is not that.
bool parse_group(const std::string& arg, long* first, long* last, long* colour) {
  char* end = nullptr;
  const char* p = arg.c_str();
  *first = std::strtol(p, &end, 10);
  if (end == p) return false;
  *last = *first;
  if (*end == '-') {
    p = end + 1;
    *last = std::strtol(p, &end, 10);
    if (end == p) return false;
  }
  if (*end != ':') return false;
  p = end + 1;
  *colour = std::strtol(p, &end, 10);
  return end != p && *end == '\0' && *first >= 0 && *first <= *last && *last <= 0xFFFF &&
         *colour >= 1 && *colour <= 255;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_game_patches OUT.grd BASE FIRST[-LAST]:COLOUR...\n");
    return 2;
  }
  std::vector<Sprite> sprites;
  for (int i = 3; i < argc; ++i) {
    long first, last, colour;
    if (!parse_group(argv[i], &first, &last, &colour)) {
      std::fprintf(stderr, "make_game_patches: not FIRST[-LAST]:COLOUR: %s\n", argv[i]);
      return 2;
    }
    // One colour to the edges, so that every pixel of the tile counts.
    uint8_t c = static_cast<uint8_t>(colour);
    Bytes tile = picture_record(0x01, flat_tile(c, c));
    for (long n = first; n <= last; ++n) sprites.push_back({static_cast<uint16_t>(n), tile});
  }
  if (sprites.size() > 0xFFFF) {
    std::fprintf(stderr, "make_game_patches: more sprites than a block holds\n");
    return 2;
  }
  if (!write_file(argv[1], grd_block(argv[2], sprites))) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
