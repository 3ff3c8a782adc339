// Real sprites through diffweld, judged by programs nobody here wrote: the
// OpenGFX climate files, re-encoded by grfcodec as format-1 GRF files, are cut
// into GRD blocks, each block's sprites in the palette its base name stands
// for; what diffweld makes of them must decode with grfcodec, pass nforenum,
// and load in OpenTTD with exactly the planned replacements and palette.
//
// Prepare.* builds the inputs and runs diffweld into REALDATA_WORK_DIR (or
// DIFFWELD_REALDATA_WORK); the other suites read that folder (a CTest
// fixture orders them).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "grf/sprite_image.h"
#include "realdata/grf_records.h"
#include "realdata/palette.h"
#include "realdata/pcx.h"
#include "realdata/plan.h"
#include "realdata/process.h"
#include "realdata/real_grd.h"
#include "support/fixed_texts.h"

using namespace realdata;
using grdtest::Bytes;

namespace {

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// The same checks can judge another build of the tool, in a work folder of
// its own: scripts/compare-cross points them at a cross build, run under
// wine or qemu.
const fs::path kWork = env_or("DIFFWELD_REALDATA_WORK", REALDATA_WORK_DIR);
const std::string kBinary = env_or("DIFFWELD_REALDATA_BINARY", DIFFWELD_BINARY);
const fs::path kOpenGfx = REALDATA_OPENGFX_DIR;
const fs::path kSource = DIFFWELD_SOURCE_DIR;
const fs::path kDemoWork = env_or("DIFFWELD_REALDATA_DEMO_WORK", REALDATA_DEMO_WORK_DIR);

// The third-party programs, or what is missing.
struct Tools {
  std::string grfcodec, nforenum, openttd;
  std::string missing;
};

const Tools& tools() {
  static const Tools t = [] {
    Tools r;
    r.grfcodec = find_program("grfcodec");
    r.nforenum = find_program("nforenum");
    r.openttd = find_program("openttd", {"/usr/games"});
    if (r.grfcodec.empty()) r.missing += " grfcodec (package grfcodec)";
    if (r.nforenum.empty()) r.missing += " nforenum (package grfcodec)";
    if (r.openttd.empty()) r.missing += " openttd (package openttd)";
    for (const Climate& c : climates())
      if (!fs::exists(kOpenGfx / c.opengfx)) {
        r.missing += ' ';
        r.missing += (kOpenGfx / c.opengfx).string();
        r.missing += " (package openttd-opengfx)";
      }
    return r;
  }();
  return t;
}

// Where the packages are installed (CI installs them) a missing piece is a
// failure, not a reason to skip.
bool packages_required() {
  const char* ci = std::getenv("CI");
  const char* required = std::getenv("DIFFWELD_REALDATA_REQUIRED");
  return (ci && std::string(ci) == "true") || (required && std::string(required) == "1");
}

#define REQUIRE_PACKAGES()                                                                     \
  do {                                                                                         \
    if (!tools().missing.empty()) {                                                            \
      if (packages_required()) FAIL() << "missing:" << tools().missing;                        \
      GTEST_SKIP() << "real-data checks need Debian's grfcodec, openttd and openttd-opengfx; " \
                      "missing:"                                                               \
                   << tools().missing;                                                         \
    }                                                                                          \
  } while (0)

fs::path source_dir(const Climate& c) {
  return kWork / "src" / c.key;
}
fs::path source_grf(const Climate& c) {
  return source_dir(c) / c.opengfx;
}
std::string stem_of(const std::string& file) {
  return fs::path(file).stem().string();
}
// The source's sprites in palette `p`: the re-encoded file itself where
// OpenGFX drew them in `p`, else a copy with every pixel converted.
fs::path variant_grf(const Climate& c, Pal p) {
  if (p == c.drawn_in) return source_grf(c);
  return source_dir(c) / (stem_of(c.opengfx) + "-" + pal_name(p) + ".grf");
}
fs::path palettes_file() {
  return kWork / "palettes.bin";
}

// One sprite of a grfcodec listing: what must agree between a record's
// listing in the source and in our output. For a real sprite that is its
// depth, size, offsets, zoom and flags (not its place on the sheet); for a
// pseudo-sprite its size and every byte.
std::vector<std::string> listing_sprites(const std::string& nfo) {
  std::vector<std::string> sprites;
  std::istringstream lines(nfo);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("//", 0) == 0 || line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (line[0] == '\t') {
      // The continuation of a long pseudo-sprite.
      if (!sprites.empty())
        for (const std::string& x : w) sprites.back() += " " + x;
      continue;
    }
    std::string sig;
    if (w.size() > 1 && w[1] == "*") {
      for (size_t i = 1; i < w.size(); ++i) {
        if (i > 1) sig += ' ';
        sig += w[i];
      }
    } else {
      for (size_t i = 2; i < w.size(); ++i)
        if (i != 3 && i != 4) {
          if (!sig.empty()) sig += ' ';
          sig += w[i];
        }
    }
    sprites.push_back(sig);
  }
  return sprites;
}

// Decodes a GRF with grfcodec into `dir`; returns grfcodec's result and, in
// *nfo, the listing it wrote.
Finished decode(const fs::path& grf, const fs::path& dir, std::string* nfo) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(grf, dir / grf.filename());
  Finished f = run_command({{tools().grfcodec, "-d", grf.filename().string(), "sprites"},
                            dir,
                            "",
                            dir / "grfcodec.log"});
  *nfo = read_text(dir / "sprites" / (grf.stem().string() + ".nfo"));
  return f;
}

// The format-1 source files, split into records.
struct Sources {
  std::vector<SplitGrf> split;  // by climate
};

const Sources& sources() {
  static const Sources s = [] {
    Sources r;
    for (const Climate& c : climates())
      r.split.push_back(split_format1(grdtest::read_file(source_grf(c))));
    return r;
  }();
  return s;
}

// Climate ci's records in palette p (see variant_grf).
const std::vector<Bytes>& records_in(size_t ci, Pal p) {
  if (p == climates()[ci].drawn_in) return sources().split[ci].records;
  static std::map<std::pair<size_t, Pal>, SplitGrf> converted;
  auto key = std::make_pair(ci, p);
  auto it = converted.find(key);
  if (it == converted.end())
    it = converted.emplace(key, split_format1(grdtest::read_file(variant_grf(climates()[ci], p))))
             .first;
  return it->second.records;
}

std::vector<InputPlan> plan_inputs(const Sources& s) {
  std::vector<InputPlan> inputs;
  for (size_t ci = 0; ci < climates().size(); ++ci) {
    size_t records = s.split[ci].records.size();
    if (climates()[ci].whole_only) {
      inputs.push_back(whole_input(ci, records));
      continue;
    }
    inputs.push_back(plain_input(ci, records));
    inputs.push_back(exe_input(ci, records));
  }
  return inputs;
}

// The plan, built once the sources are there.
struct Plan {
  std::vector<InputPlan> inputs;
  std::vector<Conversion> conversions;
  std::vector<const OutputPlan*> outputs;
  std::vector<std::string> names;  // the name and description of each output's conversion
};

const Plan& plan() {
  static const Plan* p = [] {
    auto* r = new Plan;
    r->inputs = plan_inputs(sources());
    r->conversions = plan_conversions(r->inputs);
    for (const Conversion& c : r->conversions)
      for (const OutputPlan& o : c.outputs) r->outputs.push_back(&o);
    return r;
  }();
  return *p;
}

// Each climate's sprites in every palette a base name of the plan calls
// for, and in their own.
std::vector<std::pair<size_t, Pal>> variants() {
  std::set<std::pair<size_t, Pal>> set;
  for (size_t ci = 0; ci < climates().size(); ++ci) set.insert({ci, climates()[ci].drawn_in});
  for (const InputPlan& in : plan().inputs)
    for (const BlockPlan& b : in.blocks) set.insert({in.climate, palette_of(b.base_name)});
  return {set.begin(), set.end()};
}

// The records each of the input's blocks takes its picks from.
std::vector<const std::vector<Bytes>*> block_records(const InputPlan& in) {
  std::vector<const std::vector<Bytes>*> list;
  for (const BlockPlan& b : in.blocks)
    list.push_back(&records_in(in.climate, palette_of(b.base_name)));
  return list;
}

const Conversion& conversion_of(const OutputPlan& out) {
  for (const Conversion& c : plan().conversions)
    for (const OutputPlan& o : c.outputs)
      if (&o == &out) return c;
  std::abort();
}

// One record we expect in an output file.
struct Expected {
  // kComment: a comment record of the palette record's size, in its place;
  // its text is not ours to fix.
  enum Kind { kCount, kPalette, kComment, kSkip, kIdentity, kReplace, kSprite } kind;
  Bytes bytes;
  size_t climate = 0, record = 0;  // where a sprite comes from
  Run run{};                       // what a replacement record names
  int run_climate = 0;             // the climate that guards it; 0: none
};

Bytes pseudo(std::initializer_list<uint8_t> payload) {
  Bytes r;
  grdtest::put16(&r, static_cast<uint32_t>(payload.size()));
  r.push_back(0xFF);
  r.insert(r.end(), payload);
  return r;
}

// The palette record that -p writes: an Action 14 whose INFO chunk holds a
// PALS of one byte, D or W.
Bytes palette_record(char palette) {
  return pseudo({0x14, 'C', 'I', 'N', 'F', 'O', 'B', 'P', 'A', 'L', 'S', 0x01, 0x00,
                 static_cast<uint8_t>(palette), 0x00, 0x00});
}

// Every record of an output, in order, as the layout of a GRF written by
// diffweld has it; the count record holds the number of records.
std::vector<Expected> expected_records(const OutputPlan& out, const Conversion& conv) {
  std::vector<Expected> recs;
  recs.push_back({Expected::kCount, {}});
  if (conv.mark_palette) {
    Mark mark = palette_mark(out);
    if (mark == Mark::kMixed)
      recs.push_back({Expected::kComment, Bytes(palette_record('D').size())});
    else
      recs.push_back({Expected::kPalette, palette_record(mark == Mark::kWindows ? 'W' : 'D')});
  }
  if (out.file_climate)
    recs.push_back({Expected::kSkip,
                    pseudo({0x07, 0x83, 0x01, 0x03, static_cast<uint8_t>(out.file_climate), 0})});
  // A file with the palette record says GRF version 7, the first that
  // defines it; others, with a comment in its place among them, say 2.
  uint8_t version = conv.mark_palette && palette_mark(out) != Mark::kMixed ? 0x07 : 0x02;
  Bytes identity = {0x08, version, out.grfid[0], out.grfid[1], out.grfid[2], out.grfid[3]};
  identity.insert(identity.end(), conv.name.begin(), conv.name.end());
  identity.push_back(0);
  identity.insert(identity.end(), conv.description.begin(), conv.description.end());
  identity.push_back(0);
  Bytes id_record;
  grdtest::put16(&id_record, static_cast<uint32_t>(identity.size()));
  id_record.push_back(0xFF);
  grdtest::append(&id_record, identity);
  recs.push_back({Expected::kIdentity, id_record});
  for (const PlacedBlock& pb : out.blocks) {
    const BlockPlan& b = pb.input->blocks[pb.block];
    for (const Run& run : expected_runs(b)) {
      if (pb.run_climate)
        recs.push_back(
            {Expected::kSkip, pseudo({0x07, 0x83, 0x01, 0x03, static_cast<uint8_t>(pb.run_climate),
                                      static_cast<uint8_t>(run.count + 1)})});
      Expected rep{Expected::kReplace,
                   pseudo({0x0A, 0x01, static_cast<uint8_t>(run.count),
                           static_cast<uint8_t>(run.first), static_cast<uint8_t>(run.first >> 8)})};
      rep.run = run;
      rep.run_climate = pb.run_climate ? pb.run_climate : out.file_climate;
      recs.push_back(rep);
      for (size_t i = 0; i < run.count; ++i) {
        size_t record = b.picks[run.picks[i]].record;
        Expected s{Expected::kSprite,
                   records_in(pb.input->climate, palette_of(b.base_name)).at(record)};
        s.climate = pb.input->climate;
        s.record = record;
        recs.push_back(s);
      }
    }
  }
  Bytes count = pseudo({0, 0, 0, 0});
  uint32_t n = static_cast<uint32_t>(recs.size());
  for (int i = 0; i < 4; ++i) count[3 + i] = static_cast<uint8_t>(n >> (8 * i));
  recs[0].bytes = count;
  return recs;
}

std::vector<Expected> expected_records(const OutputPlan& out) {
  return expected_records(out, conversion_of(out));
}

// A written file, record by record, against what it must hold.
void expect_records(const fs::path& file, const std::vector<Expected>& want) {
  SplitGrf got = split_format1(grdtest::read_file(file.string()));
  ASSERT_EQ(got.error, "");
  ASSERT_EQ(got.records.size(), want.size());
  int mismatches = 0;
  for (size_t k = 0; k < want.size() && mismatches < 5; ++k) {
    const Bytes& r = got.records[k];
    if (want[k].kind == Expected::kComment
            ? r.size() == want[k].bytes.size() && r[2] == 0xFF && r[3] == 0x0C
            : r == want[k].bytes)
      continue;
    ++mismatches;
    ADD_FAILURE() << "record " << k << " differs"
                  << (want[k].kind == Expected::kSprite
                          ? " from record " + std::to_string(want[k].record) + " of " +
                                climates()[want[k].climate].opengfx
                      : want[k].kind == Expected::kComment
                          ? ": not a comment of " + std::to_string(want[k].bytes.size()) + " bytes"
                          : std::string());
  }
  EXPECT_EQ(got.trailer, Bytes(4, 0)) << "the file must end with four zero bytes";
}

fs::path output_path(const OutputPlan& out) {
  return kWork / "out" / out.file;
}

// Every output must be there before its checks make sense.
void require_outputs() {
  for (const OutputPlan* out : plan().outputs)
    ASSERT_TRUE(fs::exists(output_path(*out))) << out->file << " was not written; see Prepare.*";
}

// ---------------------------------------------------------------------------

// The four palettes grfcodec has built in, as scripts/extract-palettes gets
// them: every PCX sheet it writes ends with the palette it decoded with, so
// a one-pixel sprite is decoded once with each.
bool extract_palettes(const fs::path& dir, Bytes* out, std::string* error) {
  fs::create_directories(dir);
  // A format-1 GRF of one sprite, 1 by 1 pixel, and the end word.
  const Bytes one = {0x09, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 0x00};
  if (!grdtest::write_file(dir / "one.grf", one)) {
    *error = "cannot write " + (dir / "one.grf").string();
    return false;
  }
  out->clear();
  for (int p = 1; p <= 4; ++p) {
    std::string sheets = "p" + std::to_string(p);
    Finished f = run_command(
        {{tools().grfcodec, "-d", "-p", std::to_string(p), "-o", "pcx", "one.grf", sheets},
         dir,
         "",
         dir / (sheets + ".log")});
    Bytes pcx;
    if (fs::exists(dir / sheets))
      for (const auto& entry : fs::directory_iterator(dir / sheets))
        if (entry.path().extension() == ".pcx") pcx = grdtest::read_file(entry.path());
    if (f.status != 0 || pcx.size() < 769 || pcx[pcx.size() - 769] != 0x0C) {
      *error = "grfcodec -p " + std::to_string(p) + " wrote no sheet with a palette: " + f.output;
      return false;
    }
    out->insert(out->end(), pcx.end() - 768, pcx.end());
  }
  return true;
}

// Re-encodes each OpenGFX climate file as a format-1 GRF, converts its
// sprites to each palette that a base name of the plan stands for, wraps
// the records into GRD inputs, and converts them in both modes.
TEST(Prepare, BuildsInputsFromRealSpritesAndConverts) {
  REQUIRE_PACKAGES();
  fs::remove_all(kWork);
  for (const char* d : {"src", "in", "out"}) fs::create_directories(kWork / d);

  for (const Climate& c : climates()) {
    SCOPED_TRACE(c.opengfx);
    fs::path dir = source_dir(c);
    // grfcodec keeps the sprites beside the GRF and names the listing after
    // it: decode the original under the name the re-encoded file takes.
    fs::create_directories(dir);
    fs::copy_file(kOpenGfx / c.opengfx, source_grf(c));
    Finished d =
        run_command({{tools().grfcodec, "-d", c.opengfx, "sprites"}, dir, "", dir / "decode.log"});
    ASSERT_EQ(d.status, 0) << d.output;
    fs::remove(source_grf(c));
    Finished e = run_command(
        {{tools().grfcodec, "-e", "-g", "1", c.opengfx, "sprites"}, dir, "", dir / "encode.log"});
    ASSERT_EQ(e.status, 0) << e.output;
    std::string listing;
    Finished l = decode(source_grf(c), dir / "listing", &listing);
    ASSERT_EQ(l.status, 0) << l.output;
    ASSERT_NE(l.output.find("container version 1"), std::string::npos) << l.output;

    // Our cut must find exactly the sprites grfcodec lists, and nothing but
    // the end word and checksum after them.
    SplitGrf split = split_format1(grdtest::read_file(source_grf(c)));
    ASSERT_EQ(split.error, "");
    EXPECT_EQ(split.records.size(), listing_sprites(listing).size());
    EXPECT_EQ(split.trailer, Bytes(split.trailer.size(), 0));
    EXPECT_LE(split.trailer.size(), 6u);
  }

  Bytes rgb;
  std::string palette_error;
  ASSERT_TRUE(extract_palettes(kWork / "palettes", &rgb, &palette_error)) << palette_error;
  ASSERT_TRUE(grdtest::write_file(palettes_file(), rgb));
  Palettes pals;
  ASSERT_TRUE(read_palettes(rgb, &pals));
  // A guard on what grfcodec gave: the two palettes share 219 colours at
  // the same index, and differ in 37.
  int same = 0;
  for (int i = 0; i < 256; ++i) same += pals.distance(Pal::kDos, i, Pal::kWindows, i) == 0;
  ASSERT_EQ(same, 219) << "DOS and Windows palettes as grfcodec has them";

  for (const auto& [ci, pal] : variants()) {
    const Climate& c = climates()[ci];
    if (pal == c.drawn_in) continue;
    SCOPED_TRACE(variant_grf(c, pal).string());
    IndexMap map = index_map(pals, c.drawn_in, pal);
    const SplitGrf& source = sources().split[ci];
    Bytes file;
    size_t kept = 0, sprites = 0, changed = 0;
    for (const Bytes& record : source.records) {
      Remapped r = remap_record(record, map);
      ASSERT_EQ(r.error, "") << "record " << &record - source.records.data();
      grdtest::append(&file, r.record);
      if (record[2] == 0xFF) continue;
      ++sprites;
      kept += r.stream_kept;
      changed += r.changed_pixels;
    }
    grdtest::append(&file, source.trailer);
    ASSERT_TRUE(grdtest::write_file(variant_grf(c, pal), file));
    std::printf(
        "%-8s %zu sprites to the %s palette: %zu pixels moved, %zu sprites keep their "
        "stream, %zu written as literals\n",
        c.key.c_str(), sprites, pal_name(pal), changed, kept, sprites - kept);
  }

  for (const InputPlan& in : plan().inputs) {
    std::string error;
    Bytes data = make_grd(block_records(in), in.blocks, in.exe, &error);
    ASSERT_EQ(error, "") << in.file;
    ASSERT_TRUE(grdtest::write_file((kWork / "in" / in.file).string(), data));
  }

  std::set<std::string> planned;
  for (const Conversion& conv : plan().conversions) {
    std::vector<std::string> argv = {kBinary};
    for (const std::string& a : conversion_args(conv)) argv.push_back(a);
    Finished run = run_command(
        {argv, kWork / "out", "", kWork / ("diffweld-" + stem_of(conv.output) + ".log")});
    // diffweld reports a completed run with status 1.
    EXPECT_EQ(run.status, 1) << conv.output << ":\n" << run.output;
    for (const char* bad : {"Rejected", "Error", "Can't", "Not a valid", "Unknown GRD"})
      EXPECT_EQ(run.output.find(bad), std::string::npos) << conv.output << ":\n" << run.output;
    for (const OutputPlan& o : conv.outputs) planned.insert(o.file);
  }
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(kWork / "out"))
    if (entry.path().extension() == ".grf") written.insert(entry.path().filename().string());
  EXPECT_EQ(written, planned);

  // What went through, for whoever reads the log.
  for (size_t ci = 0; ci < climates().size(); ++ci) {
    size_t blocks = 0, sprites = 0, files = 0, in_files = 0;
    std::set<size_t> distinct;
    for (const InputPlan& in : plan().inputs) {
      if (in.climate != ci) continue;
      blocks += in.blocks.size();
      for (const BlockPlan& b : in.blocks) {
        sprites += b.picks.size();
        for (const Pick& p : b.picks) distinct.insert(p.record);
      }
    }
    for (const OutputPlan* out : plan().outputs)
      for (const PlacedBlock& pb : out->blocks)
        if (pb.input->climate == ci) {
          ++in_files;
          break;
        }
    for (const OutputPlan* out : plan().outputs)
      if (out->blocks.size() == 1 && out->blocks[0].input->climate == ci) ++files;
    std::printf(
        "%-8s %4zu source records (%zu used), %zu blocks holding %zu sprites; "
        "%zu per-block files, in %zu files in all\n",
        climates()[ci].key.c_str(), sources().split[ci].records.size(), distinct.size(), blocks,
        sprites, files, in_files);
  }
}

// ---------------------------------------------------------------------------

// The real sprites of a format-1 GRF as grfcodec draws them on its PCX
// sheets, decoded into `dir`: for each, its record number, its line of the
// listing (as listing_sprites has it), and its offsets, size and pixels.
struct SheetSprite {
  size_t record;
  std::string listed;
  long x_offset, y_offset;
  size_t width, height;
  Bytes pixels;
};

std::vector<SheetSprite> grfcodec_sprites(const fs::path& grf, const fs::path& dir,
                                          std::string* error) {
  std::vector<SheetSprite> sprites;
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(grf, dir / grf.filename());
  Finished d =
      run_command({{tools().grfcodec, "-d", "-o", "pcx", grf.filename().string(), "sheets"},
                   dir,
                   "",
                   dir / "grfcodec.log"});
  if (d.status != 0) {
    *error = "grfcodec -d " + grf.string() + ": " + d.output;
    return {};
  }
  std::map<std::string, Pcx> sheets;
  std::string nfo = read_text(dir / "sheets" / (grf.stem().string() + ".nfo"));
  std::vector<std::string> listed = listing_sprites(nfo);
  std::istringstream lines(nfo);
  for (std::string line; std::getline(lines, line);) {
    // "  N sheets/x00.pcx 8bpp X Y WIDTH HEIGHT XREL YREL ..." for a real sprite.
    std::istringstream words(line);
    size_t n;
    std::string file, depth;
    long x, y, w, h, xrel, yrel;
    if (!(words >> n >> file >> depth >> x >> y >> w >> h >> xrel >> yrel) || depth != "8bpp")
      continue;
    if (!sheets.count(file)) sheets[file] = read_pcx(grdtest::read_file(dir / file));
    const Pcx& sheet = sheets[file];
    if (n >= listed.size() || static_cast<size_t>(x + w) > sheet.width ||
        static_cast<size_t>(y + h) > sheet.height) {
      *error = grf.string() + ": sprite " + std::to_string(n) + " lies outside " + file;
      return {};
    }
    SheetSprite sprite{n, listed[n], xrel, yrel, static_cast<size_t>(w), static_cast<size_t>(h),
                       {}};
    for (long row = 0; row < h; ++row) {
      auto from = sheet.pixels.begin() + static_cast<long>((y + row) * sheet.width + x);
      sprite.pixels.insert(sprite.pixels.end(), from, from + w);
    }
    sprites.push_back(std::move(sprite));
  }
  return sprites;
}

// Draws each of grfcodec's sprites from its record of the same file with the
// tool's decoder: its offsets, size and pixels must be grfcodec's. Adds the
// sprites drawn alike to *compared.
void expect_drawn_alike(const std::vector<SheetSprite>& theirs, const std::vector<Bytes>& records,
                        size_t* compared) {
  for (const SheetSprite& t : theirs) {
    ASSERT_LT(t.record, records.size());
    SpriteImage image;
    ASSERT_EQ(decode_sprite(records[t.record].data(), records[t.record].size(), &image),
              ImageFault::kNone)
        << "sprite " << t.record;
    ASSERT_EQ(image.width, t.width) << "sprite " << t.record;
    ASSERT_EQ(image.height, t.height) << "sprite " << t.record;
    EXPECT_EQ(image.x_offset, t.x_offset) << "sprite " << t.record;
    EXPECT_EQ(image.y_offset, t.y_offset) << "sprite " << t.record;
    ASSERT_EQ(image.pixels, t.pixels) << "sprite " << t.record;
    ++*compared;
  }
}

// The page draws every sprite of a patch with the tool's decoder: for every
// real sprite of the real-data sources, in each palette the inputs use, its
// pixels and offsets must be what grfcodec, an independent decoder, puts on
// its sprite sheet for it. The converted copies store some sprites as
// literals only, a stream that the encoder never writes.
TEST(Pixels, DecoderDrawsEverySpriteAsGrfcodecDoes) {
  REQUIRE_PACKAGES();
  size_t compared = 0;
  for (const auto& [ci, pal] : variants()) {
    fs::path grf = variant_grf(climates()[ci], pal);
    SCOPED_TRACE(grf.filename().string());
    std::string error;
    std::vector<SheetSprite> theirs = grfcodec_sprites(grf, kWork / "pixels" / grf.stem(), &error);
    ASSERT_EQ(error, "");
    ASSERT_NO_FATAL_FAILURE(expect_drawn_alike(theirs, records_in(ci, pal), &compared));
  }
  EXPECT_GT(compared, 1000u);
  std::printf("%zu sprites drawn alike\n", compared);
}

// Every sprite under a Windows base name shows the colours OpenGFX drew it
// in. grfcodec decodes the converted copy and its source alike: the copy
// lists every sprite as the source does, a transparent pixel stays so and
// no other becomes so, and every pixel's colour in the palette the name
// stands for is the nearest there to its colour in the source's palette
// (the same colour, for all but six DOS colours that Windows lacks).
TEST(Palette, ConvertedSpritesKeepTheirColours) {
  REQUIRE_PACKAGES();
  Palettes pals;
  ASSERT_TRUE(read_palettes(grdtest::read_file(palettes_file()), &pals)) << palettes_file();
  for (const auto& [ci, pal] : variants()) {
    const Climate& c = climates()[ci];
    if (pal == c.drawn_in) continue;
    fs::path grf = variant_grf(c, pal);
    SCOPED_TRACE(grf.filename().string());
    std::string error;
    std::vector<SheetSprite> ours = grfcodec_sprites(grf, kWork / "palette" / grf.stem(), &error);
    std::vector<SheetSprite> theirs =
        grfcodec_sprites(source_grf(c), kWork / "palette" / stem_of(c.opengfx), &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(ours.size(), theirs.size());
    // The least distance from each source colour to a colour of `pal`.
    std::array<uint32_t, 256> nearest{};
    for (int i = 1; i < 256; ++i) {
      nearest[i] = UINT32_MAX;
      for (int j = 1; j < 256; ++j)
        nearest[i] = std::min(nearest[i], pals.distance(c.drawn_in, i, pal, j));
    }
    size_t moved = 0, inexact = 0, pixels = 0, faults = 0;
    for (size_t k = 0; k < ours.size() && faults < 5; ++k) {
      const SheetSprite &o = ours[k], &t = theirs[k];
      ASSERT_EQ(o.record, t.record);
      ASSERT_EQ(o.listed, t.listed) << "sprite " << t.record;
      ASSERT_EQ(o.pixels.size(), t.pixels.size()) << "sprite " << t.record;
      for (size_t i = 0; i < o.pixels.size(); ++i) {
        uint8_t was = t.pixels[i], now = o.pixels[i];
        ++pixels;
        moved += now != was;
        bool right = was == 0
                         ? now == 0
                         : now != 0 && pals.distance(c.drawn_in, was, pal, now) == nearest[was];
        if (was != 0 && nearest[was] != 0) ++inexact;
        if (!right && faults++ < 5)
          ADD_FAILURE() << "sprite " << t.record << ", pixel " << i << ": index " << int{was}
                        << " became " << int{now};
      }
    }
    EXPECT_GT(moved, 0u) << "no pixel needed converting: the check proves nothing";
    std::printf("%-8s %s: %zu of %zu pixels moved, %zu to a nearest colour\n", c.key.c_str(),
                pal_name(pal), moved, pixels, inexact);
  }
}

// ---------------------------------------------------------------------------

// Each output, byte for byte: the pseudo-records diffweld adds, and every
// sprite record unchanged from its source.
TEST(Output, HoldsTheSourceRecordsUnchanged) {
  REQUIRE_PACKAGES();
  ASSERT_NO_FATAL_FAILURE(require_outputs());
  for (const OutputPlan* out : plan().outputs) {
    SCOPED_TRACE(out->file);
    expect_records(output_path(*out), expected_records(*out));
  }
}

// grfcodec decodes every output into the planned sprites, and lists each
// sprite just as it lists that sprite in the source.
TEST(Decoder, GrfcodecListsEveryOutputLikeItsSources) {
  REQUIRE_PACKAGES();
  ASSERT_NO_FATAL_FAILURE(require_outputs());
  std::vector<std::vector<std::string>> source_listing;
  for (const Climate& c : climates())
    source_listing.push_back(listing_sprites(
        read_text(source_dir(c) / "listing" / "sprites" / (stem_of(c.opengfx) + ".nfo"))));
  for (const OutputPlan* out : plan().outputs) {
    SCOPED_TRACE(out->file);
    std::string nfo;
    Finished f = decode(output_path(*out), kWork / "decoded" / stem_of(out->file), &nfo);
    ASSERT_EQ(f.status, 0) << f.output;
    EXPECT_NE(f.output.find("container version 1"), std::string::npos) << f.output;
    for (const char* bad : {"rror", "arning", "nvalid"})
      EXPECT_EQ(f.output.find(bad), std::string::npos) << f.output;
    std::vector<std::string> listed = listing_sprites(nfo);
    std::vector<Expected> want = expected_records(*out);
    ASSERT_EQ(listed.size(), want.size());
    int mismatches = 0;
    for (size_t k = 0; k < want.size() && mismatches < 5; ++k) {
      if (want[k].kind != Expected::kSprite) continue;
      const std::string& source = source_listing[want[k].climate][want[k].record];
      if (listed[k] == source) continue;
      ++mismatches;
      ADD_FAILURE() << "sprite " << k << " is listed as \"" << listed[k] << "\", its source record "
                    << want[k].record << " of " << climates()[want[k].climate].opengfx << " as \""
                    << source << "\"";
    }
  }
}

// The listing's line for the count record holding n.
std::string count_line(size_t n) {
  char line[32];
  std::snprintf(line, sizeof line, "    0 * 4\t %02X %02X 00 00", static_cast<unsigned>(n & 0xFF),
                static_cast<unsigned>((n >> 8) & 0xFF));
  return line;
}

// nforenum finds nothing to fix in grfcodec's listing of the file `grf`,
// laid out as `want`, but the first record: nforenum counts the records
// after it, diffweld counts the record itself too, so nforenum's number is
// one less. `dir` is made for the listing; nforenum keeps its tables
// beside it, apart from those of checks that may run at the same time.
void expect_nforenum_accepts(const fs::path& grf, const std::vector<Expected>& want,
                             const fs::path& dir) {
  fs::path data = dir.parent_path() / "nforenum-data";
  fs::create_directories(data);
  std::string nfo;
  ASSERT_EQ(decode(grf, dir, &nfo).status, 0);
  fs::path file = dir / "sprites" / (stem_of(grf.filename().string()) + ".nfo");
  // nforenum's table of the original game's sprites ends at 4894; the
  // logos map sends its record 92 to 4895, which the game's own logos
  // file provides. That one complaint is expected wherever a run reaches
  // past 4894.
  int past_table = 0;
  for (const Expected& e : want)
    if (e.kind == Expected::kReplace && e.run.first + e.run.count - 1 > 4894) ++past_table;

  Finished f =
      run_command({{tools().nforenum, "-D" + data.string(), "-s", file.filename().string()},
                   file.parent_path(),
                   "",
                   dir / "nforenum.log"});
  EXPECT_EQ(f.status, past_table ? 4 : 0) << f.output;
  std::string renumbered = read_text(file);
  std::vector<std::string> complaints;
  std::istringstream lines(renumbered);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("//!!", 0) == 0) complaints.push_back(line);
  EXPECT_EQ(complaints.size(), static_cast<size_t>(past_table)) << renumbered.substr(0, 2000);
  for (const std::string& c : complaints) EXPECT_NE(c.find("Error (81)"), std::string::npos) << c;

  // Apart from those complaints and the count, not a byte changed.
  std::string ours = count_line(want.size()), theirs = count_line(want.size() - 1);
  ASSERT_NE(nfo.find(ours), std::string::npos) << nfo.substr(0, 800);
  std::string expected = nfo;
  expected.replace(expected.find(ours), ours.size(), theirs);
  std::vector<std::string> got_lines, want_lines;
  std::istringstream again(renumbered), before(expected);
  for (std::string line; std::getline(again, line);)
    if (line.rfind("//!!", 0) != 0) got_lines.push_back(line);
  for (std::string line; std::getline(before, line);) want_lines.push_back(line);
  EXPECT_EQ(got_lines.size(), want_lines.size());
  for (size_t i = 0; i < std::min(got_lines.size(), want_lines.size()); ++i) {
    if (got_lines[i] == want_lines[i]) continue;
    ADD_FAILURE() << "nforenum changed line " << i + 1 << " from \"" << want_lines[i] << "\" to \""
                  << got_lines[i] << "\"";
    break;
  }
}

TEST(Decoder, NforenumAcceptsEveryListing) {
  REQUIRE_PACKAGES();
  ASSERT_NO_FATAL_FAILURE(require_outputs());
  for (const OutputPlan* out : plan().outputs) {
    SCOPED_TRACE(out->file);
    expect_nforenum_accepts(output_path(*out), expected_records(*out),
                            kWork / "renumbered" / stem_of(out->file));
  }
}

// ---------------------------------------------------------------------------

// One replacement as the game reports it.
struct Replacement {
  int record;
  int count;
  int first;
  bool operator==(const Replacement&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Replacement& r) {
  return os << "[record " << r.record << ": " << r.count << " from " << r.first << "]";
}

// The file named by "LoadNewGRFFile: Reading NewGRF-file 'NAME'", or "".
std::string read_file_name(const std::string& line) {
  const std::string head = "LoadNewGRFFile: Reading NewGRF-file '";
  size_t at = line.find(head);
  if (at == std::string::npos) return {};
  size_t start = at + head.size(), end = line.find('\'', start);
  return end == std::string::npos ? std::string() : line.substr(start, end - start);
}

// Reads "[NAME:RECORD] SpriteReplace: [Set 0] Changing N sprites, beginning with T".
bool parse_replacement(const std::string& line, std::string* file, Replacement* r) {
  size_t at = line.find("] SpriteReplace: ");
  if (at == std::string::npos) return false;
  size_t open = line.rfind('[', at), colon = line.rfind(':', at);
  if (open == std::string::npos || colon == std::string::npos || colon < open) return false;
  *file = line.substr(open + 1, colon - open - 1);
  int consumed = 0;
  return std::sscanf(line.c_str() + colon + 1,
                     "%d] SpriteReplace: [Set 0] Changing %d sprites, beginning with %d%n",
                     &r->record, &r->count, &r->first, &consumed) == 3 &&
         static_cast<size_t>(colon + 1 + consumed) == line.size();
}

// Whether a line that names one of our files only reports loading it,
// a condition, or a replacement.
bool is_plain_loading(const std::string& line) {
  auto ends_with = [&](const std::string& tail) {
    return line.size() >= tail.size() &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
  };
  std::string file;
  Replacement r;
  return !read_file_name(line).empty() || parse_replacement(line, &file, &r) ||
         line.find("] SkipIf: Not skipping sprites, test was false") != std::string::npos ||
         (line.find("] SkipIf: Skipping ") != std::string::npos &&
          ends_with(" sprites, test was true")) ||
         (line.find("] SkipActA: Skipping ") != std::string::npos && ends_with(" sprites"));
}

// What the game said in one run.
struct GameRun {
  std::string log;
  // The lines of the last pass over each file: the one that activates it.
  std::map<std::string, std::vector<std::string>> last_pass;
};

// The game, run as a dedicated server on the loopback address with `files`
// in its newgrf folder and active, in one landscape, until it begins to make
// a map: by then the NewGRFs are active. `home` is made afresh for it.
// `default_palette` (0 DOS, 1 Windows), when given, is the palette the game
// assumes for a NewGRF that names none; its own default is Windows.
// `while_up`, when given, is called with the server's port once it begins to
// make the map, before it is stopped.
GameRun run_game(const fs::path& home, int landscape, const std::vector<fs::path>& files,
                 int default_palette = -1,
                 const std::function<void(int port)>& while_up = nullptr) {
  GameRun run;
  fs::remove_all(home);
  fs::create_directories(home / "newgrf");
  std::string config = "[network]\nserver_game_type = local\nserver_advertise = false\n";
  // The setting's names ("DOS", "Windows") are not read back: the number is.
  if (default_palette >= 0)
    config += "[gui]\nnewgrf_default_palette = " + std::to_string(default_palette) + "\n";
  config += "[game_creation]\nlandscape = " + landscapes()[landscape] +
            "\nmap_x = 6\nmap_y = 6\n[newgrf]\n";
  for (const fs::path& file : files) {
    fs::copy_file(file, home / "newgrf" / file.filename());
    config += file.filename().string() + " = \n";
  }
  if (!write_text(home / "openttd.cfg", config)) return run;

  // A port of our own, so that two runs side by side do not collide.
  int port = 20000 + static_cast<int>(getpid() % 20000) * 2;
  Command cmd{{tools().openttd, "-D", "127.0.0.1:" + std::to_string(port), "-x", "-c",
               (home / "openttd.cfg").string(), "-d", "grf=4", "-g"},
              home,
              home.string(),
              home / "openttd.log"};
  pid_t pid = start_command(cmd);
  if (pid <= 0) return run;
  run.log = watch_command(cmd, pid, std::chrono::seconds(90), [&](const std::string& log) {
              bool up = log.find("Generating map") != std::string::npos;
              if (up && while_up) while_up(port);
              return up;
            }).output;

  std::string current;
  std::istringstream log(run.log);
  for (std::string line; std::getline(log, line);) {
    std::string read = read_file_name(line);
    if (!read.empty()) {
      current = read;
      run.last_pass[current].clear();
    } else if (line.find("LoadNewGRFFile") != std::string::npos ||
               line.find("Generating map") != std::string::npos) {
      current.clear();
    } else if (!current.empty()) {
      run.last_pass[current].push_back(line);
    }
  }
  return run;
}

// Nothing may be said about our files beyond loading and skipping, and
// what `also` lets through.
void expect_plain_loading(const GameRun& run, const std::set<std::string>& ours,
                          const std::function<bool(const std::string&)>& also = nullptr) {
  std::istringstream log(run.log);
  for (std::string line; std::getline(log, line);) {
    for (const std::string& name : ours) {
      if (line.find(name) != std::string::npos) {
        EXPECT_TRUE(is_plain_loading(line) || (also && also(line))) << "the game says: " << line;
      }
    }
  }
}

// Whether the last pass over `file` shows its identity record read (with
// the GRFID as the game writes it and the name), and the replacements it made.
void read_pass(const GameRun& run, const std::string& file, const std::string& identity, bool* info,
               std::vector<Replacement>* reported) {
  *info = false;
  reported->clear();
  auto pass = run.last_pass.find(file);
  if (pass == run.last_pass.end()) return;
  for (const std::string& line : pass->second) {
    if (line.find("GRFInfo: Loaded GRFv2 set " + identity) != std::string::npos) *info = true;
    std::string named;
    Replacement r;
    if (parse_replacement(line, &named, &r) && named == file) reported->push_back(r);
  }
}

// "XXXXXXXX - NAME": a GRFID and name as the game's log shows them.
std::string identity_text(const uint8_t grfid[4], const std::string& name) {
  char id[9];
  std::snprintf(id, sizeof id, "%08X", grfid_value(grfid));
  return std::string(id) + " - " + name;
}

// The replacements the game must report for a file laid out as `want`, in
// a landscape: none when the file's climate condition excludes it, else
// each run whose own condition lets it through, in the record where the
// file has it.
std::vector<Replacement> game_replacements(const OutputPlan& out, const std::vector<Expected>& want,
                                           int landscape) {
  std::vector<Replacement> expected;
  if (out.file_climate != 0 && out.file_climate != landscape) return expected;
  for (size_t k = 0; k < want.size(); ++k)
    if (want[k].kind == Expected::kReplace &&
        (want[k].run_climate == 0 || want[k].run_climate == landscape))
      expected.push_back({static_cast<int>(k), want[k].run.count, want[k].run.first});
  return expected;
}

// Every output installed at once, in one landscape.
void check_game(int landscape) {
  std::vector<fs::path> files;
  std::set<std::string> ours;
  for (const OutputPlan* out : plan().outputs) {
    files.push_back(output_path(*out));
    ours.insert(out->file);
  }
  GameRun run = run_game(kWork / ("game-" + landscapes()[landscape]), landscape, files);
  ASSERT_NE(run.log.find("Generating map"), std::string::npos)
      << "the game did not get to making a map:\n"
      << run.log.substr(0, 4000);
  expect_plain_loading(run, ours);

  for (const OutputPlan* out : plan().outputs) {
    SCOPED_TRACE(out->file + " in " + landscapes()[landscape]);
    ASSERT_TRUE(run.last_pass.count(out->file)) << "the game never read it";
    bool excluded = out->file_climate != 0 && out->file_climate != landscape;
    std::vector<Replacement> reported;
    std::vector<Replacement> expected = game_replacements(*out, expected_records(*out), landscape);
    std::string identity = identity_text(out->grfid, conversion_of(*out).name);
    bool info = false;
    read_pass(run, out->file, identity, &info, &reported);
    // A file whose climate condition excludes this landscape stops before
    // its identity record.
    EXPECT_EQ(info, !excluded) << "GRFInfo for " << identity;
    EXPECT_EQ(reported, expected);
  }
}

TEST(Game, TemperateLoadsEveryOutput) {
  REQUIRE_PACKAGES();
  ASSERT_NO_FATAL_FAILURE(require_outputs());
  check_game(0);
}

TEST(Game, ArcticLoadsEveryOutput) {
  REQUIRE_PACKAGES();
  ASSERT_NO_FATAL_FAILURE(require_outputs());
  check_game(1);
}

TEST(Game, TropicLoadsEveryOutput) {
  REQUIRE_PACKAGES();
  ASSERT_NO_FATAL_FAILURE(require_outputs());
  check_game(2);
}

TEST(Game, ToylandLoadsEveryOutput) {
  REQUIRE_PACKAGES();
  ASSERT_NO_FATAL_FAILURE(require_outputs());
  check_game(3);
}

// ---------------------------------------------------------------------------

// -p marks each file's palette for the game.

// The plan's input by its file name.
const InputPlan& plan_input(const std::string& file) {
  for (const InputPlan& in : plan().inputs)
    if (in.file == file) return in;
  std::abort();
}

// The sub-arctic blocks sorted by palette (see one_palette_inputs).
const std::vector<InputPlan>& sorted_inputs() {
  static const std::vector<InputPlan> list = one_palette_inputs(plan().inputs);
  return list;
}

Conversion marked(Conversion c, bool mark = true) {
  c.mark_palette = mark;
  return c;
}

// All of one sorted input's blocks in one file.
Conversion sorted_one_grf(size_t i, bool mark, int firstbyte) {
  const InputPlan& in = sorted_inputs()[i];
  return marked(
      one_grf_conversion({&in}, stem_name(in.file) + (mark ? "_marked" : "_plain") + ".grf", "DP",
                         firstbyte),
      mark);
}

// Runs the conversion in dir/out, its inputs made afresh in dir/in.
Finished convert(const Conversion& conv, const fs::path& dir) {
  fs::create_directories(dir / "in");
  fs::create_directories(dir / "out");
  for (const InputPlan* in : conv.inputs) {
    std::string error;
    Bytes data = make_grd(block_records(*in), in->blocks, in->exe, &error);
    if (!error.empty() || !grdtest::write_file(dir / "in" / in->file, data))
      return {-1, false, in->file + ": " + error};
  }
  std::vector<std::string> argv = {kBinary};
  for (const std::string& a : conversion_args(conv)) argv.push_back(a);
  return run_command({argv, dir / "out", "", dir / ("diffweld-" + stem_of(conv.output) + ".log")});
}

// With -p every file gains one record right after the count: the palette
// its blocks' base names stand for (Windows for a trgcr block, DOS for a
// TrgC block), or, in one file for blocks of both, a comment of the same
// size that marks none; the identity record says GRF version 7, the first
// that defines the palette record, where there is one. Every other byte is
// the file without -p, and nforenum has nothing to say about a -p file.
// Every run of the plan is made again with -p, and the sorted sub-arctic
// blocks go into one file each, with -p and without.
TEST(PaletteRecord, EveryFileMarksItsBlocksPalette) {
  REQUIRE_PACKAGES();
  fs::path dir = kWork / "palette-files";
  fs::remove_all(dir);
  std::vector<Conversion> runs;
  for (const Conversion& c : plan().conversions) runs.push_back(marked(c));
  for (size_t i = 0; i < sorted_inputs().size(); ++i)
    for (bool mark : {true, false}) runs.push_back(sorted_one_grf(i, mark, static_cast<int>(i)));
  std::set<Mark> marks;
  for (const Conversion& c : runs) {
    SCOPED_TRACE(c.output + (c.mark_palette ? " with -p" : " without -p"));
    Finished f = convert(c, dir);
    EXPECT_EQ(f.status, 1) << f.output;
    for (const OutputPlan& o : c.outputs) {
      SCOPED_TRACE(o.file);
      expect_records(dir / "out" / o.file, expected_records(o, c));
      if (!c.mark_palette) continue;
      marks.insert(palette_mark(o));
      expect_nforenum_accepts(dir / "out" / o.file, expected_records(o, c),
                              dir / "renumbered" / stem_of(o.file));
    }
  }
  EXPECT_EQ(marks.size(), 3u) << "DOS, Windows and mixed files are all needed";
}

// The line in which the game reports a file's identity and palette, from
// "GRFInfo:" on, in its last pass over the file; empty when there is none.
std::string grfinfo_line(const GameRun& run, const std::string& file) {
  std::string found;
  auto pass = run.last_pass.find(file);
  if (pass == run.last_pass.end()) return found;
  for (const std::string& line : pass->second) {
    size_t at = line.find("GRFInfo: ");
    if (at != std::string::npos) found = line.substr(at);
  }
  return found;
}

// The game reads the mark while it scans a file, and reports it with the
// file's identity: DOS for a file of DOS blocks, Windows for one of Windows
// blocks, and for a file without the record or one whose blocks differ,
// whatever its setting for NewGRFs that name no palette says. Two games in
// the sub-arctic climate, with that setting at DOS and at Windows, tell a
// mark from the default. Every replacement still lands, a record later, and
// every run's climate skip still acts, in a file that says GRF version 7.
TEST(PaletteRecord, GameReportsTheMarkedPalette) {
  REQUIRE_PACKAGES();
  fs::path dir = kWork / "palette-game";
  fs::remove_all(dir);
  std::vector<Conversion> runs = {
      // One file per block: Windows, DOS and Windows again.
      marked(per_block_conversion(plan_input("arctic.grd"), 0x50)),
      sorted_one_grf(0, true, 1),
      sorted_one_grf(1, true, 2),
      marked(one_grf_conversion({&plan_input("arctic.grd"), &plan_input("arctic.exe")},
                                "arctic_mixed.grf", "DP", 3)),
      sorted_one_grf(0, false, 4),
  };
  std::vector<fs::path> files;
  std::set<std::string> ours, commented;
  for (const Conversion& c : runs) {
    Finished f = convert(c, dir);
    ASSERT_EQ(f.status, 1) << c.output << ":\n" << f.output;
    for (const OutputPlan& o : c.outputs) {
      files.push_back(dir / "out" / o.file);
      ours.insert(o.file);
      if (c.mark_palette && palette_mark(o) == Mark::kMixed) commented.insert(o.file);
    }
  }
  // The game shows the text of a comment, in the record after the count.
  auto comment = [&](const std::string& line) {
    for (const std::string& file : commented)
      if (line.find("[" + file + ":1] GRFComment: ") != std::string::npos) return true;
    return false;
  };
  const int arctic = 1;
  for (int fallback : {0, 1}) {
    const char* names[] = {"DOS", "Windows"};
    GameRun run = run_game(dir / ("game-" + std::string(names[fallback])), arctic, files, fallback);
    ASSERT_NE(run.log.find("Generating map"), std::string::npos)
        << "the game did not get to making a map:\n"
        << run.log.substr(0, 4000);
    expect_plain_loading(run, ours, comment);
    for (const Conversion& c : runs)
      for (const OutputPlan& o : c.outputs) {
        SCOPED_TRACE(o.file + " with " + names[fallback] + " for unmarked files");
        Mark mark = palette_mark(o);
        const char* palette = !c.mark_palette || mark == Mark::kMixed ? names[fallback]
                              : mark == Mark::kWindows                ? "Windows"
                                                                      : "DOS";
        // The game reports the GRF version each file says: 7 with a palette record.
        bool v7 = c.mark_palette && mark != Mark::kMixed;
        EXPECT_EQ(grfinfo_line(run, o.file),
                  std::string("GRFInfo: Loaded GRFv") + (v7 ? "7" : "2") + " set " +
                      identity_text(o.grfid, c.name) + " (palette: " + palette + ", version: 0)");
        bool info = false;
        std::vector<Replacement> reported;
        read_pass(run, o.file, identity_text(o.grfid, c.name), &info, &reported);
        EXPECT_EQ(reported, game_replacements(o, expected_records(o, c), arctic));
      }
  }
}

// ---------------------------------------------------------------------------

// The blocks of plain GRD data, walked apart from the tool's reader: each
// block's base name and its sprites' numbers (record i is the block's i-th).
std::vector<BlockPlan> walk_grd(const Bytes& f) {
  std::vector<BlockPlan> blocks;
  size_t pos = 0;
  while (pos + 9 <= f.size()) {
    uint16_t count = static_cast<uint16_t>(f[pos + 6] | f[pos + 7] << 8);
    size_t name_size = f[pos + 8];
    if (name_size == 0 || pos + 9 + name_size > f.size()) return {};
    auto name = f.begin() + static_cast<long>(pos + 9);
    BlockPlan block{std::string(name, name + static_cast<long>(name_size - 1)), {}};
    pos += 9 + name_size;
    for (size_t i = 0; i < count; ++i) {
      if (pos + 2 > f.size()) return {};
      block.picks.push_back({static_cast<uint16_t>(f[pos] | f[pos + 1] << 8), i});
      pos = record_end(f, pos + 2);
      if (pos == 0) return {};
    }
    blocks.push_back(block);
  }
  return blocks;
}

// What the game must report for a per-block file of `block` in a landscape:
// nothing outside the block's climate, else every run of the block, each in
// the record where the file has it (after the count, the climate condition
// if any, and the identity record).
std::vector<Replacement> per_block_replacements(const BlockPlan& block, int landscape) {
  int climate = block_climate(block);
  std::vector<Replacement> expected;
  if (climate != 0 && climate != landscape) return expected;
  int record = climate ? 3 : 2;
  for (const Run& run : expected_runs(block)) {
    expected.push_back({record, run.count, run.first});
    record += 1 + run.count;
  }
  return expected;
}

// The GRFID and name of a per-block file written by diffweld, as the game's
// log shows them, read from the file's identity record.
std::string identity_in(const fs::path& grf) {
  SplitGrf split = split_format1(grdtest::read_file(grf.string()));
  for (const Bytes& r : split.records) {
    if (r.size() < 9 || r[2] != 0xFF || r[3] != 0x08) continue;
    const uint8_t grfid[4] = {r[5], r[6], r[7], r[8]};
    std::string name(r.begin() + 9, r.end());
    return identity_text(grfid, name.substr(0, name.find('\0')));
  }
  return "(no identity record in " + grf.string() + ")";
}

// CONTRIBUTING.md's first command, scripts/demo, with the diffweld built here:
// it must name the program it used and the files it wrote, each by its full
// path, say no word of a reserved GRFID, and give files that grfcodec
// decodes (exit status 0), every sprite as the tool's own decoder draws it,
// and that the game loads, each acting in its climate and nowhere else: the
// shipped sample is one block of the temperate base file, which acts in
// every climate.
TEST(Demo, FilesDecodeLoadAndActInTheirClimates) {
  REQUIRE_PACKAGES();
  fs::path out = kDemoWork / "demo";
  fs::remove_all(out);
  fs::create_directories(kDemoWork);
  Finished demo = run_command(
      {{"/usr/bin/env", "DIFFWELD=" + kBinary, "DEMO_OUT=" + out.string(), "bash", "scripts/demo"},
       kSource,
       "",
       kDemoWork / "demo.log"});
  ASSERT_EQ(demo.status, 0) << demo.output;
  EXPECT_EQ(demo.output.find(grdtest::kReservedNote), std::string::npos) << demo.output;
  EXPECT_NE(demo.output.find("  " + fs::canonical(kBinary).string() + "\n"), std::string::npos)
      << "the demo does not say where the program it used is:\n"
      << demo.output;

  std::vector<BlockPlan> blocks = walk_grd(grdtest::read_file((out / "sample.grd").string()));
  ASSERT_EQ(blocks.size(), 1u) << "the shipped sample is one block";
  EXPECT_EQ(block_climate(blocks[0]), 0) << "of a base file that no climate map renumbers";
  std::vector<fs::path> files;
  std::set<std::string> names;
  for (size_t j = 0; j < blocks.size(); ++j) {
    files.push_back(out / ("sample" + (j ? std::to_string(j) : "") + ".grf"));
    names.insert(files.back().filename().string());
    EXPECT_NE(demo.output.find("  " + files.back().string() + "\n"), std::string::npos)
        << "the demo does not say where " << files.back() << " is:\n"
        << demo.output;
  }
  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.path().extension() == ".grf") written.insert(entry.path().filename().string());
  ASSERT_EQ(written, names);

  for (size_t j = 0; j < files.size(); ++j) {
    SCOPED_TRACE(files[j].filename().string());
    std::string error;
    std::vector<SheetSprite> theirs =
        grfcodec_sprites(files[j], kDemoWork / "grfcodec" / files[j].stem(), &error);
    ASSERT_EQ(error, "");
    SplitGrf split = split_format1(grdtest::read_file(files[j]));
    ASSERT_EQ(split.error, "");
    size_t compared = 0;
    ASSERT_NO_FATAL_FAILURE(expect_drawn_alike(theirs, split.records, &compared));
    EXPECT_EQ(compared, blocks[j].picks.size()) << "every sprite of the sample is a picture";
  }

  for (int landscape = 0; landscape < 4; ++landscape) {
    GameRun run = run_game(kDemoWork / ("game-" + landscapes()[landscape]), landscape, files);
    ASSERT_NE(run.log.find("Generating map"), std::string::npos)
        << "the game did not get to making a map:\n"
        << run.log.substr(0, 4000);
    expect_plain_loading(run, names);
    for (size_t j = 0; j < blocks.size(); ++j) {
      std::string file = files[j].filename().string();
      SCOPED_TRACE(file + " in " + landscapes()[landscape]);
      ASSERT_TRUE(run.last_pass.count(file)) << "the game never read it";
      std::vector<Replacement> expected = per_block_replacements(blocks[j], landscape);
      std::string identity = identity_in(files[j]);
      bool info = false;
      std::vector<Replacement> reported;
      read_pass(run, file, identity, &info, &reported);
      EXPECT_EQ(info, !expected.empty()) << "GRFInfo for " << identity;
      EXPECT_EQ(reported, expected);
    }
  }
}

// Why diffweld prints its note: the same files, once with the default GRFID
// and once with another, side by side in a game of the first block's
// climate. The game refuses the first as a "system NewGRF" and applies the
// second. Should a later game accept such files, this test says so.
TEST(ReservedGrfid, GameRefusesTheDefaultAsSystemNewGrf) {
  REQUIRE_PACKAGES();
  fs::path dir = kDemoWork / "reserved";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kSource / "samples" / "sample.grd", dir / "sample.grd");
  std::vector<BlockPlan> blocks = walk_grd(grdtest::read_file((dir / "sample.grd").string()));
  ASSERT_FALSE(blocks.empty());
  Finished reserved =
      run_command({{kBinary, "sample.grd", "reserved.grf"}, dir, "", dir / "reserved.log"});
  Finished chosen = run_command(
      {{kBinary, "-g", "AB", "1", "0", "sample.grd", "chosen.grf"}, dir, "", dir / "chosen.log"});
  ASSERT_EQ(reserved.status, 1) << reserved.output;
  ASSERT_EQ(chosen.status, 1) << chosen.output;
  EXPECT_NE(reserved.output.find(grdtest::kReservedNote), std::string::npos) << reserved.output;
  EXPECT_EQ(chosen.output.find(grdtest::kReservedNote), std::string::npos) << chosen.output;

  int landscape = block_climate(blocks[0]);
  GameRun run = run_game(dir / "game", landscape, {dir / "reserved.grf", dir / "chosen.grf"});
  ASSERT_NE(run.log.find("Generating map"), std::string::npos)
      << "the game did not get to making a map:\n"
      << run.log.substr(0, 4000);
  EXPECT_NE(run.log.find("ignoring invalid NewGRF 'reserved.grf': system NewGRF"),
            std::string::npos)
      << "the game no longer refuses a GRFID that starts with FF as a system NewGRF; "
         "diffweld's note about it may be out of date:\n"
      << run.log.substr(0, 4000);
  std::istringstream log(run.log);
  for (std::string line; std::getline(log, line);) {
    std::string file;
    Replacement r;
    EXPECT_FALSE(parse_replacement(line, &file, &r) && file == "reserved.grf")
        << "the game applied a file with the default GRFID: " << line;
  }

  bool info = false;
  std::vector<Replacement> reported;
  read_pass(run, "chosen.grf", identity_in(dir / "chosen.grf"), &info, &reported);
  EXPECT_TRUE(info);
  EXPECT_EQ(reported, per_block_replacements(blocks[0], landscape));
}

// Every number from 0 to 1199 of each base file's names, rising and
// falling, each sprite a single pixel: in a game of the block's climate the
// game applies every replacement the file holds, each within what that
// base file loads (its map, or the temperate file's own numbers), and none
// on sprite 0, the mouse pointer.
TEST(Game, EveryBaseFileLandsWhereTheGameLoadsIt) {
  REQUIRE_PACKAGES();
  fs::path dir = kDemoWork / "placement";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const char* names[] = {"trgc",  "TRGCR", "trgh",  "trghr", "trgt",
                         "TrgtR", "trgi",  "TRGIR", "trg1",  "trg1r"};
  std::vector<std::vector<fs::path>> by_landscape(4);
  std::map<std::string, std::pair<const ClimateMap*, BlockPlan>> made;
  int k = 0;
  for (const char* name : names) {
    for (bool rising : {true, false}) {
      std::vector<grdtest::Sprite> sprites;
      BlockPlan plan{name, {}};
      // The temperate file's own 0 is the mouse pointer, which a patch of
      // it may mean to redraw, and from 775 on it holds colour maps, which
      // the game refuses to have replaced by pictures: this one keeps to
      // 1-699.
      const ClimateMap* row = map_row_for(name);
      std::vector<uint16_t> numbers;
      for (int i = row ? 0 : 1; i < (row ? 1200 : 700); ++i)
        numbers.push_back(static_cast<uint16_t>(i));
      if (!rising) std::reverse(numbers.begin(), numbers.end());
      for (uint16_t n : numbers) {
        sprites.push_back({n, grdtest::compressed_record(1, grdtest::literal(1, 136))});
        plan.picks.push_back({n, 0});
      }
      std::string file = "p" + std::to_string(k) + ".grf";
      ASSERT_TRUE(grdtest::write_file(dir / ("p" + std::to_string(k) + ".grd"),
                                      grdtest::grd_block(name, sprites)));
      Finished f = run_command(
          {{kBinary, "-g", "PL", std::to_string(k), "0", "p" + std::to_string(k) + ".grd"},
           dir,
           "",
           dir / ("p" + std::to_string(k) + ".log")});
      ASSERT_EQ(f.status, 1) << f.output;
      by_landscape[block_climate(plan)].push_back(dir / file);
      made[file] = {row, plan};
      ++k;
    }
  }
  for (int landscape = 0; landscape < 4; ++landscape) {
    SCOPED_TRACE(landscapes()[landscape]);
    GameRun run =
        run_game(dir / ("game-" + landscapes()[landscape]), landscape, by_landscape[landscape]);
    ASSERT_NE(run.log.find("Generating map"), std::string::npos) << run.log.substr(0, 4000);
    std::set<std::string> ours;
    for (const fs::path& p : by_landscape[landscape]) ours.insert(p.filename().string());
    expect_plain_loading(run, ours);
    for (const fs::path& p : by_landscape[landscape]) {
      std::string file = p.filename().string();
      SCOPED_TRACE(file + " (" + made[file].second.base_name + ")");
      const ClimateMap* row = made[file].first;
      bool info = false;
      std::vector<Replacement> reported;
      read_pass(run, file, identity_in(p), &info, &reported);
      EXPECT_TRUE(info);
      EXPECT_EQ(reported, per_block_replacements(made[file].second, landscape));
      std::set<int> loaded;
      if (row) loaded.insert(row->map->begin(), row->map->end());
      int replaced = 0;
      for (const Replacement& r : reported) {
        for (int s = r.first; s < r.first + r.count; ++s) {
          EXPECT_NE(s, 0) << "the mouse pointer is replaced";
          if (row) {
            EXPECT_TRUE(loaded.count(s))
                << "sprite " << s << " is not loaded from " << row->base_name << ".grf";
          }
          ++replaced;
        }
      }
      EXPECT_EQ(replaced, row ? std::min<int>(1200, static_cast<int>(row->map->size())) : 699);
    }
  }
}

// ---------------------------------------------------------------------------

// The names of the NewGRFs a game on the loopback address runs, by GRFID as
// the log writes it, as the game gives them to a server list that asks
// (game info packets 7 and 6): the text it decoded from each identity
// record, as its NewGRF window shows it. Empty, with `error` set, when it
// does not answer in a form known here (game info versions 6 and 7).
std::map<std::string, std::string> server_grf_names(int port, std::string* error) {
  std::map<std::string, std::string> names;
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval limit{10, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  auto fail = [&](const std::string& why) {
    *error = why;
    close(s);
    names.clear();
    return names;
  };
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return fail("cannot connect to port " + std::to_string(port));
  // A packet: its size (the size field included) in 16 bits, its type, its payload.
  const uint8_t ask[] = {3, 0, 7};
  if (send(s, ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask)) return fail("cannot ask");
  Bytes packet;
  for (size_t want = 2; packet.size() < want;) {
    uint8_t buffer[4096];
    ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n <= 0) return fail("the answer stops after " + std::to_string(packet.size()) + " bytes");
    packet.insert(packet.end(), buffer, buffer + n);
    if (packet.size() >= 2) want = packet[0] | packet[1] << 8;
  }
  close(s);
  size_t at = 2;
  auto byte = [&]() -> int { return at < packet.size() ? packet[at++] : -1; };
  auto text = [&](std::string* t) {
    size_t end =
        std::find(packet.begin() + static_cast<long>(at), packet.end(), 0) - packet.begin();
    if (end >= packet.size()) return false;
    t->assign(packet.begin() + static_cast<long>(at), packet.begin() + static_cast<long>(end));
    at = end + 1;
    return true;
  };
  if (byte() != 6) return fail("the answer is no game info");
  int version = byte();
  if (version != 6 && version != 7) return fail("game info version " + std::to_string(version));
  if (version == 7) at += 8;  // ticks played
  if (byte() != 1) return fail("the game info holds no NewGRF names");
  at += 4;  // the game script's version, then its name
  std::string script;
  if (!text(&script)) return fail("the game info ends early");
  int count = byte();
  for (int i = 0; i < count; ++i) {
    if (at + 20 > packet.size()) return fail("the game info ends early");
    char id[9];
    std::snprintf(id, sizeof id, "%02X%02X%02X%02X", packet[at], packet[at + 1], packet[at + 2],
                  packet[at + 3]);
    at += 20;  // the GRFID, then the file's MD5 sum
    if (!text(&names[id])) return fail("the game info ends early");
  }
  return names;
}

// The game reads a NewGRF's name as TTD's 8-bit text unless it starts with
// the UTF-8 mark "Þ" (C3 9E). Three files of the shipped sample's first
// block, named in UTF-8 beyond ASCII, in Latin-1 and in ASCII, each in a
// game: its log shows each identity record read (the UTF-8 name with the
// mark in front), and the game gives each name as typed, the Latin-1 one
// decoded as the 8-bit text it is.
TEST(GrfName, GameShowsNamesAsTyped) {
  REQUIRE_PACKAGES();
  fs::path dir = kDemoWork / "names";
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(kSource / "samples" / "sample.grd", dir / "sample.grd");
  std::vector<BlockPlan> blocks = walk_grd(grdtest::read_file((dir / "sample.grd").string()));
  ASSERT_FALSE(blocks.empty());
  const std::string uber = std::string("\xC3\x9C") + "berlandleitungen";  // Überlandleitungen
  const std::string latin1 = std::string("\xDC") + "ber";                 // Über in Latin-1
  struct Named {
    std::string file, typed, shown, logged;
  };
  std::vector<Named> named = {
      {"utf8.grf", uber, uber, "\xC3\x9E" + uber},
      {"ascii.grf", "Overhead lines", "Overhead lines", "Overhead lines"},
  };
  // A Windows build gets its arguments in UTF-16, which bytes that are not
  // UTF-8 cannot pass through.
  if (env_or("DIFFWELD_REALDATA_WIDE_ARGUMENTS", "").empty())
    named.push_back({"latin1.grf", latin1, std::string("\xC3\x9C") + "ber", latin1});
  std::vector<fs::path> files;
  for (size_t i = 0; i < named.size(); ++i) {
    const Named& n = named[i];
    Finished f = run_command({{kBinary, "-g", "NM", std::to_string(i), "0", "-i", n.typed,
                               "diffweld names", "sample.grd", n.file},
                              dir,
                              "",
                              dir / (n.file + ".log")});
    ASSERT_EQ(f.status, 1) << f.output;
    EXPECT_NE(f.output.find("Name: " + n.typed + "\n"), std::string::npos) << f.output;
    files.push_back(dir / n.file);
  }
  std::map<std::string, std::string> shown;
  std::string error = "never asked";
  int landscape = block_climate(blocks[0]);
  GameRun run = run_game(dir / "game", landscape, files, -1, [&](int port) {
    // The server may not have taken the files in yet: ask again a few times.
    for (int tries = 0; tries < 20 && shown.size() < files.size(); ++tries) {
      if (tries) std::this_thread::sleep_for(std::chrono::milliseconds(250));
      error.clear();
      shown = server_grf_names(port, &error);
    }
  });
  ASSERT_NE(run.log.find("Generating map"), std::string::npos)
      << "the game did not get to making a map:\n"
      << run.log.substr(0, 4000);
  for (size_t i = 0; i < named.size(); ++i) {
    const Named& n = named[i];
    SCOPED_TRACE(n.file);
    const uint8_t grfid[4] = {'N', 'M', static_cast<uint8_t>(i), 0};
    bool info = false;
    std::vector<Replacement> reported;
    read_pass(run, n.file, identity_text(grfid, n.logged), &info, &reported);
    EXPECT_TRUE(info) << "no GRFInfo line for " << identity_text(grfid, n.logged);
    EXPECT_EQ(reported, per_block_replacements(blocks[0], landscape));
    char id[9];
    std::snprintf(id, sizeof id, "%08X", grfid_value(grfid));
    EXPECT_EQ(shown[id], n.shown) << error;
  }
}

}  // namespace
