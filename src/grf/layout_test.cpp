#include "grf/layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "support/grd_builder.h"
#include "support/recording_report.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

const Bytes kDescriptionRecord = {0x1B, 0x00, 0xFF, 0x08, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                  'C',  'r',  'e',  'a',  't',  'e',  'd',  ' ',  'b',  'y',
                                  ' ',  'D',  'I',  'F',  'F',  'W',  'E',  'L',  'D',  0x00};

RecordingReport report;

// Writes through `write` into a real file and returns the file's bytes and
// what was reported.
template <typename Write>
std::pair<Bytes, std::string> written(Write write) {
  ScratchDir dir;
  std::string path = dir.file("out.grf");
  OutputFile out;
  EXPECT_TRUE(open_output(path.c_str(), &out));
  report = RecordingReport();
  write(&out);
  EXPECT_TRUE(close_output(&out, false));
  return {read_file(path), report.events};
}

Bytes record_of(const SpriteEntry& e) {
  return Bytes(e.data, e.data + e.stored_length);
}

const Bytes kEmptyPseudo = pseudo_record({});

SpriteTable typical_block() {
  // The sprites 100, 101, 200 of a trgcr block, renumbered and grouped.
  SpriteTable t(3);
  const uint16_t targets[] = {4027, 4028, 1306};
  const uint16_t runs[] = {1, 0, 0};
  static const Bytes records[] = {pseudo_record({0xAA}), sized_record(0x02, {1, 2, 3}),
                                  compressed_record(4, literal(4))};
  for (int i = 0; i < 3; ++i) {
    t[i].target_number = targets[i];
    t[i].run_length = runs[i];
    t[i].data = records[i].data();
    t[i].stored_length = static_cast<uint32_t>(records[i].size());
  }
  return t;
}

TEST(GrfLayout, HeaderWithDefaults) {
  uint32_t count = 0;
  auto [bytes, printed] =
      written([&](OutputFile* out) { count = write_grf_header(out, 0, 0, GrfIdentity()); });
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(bytes, cat({{0x04, 0x00, 0xFF, 0, 0, 0, 0}, kDescriptionRecord}));
}

TEST(GrfLayout, HeaderWithClimateAndBlockIndex) {
  uint32_t count = 0;
  auto [bytes, printed] =
      written([&](OutputFile* out) { count = write_grf_header(out, 2, 1, GrfIdentity()); });
  EXPECT_EQ(count, 3u);
  Bytes identity = kDescriptionRecord;
  identity[8] = 0x00;  // GRFID byte 4: 0xFF + 1
  EXPECT_EQ(bytes, cat({{0x04, 0x00, 0xFF, 0, 0, 0, 0},
                        {0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x02, 0x00},
                        identity}));
}

TEST(GrfLayout, GrfidByteFourRaisedByTheBlockIndex) {
  struct Case {
    std::array<uint8_t, 4> grfid;
    int block;
    Bytes written;
  } cases[] = {
      {{'A', 'B', 0x2C, 0x10}, 0, {'A', 'B', 0x2C, 0x10}},
      {{'A', 'B', 0x01, 0x02}, 3, {'A', 'B', 0x01, 0x05}},
      {{0x00, 0x00, 0x01, 0xFF}, 1, {0x00, 0x00, 0x01, 0x00}},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 257, {0xFF, 0xFF, 0xFF, 0x00}},
  };
  for (const Case& c : cases) {
    GrfIdentity identity{.grfid = c.grfid, .name = "N", .description = "D"};
    auto [bytes, printed] =
        written([&](OutputFile* out) { write_grf_header(out, 0, c.block, identity); });
    EXPECT_EQ(bytes, cat({{0x04, 0x00, 0xFF, 0, 0, 0, 0, 0x0A, 0x00, 0xFF, 0x08, 0x02},
                          c.written,
                          {'N', 0, 'D', 0}}))
        << "block " << c.block;
  }
}

TEST(GrfLayout, IdentityThatDoesNotFitFailsTheFile) {
  GrfIdentity identity{.grfid = {1, 2, 3, 4},
                       .name = std::string(40000, 'n'),
                       .description = std::string(30000, 'd')};
  EXPECT_FALSE(identity_fits(identity));
  ScratchDir dir;
  OutputFile out;
  ASSERT_TRUE(open_output(dir.file("out.grf").c_str(), &out));
  write_grf_header(&out, 0, 0, identity);
  EXPECT_FALSE(close_output(&out, false)) << "a file without its identity must not be committed";
  identity.name.resize(65535 - 8 - 30000);
  EXPECT_TRUE(identity_fits(identity));
}

TEST(GrfLayout, BodyUnderAClimateAndWithout) {
  SpriteTable t = typical_block();
  uint32_t records = 0;
  auto [bytes, printed] =
      written([&](OutputFile* out) { records = write_grf_body(out, t, RecordStore(), 1, report); });
  EXPECT_EQ(records, 7u);
  EXPECT_EQ(printed, "progress 0; progress 50; progress 100; done");
  EXPECT_EQ(bytes, cat({{0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x01, 0x03},
                        {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x02, 0xBB, 0x0F},
                        record_of(t[0]),
                        record_of(t[1]),
                        {0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x01, 0x02},
                        {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x01, 0x1A, 0x05},
                        record_of(t[2])}));

  auto [plain, printed0] =
      written([&](OutputFile* out) { records = write_grf_body(out, t, RecordStore(), 0, report); });
  EXPECT_EQ(records, 5u);
  EXPECT_EQ(plain, cat({{0x05, 0x00, 0xFF, 0x0A, 0x01, 0x02, 0xBB, 0x0F},
                        record_of(t[0]),
                        record_of(t[1]),
                        {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x01, 0x1A, 0x05},
                        record_of(t[2])}));
}

TEST(GrfLayout, FullRunCountsFitInAByte) {
  SpriteTable t(254);
  for (int i = 0; i < 254; ++i) {
    t[i].target_number = static_cast<uint16_t>(1000 + i);
    t[i].data = kEmptyPseudo.data();
    t[i].stored_length = static_cast<uint32_t>(kEmptyPseudo.size());
  }
  t[0].run_length = 253;
  uint32_t records = 0;
  auto [bytes, printed] =
      written([&](OutputFile* out) { records = write_grf_body(out, t, RecordStore(), 3, report); });
  EXPECT_EQ(records, 256u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 17),
            Bytes({0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x03, 0xFF,  //
                   0x05, 0x00, 0xFF, 0x0A, 0x01, 0xFE, 0xE8, 0x03}));
}

TEST(GrfLayout, WholeFileWithPatchedCount) {
  SpriteTable t = typical_block();
  auto [bytes, printed] = written([&](OutputFile* out) {
    uint32_t total = write_grf_header(out, 1, 0, GrfIdentity());
    total += write_grf_body(out, t, RecordStore(), 0, report);
    finish_grf(out, total);
  });
  EXPECT_EQ(bytes, cat({{0x04, 0x00, 0xFF, 0x08, 0, 0, 0},
                        {0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x01, 0x00},
                        kDescriptionRecord,
                        {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x02, 0xBB, 0x0F},
                        record_of(t[0]),
                        record_of(t[1]),
                        {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x01, 0x1A, 0x05},
                        record_of(t[2]),
                        {0, 0, 0, 0}}));
}

TEST(GrfLayout, CountAbove65535IsKeptWhole) {
  auto [bytes, printed] = written([&](OutputFile* out) {
    write_grf_header(out, 0, 0, GrfIdentity());
    finish_grf(out, 70000);
  });
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 7),
            Bytes({0x04, 0x00, 0xFF, 0x70, 0x11, 0x01, 0x00}));
}

}  // namespace
