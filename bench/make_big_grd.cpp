// Writes a set of large GRD inputs for timing diffweld: many blocks over
// several files, with records shaped like real sprite data. Compressed
// sprites mix literal runs and back-references, some sprites are stored
// with their size counting the compressed data (info bit 1), and some
// records are pseudo-sprites. One input of each set is wrapped in a
// self-extracting executable head, so that path is timed as well.
//
//   make_big_grd OUTDIR MEGABYTES INPUTS [SEED]
//
// Writes OUTDIR/in00.grd ... (the last one as .exe) of MEGABYTES * 10^6
// bytes in total, and prints a one-line summary on standard output.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sprite_records.h"

namespace {

using namespace bench;

struct BaseFile {
  const char* name;
  uint32_t highest;  // largest sprite number; 0: not a mapped base file
};

// Each climate file's numbers stop where the game's table ends, so that no
// sprite of the sets is left out; the interface file's stop before 91, whose
// sprites once went elsewhere, so that the sets convert as they did before.
const BaseFile kBases[] = {{"trgcr", 342}, {"trghr", 557}, {"trgtr", 1194}, {"trgir", 90},
                           {"TRGC", 342},  {"trgh", 557},  {"trgt", 1194},  {"trgi", 90}};

// Appends one block of about `target` bytes. A mapped base file limits the
// sprite numbers (and so the block) to its map; an unmapped one does not.
// Sprite numbers ascend, mostly by one, so that replacement runs form.
size_t block(Rng* rng, Stats* st, const char* base, uint32_t highest, size_t target, Bytes* out) {
  size_t start = out->size();
  out->insert(out->end(), {0xAD, 0x49, 0xFB, 0x67});
  put16(out, 1);
  size_t count_at = out->size();
  put16(out, 0);
  std::string name(base);
  out->push_back(static_cast<uint8_t>(name.size() + 1));
  out->insert(out->end(), name.begin(), name.end());
  out->push_back(0);
  uint32_t limit = highest ? highest : 65535;
  uint32_t number = rng->range(0, limit / 8);
  uint32_t count = 0;
  while (out->size() - start < target && number <= limit && count < 65535) {
    put16(out, number);
    mixed_record(rng, st, out);
    ++count;
    number += rng->chance(0.85) ? 1 : rng->range(2, 12);
  }
  (*out)[count_at] = static_cast<uint8_t>(count);
  (*out)[count_at + 1] = static_cast<uint8_t>(count >> 8);
  return out->size() - start;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: make_big_grd OUTDIR MEGABYTES INPUTS [SEED]\n");
    return 2;
  }
  std::string dir = argv[1];
  uint64_t total = std::strtoull(argv[2], nullptr, 10) * 1000000ull;
  int inputs = std::atoi(argv[3]);
  Rng rng(argc == 5 ? std::strtoull(argv[4], nullptr, 10) : 42);
  if (total == 0 || inputs < 1 || inputs > 100) {
    std::fprintf(stderr, "make_big_grd: need MEGABYTES > 0 and 1..100 INPUTS\n");
    return 2;
  }
  Stats st;
  uint64_t blocks = 0, written = 0;
  size_t largest = 0;
  uint64_t per_input = total / static_cast<uint64_t>(inputs);
  for (int i = 0; i < inputs; ++i) {
    Bytes data;
    bool exe = i == inputs - 1;
    if (exe) data = exe_head();
    uint64_t want = i == inputs - 1 ? total - per_input * (inputs - 1) : per_input;
    data.reserve(want + (1 << 20));
    // One big block of an add-on set per input, the rest climate base files.
    size_t big = want * 6 / 10 < 6000000 ? want * 6 / 10 : 6000000;
    largest = std::max(largest, block(&rng, &st, "addon_set", 0, big, &data));
    ++blocks;
    while (data.size() < want) {
      const BaseFile& b = kBases[rng.range(0, 7)];
      size_t target = rng.range(20000, 900000);
      if (target > want - data.size()) target = want - data.size();
      largest = std::max(largest, block(&rng, &st, b.name, b.highest, target, &data));
      ++blocks;
    }
    char name[32];
    std::snprintf(name, sizeof name, "in%02d.%s", i, exe ? "exe" : "grd");
    std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data.data(), 1, data.size(), f) != data.size() || std::fclose(f) != 0) {
      std::perror(path.c_str());
      return 1;
    }
    written += data.size();
  }
  uint64_t records = st.compressed + st.sized + st.pseudo;
  std::printf(
      "bytes=%llu inputs=%d blocks=%llu records=%llu compressed=%llu sized=%llu "
      "pseudo=%llu literal_tokens=%llu backref_tokens=%llu largest_block=%zu\n",
      static_cast<unsigned long long>(written), inputs, static_cast<unsigned long long>(blocks),
      static_cast<unsigned long long>(records), static_cast<unsigned long long>(st.compressed),
      static_cast<unsigned long long>(st.sized), static_cast<unsigned long long>(st.pseudo),
      static_cast<unsigned long long>(st.literals), static_cast<unsigned long long>(st.backrefs),
      largest);
  return 0;
}
