// Writes the sample GRD that the repository ships (samples/sample.grd): two
// blocks, one for the temperate and one for the sub-arctic base file, with
// compressed, stored and pseudo sprites.
#include <cstdio>

#include "support/grd_builder.h"

using namespace grdtest;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_grd OUTPUT.grd\n");
    return 2;
  }
  Bytes temperate =
      grd_block("trgcr", {
                             {100, compressed_record(20, cat({literal(4), backref(16, 4)}))},
                             {101, compressed_record(132, cat({literal(128), backref(4, 2)}))},
                             {200, sized_record(0x02, {1, 2, 0, 0, 0, 0, 0, 7, 8})},
                         });
  Bytes arctic = grd_block("TRGHR", {
                                        {310, pseudo_record({0x00, 0x01, 0x02})},
                                        {311, compressed_record(3, literal(3, 40))},
                                        {556, compressed_record(16, backref(16, 1))},
                                    });
  Bytes file = cat({temperate, arctic});
  if (!write_file(argv[1], file)) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
