#include "grd/reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/busy_pool.h"
#include "support/grd_builder.h"
#include "support/pipe_feeder.h"
#include "support/recording_report.h"
#include "support/run_tool.h"

using namespace grdtest;

namespace {

// Reads the first block of `file` (its magic skipped, as the driver does) and
// keeps what the reader reports.
enum class BlockRead { kOk, kEmpty, kRejected };

struct ReadOutcome {
  BlockRead result;
  GrdBlock block;
  std::string events;
  std::vector<Problem> problems;  // the rejection's, when there was one
  Bytes rest;                     // what the input still held after the block
  std::string header;             // what the sink was told before the sprites
  std::vector<Bytes> records;     // every record handed to the sink, as it was then
  bool kept_intact = true;        // the leased records still held those bytes at the end
  size_t buffers = 0;             // the input buffers the records lay in
};

// What the sink does with the records: holds every one of them under a
// lease until the end, as a stage does with a run that has not ended, or
// lets them go at once, as a listing does.
enum class Leases { kHold, kNone };

// Takes the records as the chain's first stage does, copying each for the test.
class TestSink : public BlockSink {
 public:
  explicit TestSink(Leases leases) : leases_(leases) {}

  void begin_sprites(const BlockHead& head) override {
    header = std::string(head.base_name) + " " + std::to_string(head.count);
  }
  void take(SpriteTable* sprites, const uint8_t* record, const io::Lease& buffer) override {
    const SpriteEntry* entry = &sprites->back();
    records.emplace_back(record, record + entry->stored_length);
    if (buffer.data() != last_buffer_) ++buffers;
    last_buffer_ = buffer.data();
    if (leases_ == Leases::kHold) kept.push_back({record, entry->stored_length, buffer.share()});
  }
  bool kept_intact() const {
    for (size_t i = 0; i < kept.size(); ++i)
      if (Bytes(kept[i].at, kept[i].at + kept[i].n) != records[i]) return false;
    return true;
  }

  std::string header;
  std::vector<Bytes> records;
  size_t buffers = 0;

 private:
  struct Kept {
    const uint8_t* at;
    uint32_t n;
    io::Lease lease;
  };
  Leases leases_;
  std::vector<Kept> kept;
  const uint8_t* last_buffer_ = nullptr;
};

// How the input reaches the reader: a regular file, read on ahead by the
// pool once it is larger than a buffer (the pool free, busy throughout so
// that the reader takes back every read, or busy now and then), or a pipe
// (read in turn).
enum class Through { kFile, kFilePoolBusy, kFilePoolBusyAtTimes, kPipe };
const char* const kThroughNames[] = {"file", "file, pool busy", "file, pool busy at times", "pipe"};

ReadOutcome read_first_block(const Bytes& file, Leases leases = Leases::kHold,
                             Through through = Through::kFile) {
  ScratchDir dir;
  std::string path = dir.file("x.grd");
  std::optional<BusyPool> busy;
  if (through == Through::kFilePoolBusy) busy.emplace(BusyPool::Busy::kThroughout);
  if (through == Through::kFilePoolBusyAtTimes) busy.emplace(BusyPool::Busy::kNowAndThen);
  if (through != Through::kPipe) {
    EXPECT_TRUE(write_file(path, file));
  } else {
#ifndef _WIN32
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
#endif
  }
#ifndef _WIN32
  // Goes after the input: a reader that stopped short closes its end of the
  // pipe first, so the feeder is not left waiting.
  std::unique_ptr<PipeFeeder> feeder;
#endif
  InputFile in;
  EXPECT_TRUE(in.open(path.c_str()));
#ifndef _WIN32
  if (through == Through::kPipe) {
    // Written once the reader has the pipe open.
    feeder = std::make_unique<PipeFeeder>(path, file);
    EXPECT_TRUE(feeder->started());
  }
#endif
  uint8_t magic[4];
  EXPECT_TRUE(in.read_exact(magic, 4));
  ReadOutcome o;
  RecordingReport report;
  TestSink sink(leases);
  Outcome read = read_block(&in, BlockPlace{"x.grd", 0}, &o.block, report, {}, &sink);
  o.header = sink.header;
  o.records = sink.records;
  o.kept_intact = sink.kept_intact();
  o.buffers = sink.buffers;
  o.result = read.faulted     ? BlockRead::kRejected
             : read.goes_on() ? BlockRead::kOk
                              : BlockRead::kEmpty;
  if (read.faulted) {
    EXPECT_EQ(read.reach, Reach::kInput) << "a rejected block ends its input, not the run";
    o.problems.push_back(read.problem);
  }
  o.events = report.events;
  size_t left = in.fill(kInputHeadroom);
  o.rest.assign(in.data(), in.data() + left);
  return o;
}

const Bytes kSprite1 = compressed_record(20, cat({literal(4), backref(16, 4)}));
const Bytes kSprite2 = pseudo_record({0x0A, 0x01});
const Bytes kSprite3 = sized_record(0x02, cat({picture_header(1, 2), literal(2, 9)}));

TEST(ReadBlock, ReadsEverySpriteWholeAndStopsAfterTheBlock) {
  Bytes file =
      cat({grd_block("trgcr", {{100, kSprite1}, {101, kSprite2}, {200, kSprite3}}), {0xAD, 0x49}});
  ReadOutcome o = read_first_block(file);
  ASSERT_EQ(o.result, BlockRead::kOk);
  EXPECT_EQ(o.block.base_name, "trgcr");
  EXPECT_EQ(o.header, "trgcr 3");
  ASSERT_EQ(o.block.sprites.size(), 3u);
  ASSERT_EQ(o.records.size(), 3u);
  const Bytes* records[] = {&kSprite1, &kSprite2, &kSprite3};
  const uint16_t numbers[] = {100, 101, 200};
  for (int i = 0; i < 3; ++i) {
    const SpriteEntry& e = o.block.sprites[i];
    EXPECT_EQ(e.grd_number, numbers[i]);
    EXPECT_EQ(e.target_number, numbers[i]);
    EXPECT_EQ(e.run_length, 0);
    EXPECT_EQ(e.stored_length, records[i]->size());
    EXPECT_EQ(o.records[i], *records[i]);
  }
  EXPECT_EQ(o.events, "from trgcr; reading 3; items 3/3; done");
  EXPECT_EQ(o.rest, Bytes({0xAD, 0x49}));
}

TEST(ReadBlock, WithoutASinkTheSameEntriesAreRead) {
  Bytes file =
      cat({grd_block("trgcr", {{100, kSprite1}, {101, kSprite2}, {200, kSprite3}}), {0xAD, 0x49}});
  ReadOutcome fed = read_first_block(file);
  ScratchDir dir;
  ASSERT_TRUE(write_file(dir.file("x.grd"), file));
  InputFile in;
  ASSERT_TRUE(in.open(dir.file("x.grd").c_str()));
  in.consume(in.fill(4));
  GrdBlock block;
  RecordingReport report;
  ASSERT_TRUE(read_block(&in, BlockPlace{"x.grd", 0}, &block, report).goes_on());
  ASSERT_EQ(block.sprites.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(block.sprites[i].grd_number, fed.block.sprites[i].grd_number);
    EXPECT_EQ(block.sprites[i].stored_length, fed.block.sprites[i].stored_length);
  }
  EXPECT_EQ(report.events, fed.events);
}

TEST(ReadBlock, RecordsLongerThan65535BytesStayWhole) {
  Bytes big = pseudo_record(Bytes(65535, 0x11));
  ReadOutcome o = read_first_block(grd_block("trgc", {{1, big}, {2, kSprite2}}));
  ASSERT_EQ(o.result, BlockRead::kOk);
  ASSERT_EQ(o.block.sprites.size(), 2u);
  EXPECT_EQ(o.block.sprites[0].stored_length, 65538u);
  ASSERT_EQ(o.records.size(), 2u);
  EXPECT_EQ(o.records[0], big);
  EXPECT_EQ(o.records[1], kSprite2);
}

// Records stay where they were read, across the input's buffers, for as
// long as a lease holds them: a block several times the buffer's size comes
// out whole, and so does a record that straddled the end of a buffer,
// whether the input is read on ahead (a file: by the pool, or by the reader
// where the pool is busy) or in turn (a pipe). Without
// leases the buffers go round, and the same records are measured.
TEST(ReadBlock, RecordsStayWholeAcrossTheInputsBuffers) {
  std::vector<Sprite> sprites;
  for (int i = 0; i < 4000; ++i) {
    Bytes payload(700 + (i * 37) % 900, static_cast<uint8_t>(i));
    sprites.push_back({static_cast<uint16_t>(i), pseudo_record(payload)});
  }
  // Then a record as long as they come, across the end of a buffer's worth
  // of the file (a regular file's buffers are read ahead whole): fillers
  // put it there.
  uint16_t number = 4000;
  auto next_record_at = [&] { return grd_block("trgc", sprites).size() + 2; };
  size_t target = (next_record_at() / kInputBufferSize + 2) * kInputBufferSize - 1000;
  while (next_record_at() < target) {
    // A filler takes 2 + 3 + its payload, and leaves no gap too small for
    // another (6 bytes at least).
    size_t payload = target - next_record_at() - 5;
    if (payload > 60000) payload = payload - 60000 < 6 ? 50000 : 60000;
    sprites.push_back({number++, pseudo_record(Bytes(payload, 0x5A))});
  }
  sprites.push_back({number++, pseudo_record(Bytes(65535, 0x3C))});
  sprites.push_back({number++, kSprite1});
  Bytes file = cat({grd_block("trgc", sprites), {0xAD, 0x49}});
  std::vector<Through> ways = {Through::kFile, Through::kFilePoolBusy,
                               Through::kFilePoolBusyAtTimes};
#ifndef _WIN32
  ways.push_back(Through::kPipe);
#endif
  for (Through through : ways) {
    for (Leases leases : {Leases::kHold, Leases::kNone}) {
      SCOPED_TRACE(std::string(kThroughNames[static_cast<int>(through)]) +
                   (leases == Leases::kHold ? ", held" : ", let go"));
      ReadOutcome o = read_first_block(file, leases, through);
      ASSERT_EQ(o.result, BlockRead::kOk);
      ASSERT_EQ(o.block.sprites.size(), sprites.size());
      ASSERT_EQ(o.records.size(), sprites.size());
      for (size_t i = 0; i < sprites.size(); ++i) {
        ASSERT_EQ(o.block.sprites[i].stored_length, sprites[i].record.size()) << "sprite " << i;
        ASSERT_EQ(o.records[i], sprites[i].record) << "sprite " << i;
      }
      EXPECT_TRUE(o.kept_intact) << "a buffer was read into again while records in it were leased";
      EXPECT_EQ(o.rest, Bytes({0xAD, 0x49}));
      EXPECT_GT(o.buffers, 2u) << "the block should span several buffers";
    }
  }
}

// The loop of a small block is told whole and ended (the console draws no
// bar for fewer than two items, but ends the line).
TEST(ReadBlock, SmallBlocksTellTheirLoopAndItsEnd) {
  ReadOutcome one = read_first_block(grd_block("trgh", {{7, kSprite2}}));
  EXPECT_EQ(one.result, BlockRead::kOk);
  EXPECT_EQ(one.events, "from trgh; reading 1; items 1/1; done");

  ReadOutcome none = read_first_block(grd_block("trgh", {}));
  EXPECT_EQ(none.result, BlockRead::kEmpty);
  EXPECT_TRUE(none.block.sprites.empty());
  EXPECT_EQ(none.events, "from trgh; reading 0; done");
}

TEST(ReadBlock, BaseNameEndsAtItsFirstZeroAndNeverBeyondItsLength) {
  Bytes block = grd_block("trgc", {});
  // L = 5 holds "trgc\0"; make it "tr\0gc" and then a name with no zero at all.
  block[11] = 0;
  EXPECT_EQ(read_first_block(block).block.base_name, "tr");
  block[11] = 'g';
  block[13] = 'X';
  EXPECT_EQ(read_first_block(block).block.base_name, "trgcX");
  Bytes empty_name = {0xAD, 0x49, 0xFB, 0x67, 1, 0, 0, 0, 0};
  ReadOutcome o = read_first_block(empty_name);
  EXPECT_EQ(o.result, BlockRead::kEmpty);
  EXPECT_EQ(o.events, "from ; reading 0; done");
}

TEST(ReadBlock, UnknownVersionIsRejected) {
  ReadOutcome o = read_first_block(grd_block("trgc", {{1, kSprite2}}, 2));
  EXPECT_EQ(o.result, BlockRead::kRejected);
  EXPECT_EQ(o.events, "");
  ASSERT_EQ(o.problems.size(), 1u);
  EXPECT_EQ(o.problems[0].kind, ProblemKind::kUnknownVersion);
  EXPECT_EQ(o.problems[0].value, 2u);
}

TEST(ReadBlock, FaultyRecordsRejectTheBlockSayingWhere) {
  struct Case {
    const char* what;
    Bytes bad_record;
    ProblemKind kind;
  } cases[] = {
      {"size 0", {0, 0, 0xFF}, ProblemKind::kZeroRecordSize},
      {"compressed size below 8",
       {0x05, 0x00, 0x04, 0, 0, 0, 0, 0, 0, 0},
       ProblemKind::kRecordSizeBelowHeader},
      {"token yields too many pixels", compressed_record(4, literal(5)),
       ProblemKind::kTooManyPixels},
  };
  for (const Case& c : cases) {
    ReadOutcome o =
        read_first_block(grd_block("trgc", {{1, kSprite2}, {2, c.bad_record}, {3, kSprite2}}));
    EXPECT_EQ(o.result, BlockRead::kRejected) << c.what;
    EXPECT_TRUE(o.block.sprites.empty()) << c.what;
    EXPECT_EQ(o.events, "from trgc; reading 3; items 2/3") << c.what;
    ASSERT_EQ(o.problems.size(), 1u) << c.what;
    const Problem& p = o.problems[0];
    EXPECT_EQ(p.kind, c.kind) << c.what;
    EXPECT_EQ(p.path, "x.grd") << c.what;
    EXPECT_EQ(p.block, 0) << c.what;
    EXPECT_EQ(p.sprite, 1) << c.what;
    EXPECT_EQ(p.error, 0) << c.what;
    // Where the bad record starts: magic, header with a 5-byte name, the
    // first sprite, the second's number.
    EXPECT_EQ(p.offset, static_cast<int64_t>(4 + 5 + 5 + 2 + kSprite2.size() + 2)) << c.what;
  }
}

TEST(ReadBlock, InputEndingAnywhereInsideABlockIsRejected) {
  Bytes block = grd_block("trgcr", {{100, kSprite1}, {101, kSprite2}, {200, kSprite3}});
  for (size_t cut = 4; cut < block.size(); ++cut) {
    ReadOutcome o = read_first_block(Bytes(block.begin(), block.begin() + cut));
    EXPECT_EQ(o.result, BlockRead::kRejected) << "cut at " << cut;
    EXPECT_TRUE(o.block.sprites.empty()) << "cut at " << cut;
    ASSERT_EQ(o.problems.size(), 1u) << "cut at " << cut;
    EXPECT_EQ(o.problems[0].block, 0) << "cut at " << cut;
    EXPECT_EQ(o.problems[0].block, 0) << "cut at " << cut;
    EXPECT_EQ(o.problems[0].path, "x.grd") << "cut at " << cut;
  }
  EXPECT_EQ(read_first_block(block).result, BlockRead::kOk);
}

TEST(ReadBlock, DeclaredCountBeyondTheDataIsRejected) {
  ReadOutcome o = read_first_block(grd_block("trgc", {{1, kSprite2}}, 1, 65535));
  EXPECT_EQ(o.result, BlockRead::kRejected);
  ASSERT_EQ(o.problems.size(), 1u);
  EXPECT_EQ(o.problems[0].kind, ProblemKind::kEndsInSpriteNumber);
  EXPECT_EQ(o.problems[0].sprite, 1);
}

}  // namespace
