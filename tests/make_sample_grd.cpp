// Writes the sample GRD that the repository ships (samples/sample.grd): one
// block of the temperate base file that redraws a house, flat grass and flat
// water in plain colours (see sample_grd in support/grd_builder.h).
#include <cstdio>

#include "support/grd_builder.h"

using namespace grdtest;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_grd OUTPUT.grd\n");
    return 2;
  }
  Bytes file = sample_grd();
  if (!write_file(argv[1], file)) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
