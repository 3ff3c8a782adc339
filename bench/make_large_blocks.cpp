// Writes a set of GRD inputs of few, large blocks for timing diffweld: every
// block holds 20,000 real sprite records (taken in turn from format-1 GRF
// files, such as bench/make_real_records.sh makes from OpenGFX), so that a
// block is tens of MiB, as in a big add-on set.
//
//   make_large_blocks OUTDIR MEGABYTES GRF...
//
// Writes OUTDIR/in00.grd ... (inputs of about 100 MB; the last one as .exe)
// of MEGABYTES * 10^6 bytes in total, and prints a one-line summary in the
// form make_big_grd prints.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "realdata/grf_records.h"
#include "sprite_records.h"

namespace {

using bench::Bytes;
using bench::put16;

constexpr uint32_t kSpritesPerBlock = 20000;
constexpr uint64_t kInputBytes = 100000000;

bool write(const std::string& path, const Bytes& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && std::fwrite(data.data(), 1, data.size(), f) == data.size();
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::perror(path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_large_blocks OUTDIR MEGABYTES GRF...\n");
    return 2;
  }
  std::string dir = argv[1];
  uint64_t total = std::strtoull(argv[2], nullptr, 10) * 1000000ull;
  std::vector<Bytes> records;
  for (int i = 3; i < argc; ++i) {
    realdata::SplitGrf split = realdata::split_format1(grdtest::read_file(argv[i]));
    if (!split.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", argv[i], split.error.c_str());
      return 1;
    }
    for (Bytes& r : split.records) records.push_back(std::move(r));
  }
  if (records.empty() || total == 0) {
    std::fprintf(stderr, "make_large_blocks: need records and MEGABYTES > 0\n");
    return 2;
  }
  uint64_t written = 0, blocks = 0, sprites = 0;
  size_t largest = 0, next = 0;
  int inputs = static_cast<int>((total + kInputBytes - 1) / kInputBytes);
  for (int i = 0; i < inputs; ++i) {
    bool exe = i == inputs - 1;
    uint64_t want = std::min(kInputBytes, total - written);
    Bytes data;
    if (exe) data = bench::exe_head();
    while (data.size() < want) {
      size_t start = data.size();
      data.insert(data.end(), {0xAD, 0x49, 0xFB, 0x67});
      put16(&data, 1);
      put16(&data, kSpritesPerBlock);
      // An add-on set's own base name: no climate map, any sprite number.
      static const char kName[] = "addon_set";
      data.push_back(sizeof kName);
      data.insert(data.end(), kName, kName + sizeof kName);
      for (uint32_t n = 0; n < kSpritesPerBlock; ++n) {
        put16(&data, n);
        const Bytes& r = records[next++ % records.size()];
        data.insert(data.end(), r.begin(), r.end());
      }
      largest = std::max(largest, data.size() - start);
      ++blocks;
      sprites += kSpritesPerBlock;
    }
    char name[32];
    std::snprintf(name, sizeof name, "in%02d.%s", i, exe ? "exe" : "grd");
    if (!write(dir + "/" + name, data)) return 1;
    written += data.size();
  }
  std::printf("bytes=%llu inputs=%d blocks=%llu records=%llu largest_block=%zu\n",
              static_cast<unsigned long long>(written), inputs,
              static_cast<unsigned long long>(blocks), static_cast<unsigned long long>(sprites),
              largest);
  return 0;
}
