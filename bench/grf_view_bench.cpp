// The viewer's cost on a real file: indexing it (read in windows through a
// source, as the page reads slices) and decoding each of its pictures once,
// each from its own bytes. Medians of REPS runs, the file read from memory
// so that the disk is not timed.
//
//   grf_view_bench FILE.grf [REPS]     (default 9)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "grf/grf_file.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: grf_view_bench FILE.grf [REPS]\n");
    return 2;
  }
  int reps = argc > 2 ? std::atoi(argv[2]) : 9;
  std::ifstream f(argv[1], std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (bytes.empty()) {
    std::fprintf(stderr, "grf_view_bench: cannot read %s\n", argv[1]);
    return 1;
  }
  GrfSource source = memory_source(bytes.data(), bytes.size());
  using clock = std::chrono::steady_clock;
  std::vector<double> index_ms, decode_ms;
  size_t sprites = 0, pictures = 0, pixels = 0, faults = 0;
  for (int r = 0; r < std::max(reps, 1); ++r) {
    auto t0 = clock::now();
    GrfIndex index = index_grf(source);
    auto t1 = clock::now();
    if (index.fault != GrfFault::kNone) {
      std::fprintf(stderr, "grf_view_bench: fault %d at %llu\n", static_cast<int>(index.fault),
                   static_cast<unsigned long long>(index.fault_offset));
      return 1;
    }
    pixels = faults = 0;
    DecodedSprite s;
    for (const GrfVariant& v : index.variants) {
      if (read_variant(source, index.container, v, &s) != ImageFault::kNone) ++faults;
      pixels += size_t{s.width} * s.height;
    }
    auto t2 = clock::now();
    index_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    decode_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    sprites = index.entries.size();
    pictures = index.variants.size();
  }
  std::printf("%s: %zu bytes, %zu sprites, %zu pictures, %zu pixels, %zu faults\n", argv[1],
              bytes.size(), sprites, pictures, pixels, faults);
  std::printf("index %.2f ms, decode every picture %.2f ms (medians of %d)\n", median(index_ms),
              median(decode_ms), std::max(reps, 1));
  return 0;
}
