/*
 * Compares what the layout functions write, byte for byte, with records spelled out by hand. Most
 * tests go through `written`, which runs a writer on a scratch file, closes it and hands back its
 * bytes along with the events gathered in the shared `report`. `write_body` stands in for the
 * reader of a block: it works out from the run lengths which sprites start a run and feeds them in
 * one at a time. The remaining tests open their own file, because they need a failing close or a
 * chosen writing mode.
 */
#include "grf/layout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>

#include "support/grd_builder.h"
#include "support/recording_report.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

// The size field 0x1B is 27: action, version and four GRFID bytes make 6, the empty name's
// terminator 1, and the 19-letter description with its terminator 20.
const Bytes kDescriptionRecord = {0x1B, 0x00, 0xFF, 0x08, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x00,
                                  'C',  'r',  'e',  'a',  't',  'e',  'd',  ' ',  'b',  'y',
                                  ' ',  'D',  'I',  'F',  'F',  'W',  'E',  'L',  'D',  0x00};

// Shared because `write_body` reports into it from inside the callback; it has to be reset before
// each use, or events of an earlier write would show up in the next.
RecordingReport report;

// Writes through `write` into a real file and returns the file's bytes and
// what was reported.
template <typename Write>
std::pair<Bytes, std::string> written(Write write) {
  ScratchDir dir;
  std::string path = dir.file("out.grf");
  OutputFile out;
  EXPECT_TRUE(out.open(path.c_str()));
  report = RecordingReport();
  write(&out);
  // Closing comes before reading back, since bytes may still be waiting to be written until then.
  EXPECT_TRUE(out.close(false));
  return {read_file(path), report.events};
}

const Bytes kEmptyPseudo = pseudo_record({});

// A block's sprites with their records, renumbered and grouped.
struct Block {
  SpriteTable sprites;
  std::vector<Bytes> records;

  void add(uint16_t target, uint16_t run_length, const Bytes& record) {
    SpriteEntry& e = sprites.emplace_back();
    e.target_number = target;
    // Counts the sprites after the head: 1 on the head of a run of two, 0 on a lone sprite. On a
    // follower it is not looked at.
    e.run_length = run_length;
    e.stored_length = static_cast<uint32_t>(record.size());
    records.push_back(record);
  }
};

Block typical_block() {
  // The sprites 100, 101, 200 of a trgcr block, renumbered and grouped.
  Block b;
  b.add(4027, 1, pseudo_record({0xAA}));
  b.add(4028, 0, sized_record(0x02, cat({picture_header(1, 2), literal(2, 3)})));
  b.add(1306, 0, compressed_record(4, literal(4)));
  return b;
}

// Writes the block's body sprite by sprite, as the sprites are read, each
// run head starting its run, and returns the records written.
uint32_t write_body(OutputFile* out, const Block& b, uint8_t climate) {
  BodyWriter body;
  start_body(&body, out, climate);
  int followers = 0;
  for (size_t i = 0; i < b.sprites.size(); ++i) {
    bool head = followers == 0;
    // With the run lengths 1, 0, 0 of the typical block, the first sprite is a head and leaves one
    // follower, the second uses it up, and the third is a head again.
    followers = head ? b.sprites[i].run_length : followers - 1;
    // The empty lease keeps nothing alive, and the body may hold the bare pointer until its run
    // ends, so `b.records` must stay unchanged until `finish_body` returns.
    add_to_body(&body, b.sprites[i], b.records[i].data(), head, io::Lease());
  }
  report_writing(static_cast<uint32_t>(b.sprites.size()), report);
  return finish_body(&body);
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
  // Index 8 follows the two size bytes, the info byte, the action, the version and three GRFID
  // bytes.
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
  // The sum wraps within byte 4 and carries nothing into byte 3: 0xFF + 257 is 512, which leaves
  // 0x00.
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
  ASSERT_TRUE(out.open(dir.file("out.grf").c_str()));
  write_grf_header(&out, 0, 0, identity);
  EXPECT_FALSE(out.close(false)) << "a file without its identity must not be committed";
  // The 8 bytes are the six fixed ones and the two terminators, so the payload is exactly 65535,
  // the largest that fits.
  identity.name.resize(65535 - 8 - 30000);
  EXPECT_TRUE(identity_fits(identity));
}

TEST(GrfLayout, BodyUnderAClimateAndWithout) {
  Block t = typical_block();
  uint32_t records = 0;
  auto [bytes, printed] = written([&](OutputFile* out) { records = write_body(out, t, 1); });
  // Two runs take a climate skip and a replacement record each, plus three sprites. Each skip
  // passes over the replacement record too, hence 3 for the run of two and 2 for the run of one.
  EXPECT_EQ(records, 7u);
  EXPECT_EQ(printed, "items 3/3; done");
  EXPECT_EQ(bytes, cat({{0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x01, 0x03},
                        {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x02, 0xBB, 0x0F},
                        t.records[0],
                        t.records[1],
                        {0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x01, 0x02},
                        {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x01, 0x1A, 0x05},
                        t.records[2]}));

  auto [plain, printed0] = written([&](OutputFile* out) { records = write_body(out, t, 0); });
  EXPECT_EQ(records, 5u);
  EXPECT_EQ(plain, cat({{0x05, 0x00, 0xFF, 0x0A, 0x01, 0x02, 0xBB, 0x0F},
                        t.records[0],
                        t.records[1],
                        {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x01, 0x1A, 0x05},
                        t.records[2]}));
}

// The skip count is one more than the run's length, so 254 sprites already give 0xFF. One more
// sprite would make it 256, whose low byte is 0, and a skip of 0 means the rest of the file.
TEST(GrfLayout, FullRunCountsFitInAByte) {
  Block t;
  for (int i = 0; i < 254; ++i)
    t.add(static_cast<uint16_t>(1000 + i), i == 0 ? 253 : 0, kEmptyPseudo);
  uint32_t records = 0;
  auto [bytes, printed] = written([&](OutputFile* out) { records = write_body(out, t, 3); });
  EXPECT_EQ(records, 256u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 17),
            Bytes({0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x03, 0xFF,  //
                   0x05, 0x00, 0xFF, 0x0A, 0x01, 0xFE, 0xE8, 0x03}));
}

// A run too large to hold goes out as its sprites come, its head written
// ahead and then again with the run's length: the bytes are those of a run
// written after it was known, and the runs around it are untouched.
TEST(GrfLayout, RunsTooLargeToHoldComeOutAsIfHeld) {
  Bytes big = pseudo_record(Bytes(65000, 0x77));
  Block t;
  t.add(7, 0, kEmptyPseudo);
  // A record is 65003 bytes with its size and info bytes, so 16 fit in the held megabyte and the
  // run has 21. The 17th sprite sends the head out with a length of 17, which has to be replaced
  // by 21 at the end.
  const int long_run = static_cast<int>(kHeldRunBytes / big.size()) + 5;
  for (int i = 0; i < long_run; ++i)
    t.add(static_cast<uint16_t>(100 + i), i == 0 ? long_run - 1 : 0, big);
  // A run after the long one shows that writing goes on at the end of the file once the head has
  // been rewritten.
  t.add(500, 0, kEmptyPseudo);
  Bytes expected =
      cat({{0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x02, 0x02},
           {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x01, 0x07, 0x00},
           kEmptyPseudo,
           {0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x02, static_cast<uint8_t>(long_run + 1)},
           {0x05, 0x00, 0xFF, 0x0A, 0x01, static_cast<uint8_t>(long_run), 100, 0}});
  for (int i = 0; i < long_run; ++i) append(&expected, big);
  append(&expected, cat({{0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x02, 0x02},
                         {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x01, 0xF4, 0x01},
                         kEmptyPseudo}));
  // Going back to the head has to work both when the file is written in place and when a writer
  // thread lags behind, with the same bytes either way.
  for (Writing writing : {Writing::kInPlace, Writing::kBehind}) {
    ScratchDir dir;
    std::string path = dir.file("out.grf");
    OutputFile out;
    ASSERT_TRUE(out.open(path.c_str(), writing));
    report = RecordingReport();
    uint32_t records = write_body(&out, t, 2);
    ASSERT_TRUE(out.close(false));
    EXPECT_EQ(records, static_cast<uint32_t>(3 * 2 + long_run + 2));
    // Compared as a plain truth value, so that a mismatch does not print more than a megabyte of
    // bytes.
    EXPECT_TRUE(read_file(path) == expected);
  }
}

TEST(GrfLayout, WholeFileWithPatchedCount) {
  Block t = typical_block();
  auto [bytes, printed] = written([&](OutputFile* out) {
    uint32_t total = write_grf_header(out, 1, 0, GrfIdentity());
    total += write_body(out, t, 0);
    finish_grf(out, total);
  });
  // The count of 8 is three header records, the count record itself among them, and five of the
  // body; the end marker is not counted.
  EXPECT_EQ(bytes, cat({{0x04, 0x00, 0xFF, 0x08, 0, 0, 0},
                        {0x06, 0x00, 0xFF, 0x07, 0x83, 0x01, 0x03, 0x01, 0x00},
                        kDescriptionRecord,
                        {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x02, 0xBB, 0x0F},
                        t.records[0],
                        t.records[1],
                        {0x05, 0x00, 0xFF, 0x0A, 0x01, 0x01, 0x1A, 0x05},
                        t.records[2],
                        {0, 0, 0, 0}}));
}

TEST(GrfLayout, CountAbove65535IsKeptWhole) {
  auto [bytes, printed] = written([&](OutputFile* out) {
    write_grf_header(out, 0, 0, GrfIdentity());
    finish_grf(out, 70000);
  });
  // 70000 is 0x00011170, stored low byte first. Cut to 16 bits it would read 0x1170, or 4464.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 7),
            Bytes({0x04, 0x00, 0xFF, 0x70, 0x11, 0x01, 0x00}));
}

}  // namespace
