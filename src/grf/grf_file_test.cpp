/*
 * Checks the GRF index against files built in memory or by the tool's own writer, for both
 * containers. The good files are indexed, and their entries, facts and variants compared with what
 * went in; some variants are then decoded from their own bytes through the same source. The broken
 * files check which fault is reported and how many entries were kept before it. A counting source
 * wraps the memory source to make reads fail, or to record their offsets and sizes and so show how
 * the file is read.
 */
#include "grf/grf_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/coding.h"
#include "grf/layout.h"
#include "support/grf2_builder.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

GrfIndex indexed(const Bytes& file) {
  // The source only points into file, but the index copies what it needs, so a temporary may be
  // passed: it lives until the full expression ends.
  return index_grf(memory_source(file.data(), file.size()));
}

// A file the tool writes: count, palette and identity records, a run's
// replacement record and its pictures, each listed with what it says, and
// each picture decoding from its own bytes alone.
TEST(GrfFile, ContainerOneAsTheToolWritesIt) {
  const Picture tall{3, 2, -1, -7, {1, 2, 3, 4, 5, 6}};
  const Picture wide{130, 1, 4, 0, Bytes(130, 9)};
  const Bytes records[] = {picture_record(0x04, tall), picture_record(0x06, wide)};
  ScratchDir dir;
  std::string path = dir.file("out.grf");
  OutputFile out;
  ASSERT_TRUE(out.open(path.c_str()));
  GrfIdentity identity;
  identity.name = "Rails";
  set_initials(&identity, "PL");
  uint32_t total = write_grf_header(&out, 0, 0, identity, MarkedPalette::kWindows);
  BodyWriter body;
  start_body(&body, &out, 0);
  // Both pictures form one run starting at 1306. The first entry carries the run_length of 1 and
  // the second 0, and the record checked below then announces two sprites.
  for (size_t i = 0; i < 2; ++i) {
    SpriteEntry e;
    e.target_number = static_cast<uint16_t>(1306 + i);
    e.run_length = i == 0 ? 1 : 0;
    e.stored_length = static_cast<uint32_t>(records[i].size());
    add_to_body(&body, e, records[i].data(), i == 0, io::Lease());
  }
  total += finish_body(&body);
  finish_grf(&out, total);
  ASSERT_TRUE(out.close(false));
  Bytes file = read_file(path);

  GrfIndex index = indexed(file);
  ASSERT_EQ(index.fault, GrfFault::kNone);
  EXPECT_EQ(index.container, 1);
  ASSERT_EQ(index.entries.size(), 6u);
  const EntryKind kinds[] = {EntryKind::kCount,  EntryKind::kPseudo, EntryKind::kPseudo,
                             EntryKind::kPseudo, EntryKind::kSprite, EntryKind::kSprite};
  const uint8_t actions[] = {0, 0x14, 0x08, 0x0A};
  for (uint32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(index.entries[i].number, i);
    EXPECT_EQ(index.entries[i].kind, kinds[i]) << i;
    // The count's action is left out, since it is merely the low byte of the number it declares.
    if (i > 0 && i < 4) {
      EXPECT_EQ(index.entries[i].action, actions[i]) << i;
    }
  }
  const GrfFacts& f = index.facts;
  EXPECT_EQ(f.declared_count, total);
  EXPECT_EQ(f.identity_sprite, 2u);
  EXPECT_EQ(f.grf_version, 7);
  EXPECT_EQ(f.grfid, (std::array<uint8_t, 4>{'P', 'L', 0xFF, 0xFF}));
  EXPECT_EQ(f.name, "Rails");
  EXPECT_EQ(f.description, "Created by DIFFWELD");
  EXPECT_EQ(f.palette, 'W');

  // The replacement record's bytes, on demand.
  Bytes a;
  GrfSource source = memory_source(file.data(), file.size());
  ASSERT_TRUE(read_bytes(source, index.entries[3].offset, index.entries[3].length, &a));
  // One set of two sprites from 1306, which is 0x051A and so stored low byte first as 1A 05.
  EXPECT_EQ(a, Bytes({0x0A, 0x01, 0x02, 0x1A, 0x05}));

  const Picture* pictures[] = {&tall, &wide};
  for (uint32_t k = 0; k < 2; ++k) {
    const GrfEntry& e = index.entries[4 + k];
    ASSERT_EQ(e.variant_count, 1u);
    const GrfVariant& v = index.variants[e.first_variant];
    // A container-1 variant spans the whole record from its size field, so it must equal the
    // record handed to the writer, byte for byte.
    EXPECT_EQ(v.length, records[k].size());
    EXPECT_EQ(Bytes(file.begin() + static_cast<ptrdiff_t>(v.offset),
                    file.begin() + static_cast<ptrdiff_t>(v.offset + v.length)),
              records[k]);
    EXPECT_EQ(v.width, pictures[k]->width);
    EXPECT_EQ(v.height, pictures[k]->height);
    EXPECT_EQ(v.x_offset, pictures[k]->x_offset);
    EXPECT_EQ(v.y_offset, pictures[k]->y_offset);
    EXPECT_EQ(v.zoom, 0);
    EXPECT_EQ(v.colour, kColourPalette);
    DecodedSprite s;
    ASSERT_EQ(read_variant(source, 1, v, &s), ImageFault::kNone);
    EXPECT_EQ(s.indices, pictures[k]->pixels);
  }
}

// A container-2 file with one of each: a picture of two zoom levels and
// depths, a sound in the sprite section, a reference to nothing, an entry
// the game does not know, and an ID given twice (the game takes its last run).
Grf2 sample2() {
  Grf2 g;
  // Four data bytes in sprite 0 make this the count. Six entries follow, not five: the indexer
  // stores the declared number without comparing it.
  g.pseudo({0x05, 0, 0, 0});
  g.pseudo({0x08, 0x08, 'A', 'B', 'C', 'D', 'N', 0, 'D', 0});
  g.reference(3);
  g.reference(7);
  g.reference(9);
  g.entry(0xFC, {1, 2, 3});
  g.reference(5);
  g.sprite(3, picture2(0x04, 0, 2, 1, 0, 0, {1, 2}));  // replaced below
  g.sprite(5, picture2(0x04, 0, 2, 2, -1, -2, {1, 2, 3, 4}));
  // Listed, not decoded: its bytes need not be rows.
  g.sprite(5, picture2(0x4B, 1, 8, 8, -4, -8, Bytes{0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0}));
  // The first 0xFF is the sprite-section type byte and the second starts the sound's data. The
  // index steps over the first, so 11 stored bytes give an entry of 10.
  g.sprite(7, {0xFF, 0xFF, 3, 'a', '.', 'w', 0, 'R', 'I', 'F', 'F'});
  g.sprite(3, picture2(0x04, 2, 1, 1, 0, 0, {6}));
  return g;
}

TEST(GrfFile, ContainerTwoSectionsAndReferences) {
  Bytes chunk = picture2(0x4B, 1, 8, 8, -4, -8, Bytes{0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0});
  Bytes file = sample2().file();
  GrfIndex index = indexed(file);
  ASSERT_EQ(index.fault, GrfFault::kNone);
  EXPECT_EQ(index.container, 2);
  ASSERT_EQ(index.entries.size(), 7u);
  const EntryKind kinds[] = {EntryKind::kCount, EntryKind::kPseudo,  EntryKind::kSprite,
                             EntryKind::kSound, EntryKind::kMissing, EntryKind::kUnknown,
                             EntryKind::kSprite};
  // The references become pictures, a sound or missing only after the sprite section has been
  // read, so these kinds test that last pass as well.
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(index.entries[i].kind, kinds[i]) << i;
  EXPECT_EQ(index.facts.declared_count, 5u);
  EXPECT_EQ(index.facts.name, "N");
  EXPECT_EQ(index.entries[5].action, 0xFC);
  EXPECT_EQ(index.entries[4].sprite_id, 9u);

  GrfSource source = memory_source(file.data(), file.size());
  // ID 3 was begun twice, with zoom 0 and later with zoom 2. Beginning it again resets its group
  // to the new variant, so one variant remains and it is the later one.
  const GrfEntry& replaced = index.entries[2];
  ASSERT_EQ(replaced.variant_count, 1u);
  EXPECT_EQ(index.variants[replaced.first_variant].zoom, 2);

  Bytes sound;
  ASSERT_TRUE(read_bytes(source, index.entries[3].offset, index.entries[3].length, &sound));
  EXPECT_EQ(sound, Bytes({0xFF, 3, 'a', '.', 'w', 0, 'R', 'I', 'F', 'F'}));

  const GrfEntry& two = index.entries[6];
  ASSERT_EQ(two.variant_count, 2u);
  const GrfVariant& plain = index.variants[two.first_variant];
  const GrfVariant& rgba = index.variants[two.first_variant + 1];
  EXPECT_EQ(plain.width, 2);
  EXPECT_EQ(plain.height, 2);
  EXPECT_EQ(plain.x_offset, -1);
  EXPECT_EQ(plain.y_offset, -2);
  EXPECT_EQ(rgba.zoom, 1);
  EXPECT_EQ(rgba.colour, kColourRgb | kColourAlpha);
  EXPECT_EQ(rgba.type, 0x4B);
  EXPECT_EQ(rgba.width, 8);
  EXPECT_EQ(rgba.length, chunk.size());
  EXPECT_EQ(Bytes(file.begin() + static_cast<ptrdiff_t>(rgba.offset),
                  file.begin() + static_cast<ptrdiff_t>(rgba.offset + rgba.length)),
            chunk);
  DecodedSprite s;
  ASSERT_EQ(read_variant(source, 2, plain, &s), ImageFault::kNone);
  EXPECT_EQ(s.indices, Bytes({1, 2, 3, 4}));
}

// A source that fails from some offset on, or counts what it is asked for.
struct Counting {
  // Held by reference, so the bytes must outlive this object.
  const Bytes& file;
  // A read fails when it reaches past this offset, even if it starts before it.
  uint64_t fail_from = UINT64_MAX;
  std::vector<uint64_t> read_at;
  size_t largest = 0, total = 0;

  GrfSource source() {
    GrfSource s = memory_source(file.data(), file.size());
    auto inner = s.read;
    // The source captures this object, which must therefore stay in place while the source is
    // used. A request is recorded before it can fail.
    s.read = [this, inner](uint64_t offset, uint8_t* dst, size_t n) {
      read_at.push_back(offset);
      largest = std::max(largest, n);
      total += n;
      return offset + n <= fail_from && inner(offset, dst, n);
    };
    return s;
  }
};

TEST(GrfFile, FaultsSayWhatWentWrong) {
  Bytes v2 = sample2().file();
  Grf2 unknown = sample2();
  unknown.version_byte = 0x83;
  Grf2 compressed = sample2();
  compressed.compression = 1;
  Grf2 long_reference;
  // A reference holds a 4-byte ID, so a size of 5 is refused before any entry is added.
  long_reference.entry(0xFD, {1, 0, 0, 0, 0});
  Grf2 short_sprite;
  short_sprite.reference(1);
  short_sprite.sprite(1, {0x04, 0, 1, 0, 1});
  Bytes distant = v2;
  // The section offset follows two zero bytes and eight signature bytes, hence index 10. The data
  // section is read before the offset is tried, so all seven entries are still listed.
  encode_u32(&distant[10], 1u << 30);
  Bytes v1 = cat({pseudo_record({0x08, 0x02}), picture_record(0x04, {2, 1, 0, 0, {3, 4}})});
  // The leading pseudo-sprite matters in these container-1 files: the same fault at the first
  // record would be reported as kNotGrf. Here the picture's size of 7 is below kInfoAndHeader.
  Bytes v1_small = cat({pseudo_record({1}), {7, 0, 0x06}, picture_header(1, 1), {1, 5}, {0, 0}});
  // The record's size of 10 leaves two pixels to fill, but the stream's first code announces three
  // literal ones.
  Bytes v1_overflow = cat({pseudo_record({1}), {10, 0, 0x04}, picture_header(1, 2), {3, 1, 2, 3}});
  struct Case {
    Bytes file;
    GrfFault fault;
    size_t entries;  // read before the fault
    const char* what;
  };
  // The cut at 40 falls just after two entries: 15 header bytes, 9 for the count and 15 for the
  // identity end at 39, leaving one byte of the next size.
  const Case cases[] = {
      {{}, GrfFault::kNotGrf, 0, "an empty file"},
      {{0, 0, 'P', 'N', 'G'}, GrfFault::kNotGrf, 0, "a zero word and no signature"},
      {{'P', 'K', 3, 4, 20, 0}, GrfFault::kNotGrf, 0, "a first record that cannot be read"},
      {unknown.file(), GrfFault::kUnknownContainer, 0, "a later container"},
      {compressed.file(), GrfFault::kUnknownCompression, 0, "a compressed data section"},
      {Bytes(v2.begin(), v2.begin() + 40), GrfFault::kCutShort, 2, "cut in the data section"},
      {Bytes(v2.begin(), v2.end() - 20), GrfFault::kCutShort, 7, "cut in the sprite section"},
      {long_reference.file(), GrfFault::kBadSpriteSize, 0, "a reference of 5 bytes"},
      {short_sprite.file(), GrfFault::kBadSpriteSize, 1, "a picture of 5 bytes"},
      {distant, GrfFault::kBadSectionOffset, 7, "a sprite section past the end"},
      {v1, GrfFault::kCutShort, 2, "no end marker"},
      {v1_small, GrfFault::kBadSpriteSize, 1, "a picture's size below its header"},
      {v1_overflow, GrfFault::kBadPixelStream, 1, "a stream of more pixels than its record"},
  };
  for (const Case& c : cases) {
    GrfIndex index = indexed(c.file);
    EXPECT_EQ(index.fault, c.fault) << c.what;
    EXPECT_EQ(index.entries.size(), c.entries) << c.what;
  }
  EXPECT_EQ(indexed(unknown.file()).signature_version, 0x83);

  // The file is smaller than a window, so the very first read asks for all of it and passes byte
  // 30. The indexer was about to report kNotGrf, but a failed source takes precedence over the
  // fault found.
  Counting failing{v2, 30, {}};
  EXPECT_EQ(index_grf(failing.source()).fault, GrfFault::kReadFailed);

  // Every cut of a good file is a fault of some kind, never a crash.
  for (const Bytes* good : {&v2, &v1}) {
    for (size_t n = 0; n + 1 < good->size(); ++n) {
      Bytes cut(good->begin(), good->begin() + static_cast<ptrdiff_t>(n));
      EXPECT_NE(indexed(cut).fault, GrfFault::kNone) << n << " bytes";
    }
  }
}

// A file larger than the window is read in order, each byte once, in
// pieces no larger than the window: what the page hands over as slices.
TEST(GrfFile, ReadsInWindowsEachByteOnce) {
  Grf2 g;
  const uint32_t sprites = 400;
  for (uint32_t id = 1; id <= sprites; ++id) {
    g.reference(id);
    g.pseudo({0x0A, 0x01, 0x01, static_cast<uint8_t>(id), 0});
  }
  for (uint32_t id = 1; id <= sprites; ++id)
    g.sprite(id, picture2(0x04, 0, 64, 64, 0, 0, Bytes(64 * 64, static_cast<uint8_t>(id)), false));
  Bytes file = g.file();
  // Without a file well beyond one 256 KiB window, the checks below would pass on a single read.
  ASSERT_GT(file.size(), 1u << 20);
  Counting counting{file, UINT64_MAX, {}};
  GrfIndex index = index_grf(counting.source());
  ASSERT_EQ(index.fault, GrfFault::kNone);
  // One reference and one pseudo-sprite for each ID; no count record is written.
  EXPECT_EQ(index.entries.size(), 2 * sprites);
  // Bytes still unread in the window are moved to its front when it advances. Reading them again
  // would push the total over the file's size.
  EXPECT_LE(counting.total, file.size());
  EXPECT_LE(counting.largest, size_t{256} << 10);
  // Sorted offsets alone would allow overlapping reads, which the bound on the total rules out.
  // The move to the sprite section must not step back either.
  EXPECT_TRUE(std::is_sorted(counting.read_at.begin(), counting.read_at.end()));
}

}  // namespace
