// Writes the seed corpora of the fuzz targets into OUTDIR/reader,
// OUTDIR/command_line and OUTDIR/whole_run: small fixtures made with the
// tests' GRD writer, so that fuzzing starts from inputs that reach deep.
#include <filesystem>
#include <string>
#include <vector>

#include "support/grd_builder.h"
#include "support/grf2_builder.h"

using namespace grdtest;
namespace fs = std::filesystem;

namespace {

// The GRD payloads every byte-level target starts from.
std::vector<Bytes> grd_seeds() {
  Bytes arctic = climate_pair_trgcr_block();
  Bytes tropic = climate_pair_trghr_block();
  std::vector<Sprite> run;
  for (uint16_t n = 0; n < 12; ++n) run.push_back({n, pseudo_record({static_cast<uint8_t>(n)})});
  Bytes stub = exe_stub(0x10, 4, 256);
  // The longest records there are: a pseudo-sprite of 65538 bytes, and a
  // stream of a pixel and 65526 one-pixel back-references that fills a
  // record to the longest any can be.
  Bytes longest_stream = literal(1);
  for (int i = 0; i < 65526; ++i) append(&longest_stream, backref(1));
  // Measured, never drawn: 91 is a damaged picture, its only token reaching
  // before the first pixel.
  Bytes damaged_91 = compressed_record(1, backref(1));
  return {
      cat({arctic, tropic}),
      arctic,
      grd_block("trgt", run),
      grd_block("trgi", {{90, compressed_record(0, {})}, {91, damaged_91}}),
      grd_block("plain", {{7, sized_record(0x06, cat({picture_header(1, 3), literal(3, 5)}))}}),
      grd_block("", {}),
      cat({grd_block("trgc", {{1, pseudo_record({})}}), grd_block("x", {}, 2)}),
      grd_block("many", {{1, pseudo_record({1})}}, 1, 65535),
      cat({stub, tropic}),
      cat({exe_stub(0x81, 31, 64), tropic}),
      grd_block("trgc", {{5, pseudo_record(Bytes(65535, 0x11))}, {6, pseudo_record({1})}}),
      grd_block("trgh", {{7, compressed_record(65527, longest_stream)}, {8, pseudo_record({2})}}),
      sample_grd(),
  };
}

void write_seed(const fs::path& dir, int index, const Bytes& bytes) {
  fs::create_directories(dir);
  write_file((dir / ("seed-" + std::to_string(index))).string(), bytes);
}

Bytes arguments(std::initializer_list<std::string> args) {
  Bytes r;
  for (const std::string& a : args) {
    r.insert(r.end(), a.begin(), a.end());
    r.push_back(0);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUTDIR\n");
    return 2;
  }
  fs::path out = argv[1];
  std::vector<Bytes> grds = grd_seeds();
  int n = 0;
  for (const Bytes& g : grds) write_seed(out / "reader", n++, g);

  // The whole run's first byte: mode in bits 0-1, -D, -f, output name in
  // bits 4-5, an existing target, two inputs (then a split byte follows).
  const uint8_t kFlags[] = {0x00, 0x01, 0x02, 0x05, 0x19, 0x2A, 0x31, 0x41, 0x49, 0x82, 0xC1};
  n = 0;
  for (size_t i = 0; i < grds.size(); ++i) {
    for (uint8_t flags : kFlags) {
      if ((i + flags) % 3 != 0 && i > 1) continue;  // a spread, not every pairing
      Bytes seed = {flags};
      if (flags & 0x80) seed.push_back(0x80);
      append(&seed, grds[i]);
      write_seed(out / "whole_run", n++, seed);
    }
  }

  const Bytes lines[] = {
      arguments({"x.grd"}),
      arguments({"-s", "x.grd", "y.GRF"}),
      arguments({"-1fD", "a.grd", "b.exe", "out.grf"}),
      arguments({"-g", "AB", "0x12", "-7", "-i", "name", "text", "x.grd"}),
      arguments({"-g", "A", "1"}),
      arguments({"-i", "only"}),
      arguments({"-h"}),
      arguments({"  data.old/file", "dir.d/out.grf"}),
      arguments({"noext"}),
      arguments({"a.grf", "b.grf"}),
      arguments({}),
  };
  n = 0;
  for (const Bytes& l : lines) write_seed(out / "command_line", n++, l);

  // GRF files for the viewer: container 1 of pseudo-sprites and pictures,
  // and container 2 of every depth, chunked rows and a sound.
  n = 0;
  Bytes v1 = cat({pseudo_record({0x04, 0, 0, 0}),
                  pseudo_record({0x08, 0x07, 'A', 'B', 1, 2, 'N', 0}),
                  picture_record(0x04, flat_tile(kSampleGrass, kSampleGrassEdge)),
                  picture_record(0x0E, town_house(kSampleWallLeft, kSampleWallRight, kSampleRoof)),
                  {0, 0, 0, 0}});
  write_seed(out / "grf_view", n++, v1);
  Grf2 v2;
  v2.pseudo({0x03, 0, 0, 0});
  v2.pseudo(cat({{0x14, 'C', 'I', 'N', 'F', 'O', 'B', 'P', 'A', 'L', 'S', 1, 0, 'W', 0, 0}}));
  for (uint32_t id = 1; id <= 3; ++id) v2.reference(id);
  v2.sprite(1, picture2(0x04, 0, 3, 2, -1, -1, {1, 2, 3, 4, 5, 6}));
  v2.sprite(1, picture2(0x07, 1, 2, 1, 0, 0, {9, 8, 7, 255, 1, 6, 5, 4, 128, 2}));
  v2.sprite(2, picture2(0x0B, 2, 3, 1, 0, 0, {2, 0, 0x82, 1, 1, 2, 3, 255, 4, 5, 6, 255}));
  v2.sprite(3, {0xFF, 0xFF, 1, 'a', 0, 'R'});
  write_seed(out / "grf_view", n++, v2.file());
  return 0;
}
