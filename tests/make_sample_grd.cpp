// Writes the sample GRD that the repository ships (samples/sample.grd): one
// block of the temperate base file that redraws a house, flat grass and flat
// water in plain colours (see sample_grd in support/grd_builder.h). With
// --water, a patch of one flat water tile drawn in the colours the game
// cycles (DOS indices 245 to 254) and edges that stay, for the page's
// palette animation.
#include <cstdio>
#include <cstring>

#include "support/grd_builder.h"

using namespace grdtest;

namespace {

Bytes water_grd() {
  Picture tile = flat_tile(250, 16);
  for (size_t i = 0; i < tile.pixels.size(); ++i)
    if (tile.pixels[i] == 250) tile.pixels[i] = static_cast<uint8_t>(245 + (i % 64 + i / 64) % 10);
  return grd_block("trg1", {{4061, picture_record(0x00, tile)}});
}

}  // namespace

int main(int argc, char** argv) {
  bool water = argc == 3 && std::strcmp(argv[1], "--water") == 0;
  if (argc != 2 && !water) {
    std::fprintf(stderr, "usage: make_sample_grd [--water] OUTPUT.grd\n");
    return 2;
  }
  const char* out = argv[argc - 1];
  if (!write_file(out, water ? water_grd() : sample_grd())) {
    std::perror(out);
    return 1;
  }
  return 0;
}
