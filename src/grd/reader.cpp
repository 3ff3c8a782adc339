#include "grd/reader.h"

#include <cstring>
#include <new>
#include <utility>

#include "common/coding.h"

namespace {

// A problem with the block (sprite -1) or one of its sprites, found where
// the input now stands. A failed read is named by its error, so that it is
// not taken for the input simply ending.
Problem block_problem(const InputFile& in, const BlockPlace& place, ProblemKind kind,
                      int sprite = -1) {
  Problem p;
  p.kind = kind;
  p.path = place.input_name;
  p.block = place.block_index;
  p.sprite = sprite;
  p.offset = in.offset();
  p.error = in.error();
  return p;
}

ProblemKind problem_kind(RecordFault fault) {
  switch (fault) {
    case RecordFault::kEndsInSize:
      return ProblemKind::kEndsInRecordSize;
    case RecordFault::kEndsInInfo:
      return ProblemKind::kEndsBeforeRecordInfo;
    case RecordFault::kEndsInHeader:
      return ProblemKind::kEndsInRecordHeader;
    case RecordFault::kEndsInPixels:
      return ProblemKind::kEndsInPixelStream;
    case RecordFault::kEndsInData:
      return ProblemKind::kEndsInRecordData;
    case RecordFault::kZeroSize:
      return ProblemKind::kZeroRecordSize;
    case RecordFault::kSizeBelowHeader:
      return ProblemKind::kRecordSizeBelowHeader;
    case RecordFault::kTooManyPixels:
    case RecordFault::kNone:
      break;
  }
  return ProblemKind::kTooManyPixels;
}

// Memory running out is the system's state, not the input's: no read error
// goes with it.
Problem memory_problem(const InputFile& in, const BlockPlace& place, ProblemKind kind) {
  Problem p = block_problem(in, place, kind);
  p.error = 0;
  return p;
}

}  // namespace

bool read_sprites(InputFile* in, const BlockPlace& place, uint16_t count, SpriteTable* sprites,
                  BlockSink* sink, ScanPath scan, Report& report, Problem* problem) {
  static_assert(kMaxRecordLength <= kInputHeadroom,
                "every record must fit in the input buffer to be measured whole");
  // Nothing else is said while the sprites are read: the problem of a
  // rejected sprite is said by the caller, after the teller has gone.
  CountTeller bar(report, count);
  for (int i = 0; i < count; ++i) {
    uint8_t number_bytes[2];
    if (!in->read_exact(number_bytes, 2)) {
      *problem = block_problem(*in, place, ProblemKind::kEndsInSpriteNumber, i);
      return false;
    }
    bar.item(static_cast<uint32_t>(i));
    // Measured in the bytes at hand first: only a record that runs past them
    // needs more read in, and only from its start are bytes then copied, in
    // front of the next buffer.
    uint32_t length = 0;
    RecordFault fault = measure_record(in->data(), in->size(), &length, scan);
    if (ends_too_soon(fault) && !in->at_end()) {
      size_t avail = in->fill(kMaxRecordLength);
      fault = measure_record(in->data(), avail, &length, scan);
    }
    if (fault != RecordFault::kNone) {
      *problem = block_problem(*in, place, problem_kind(fault), i);
      return false;
    }
    try {
      uint16_t number = decode_u16(number_bytes);
      sprites->push_back({.stored_length = length,
                          .grd_number = number,
                          .target_number = number,
                          .run_length = 0});
    } catch (const std::bad_alloc&) {
      *problem = memory_problem(*in, place, ProblemKind::kOutOfMemory);
      return false;
    }
    if (sink) sink->take(sprites, in->data(), in->lease());
    in->consume(length);
  }
  bar.flush();
  report.tell(ItemsDone{});
  return true;
}

void release_block(GrdBlock* block) {
  // The memory stays for the next block's table (at most 65,535 entries):
  // made anew for every block, it was touched afresh each time, a page fault
  // per 4 KiB.
  block->sprites.clear();
}

namespace {

// The block's version, sprite count and base name (which ends at its first
// zero byte, never beyond its L bytes); false with *problem set when the
// block cannot be used.
bool read_block_head(InputFile* in, const BlockPlace& place, uint16_t* count, std::string* name,
                     Problem* problem) {
  uint8_t head[5];
  if (!in->read_exact(head, 2)) {
    *problem = block_problem(*in, place, ProblemKind::kEndsInVersion);
    return false;
  }
  uint16_t version = decode_u16(head);
  if (version != 1) {
    *problem = block_problem(*in, place, ProblemKind::kUnknownVersion);
    problem->value = version;
    return false;
  }
  if (!in->read_exact(head + 2, 3)) {
    *problem = block_problem(*in, place, ProblemKind::kEndsInBlockHeader);
    return false;
  }
  *count = decode_u16(head + 2);
  uint8_t name_length = head[4];
  try {
    name->resize(name_length);
  } catch (const std::bad_alloc&) {
    *problem = memory_problem(*in, place, ProblemKind::kNoMemoryForBaseName);
    return false;
  }
  if (!in->read_exact(name->data(), name_length)) {
    *problem = block_problem(*in, place, ProblemKind::kEndsInBaseName);
    return false;
  }
  name->resize(std::strlen(name->c_str()));
  return true;
}

}  // namespace

Outcome read_block(InputFile* in, const BlockPlace& place, GrdBlock* block, Report& report,
                   const ReadOptions& options, BlockSink* sink) {
  // Rejected: nothing of the block is used, and its input ends.
  auto reject = [&](Problem problem) { return Outcome::fault(Reach::kInput, std::move(problem)); };
  block->sprites.clear();
  block->base_name.clear();
  uint16_t count = 0;
  std::string name;
  Problem problem;
  if (!read_block_head(in, place, &count, &name, &problem)) return reject(std::move(problem));
  report.tell(GeneratedFrom{name});

  SpriteTable& sprites = block->sprites;
  try {
    // Grown as sprites arrive, so that a count the input cannot back up
    // costs no memory.
    sprites.reserve(count < 4096 ? count : 4096);
  } catch (const std::bad_alloc&) {
    return reject(memory_problem(*in, place, ProblemKind::kOutOfMemory));
  }
  report.tell(ReadingSprites{count});
  int64_t sprites_offset = in->offset();
  if (sink) sink->begin_sprites({place.block_index, name, count});
  if (!read_sprites(in, place, count, &sprites, sink, options.scan, report, &problem)) {
    sprites.clear();
    return reject(std::move(problem));
  }
  block->base_name = std::move(name);
  block->index = place.block_index;
  block->sprites_offset = sprites_offset;
  // A block without sprites is handed over all the same, and ends its input.
  return count == 0 ? Outcome::end_input() : Outcome::go_on();
}
