#include "grd/reader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "common/coding.h"
#include "grd/record_length.h"

namespace {

// What went wrong, with the read error's text when a read failed rather than
// the input simply ending.
std::string describe(const InputFile& in, const char* fault) {
  if (in.read_error) return std::string("can't read: ") + std::strerror(in.read_error);
  return fault;
}

void reject_block(const InputFile& in, const BlockPlace& place, const char* fault, Report& report) {
  report.block_rejected(place.input_name, place.block_index, describe(in, fault));
}

void reject_sprite(const InputFile& in, const BlockPlace& place, int sprite, const char* fault,
                   Report& report) {
  report.sprite_rejected(place.input_name, place.block_index, sprite, describe(in, fault));
}

bool out_of_memory(Report& report) {
  report.out_of_memory();
  return false;
}

}  // namespace

bool read_sprites(InputFile* in, const BlockPlace& place, uint16_t count, SpriteTable* sprites,
                  RecordStore* records, Report& report) {
  static_assert(kMaxRecordLength <= kInputHeadroom,
                "every record must fit in the input buffer to be measured whole");
  for (int i = 0; i < count; ++i) {
    uint8_t number_bytes[2];
    if (!read_exact(in, number_bytes, 2)) {
      reject_sprite(*in, place, i, "the input ends inside the sprite's number", report);
      return false;
    }
    if (count > 1) report.progress(i * 100 / (count - 1));
    // Measured in the bytes at hand first: only a record that runs past them
    // needs more read in, and only from its start are bytes then moved (or,
    // while a block holds the buffer, copied to a spare one).
    uint32_t length = 0;
    RecordFault fault = measure_record(input_data(*in), in->end - in->begin, &length);
    if (ends_too_soon(fault) && !in->at_eof) {
      size_t avail = fill_input(in, kMaxRecordLength);
      fault = measure_record(input_data(*in), avail, &length);
    }
    if (fault != RecordFault::kNone) {
      reject_sprite(*in, place, i, record_fault_text(fault), report);
      return false;
    }
    // Kept where it was read: the store holds the buffer.
    const uint8_t* data = nullptr;
    if (records) {
      if (!hold_buffer(records, in->buffer)) return out_of_memory(report);
      data = input_data(*in);
    }
    try {
      uint16_t number = decode_u16(number_bytes);
      sprites->push_back({.stored_length = length,
                          .grd_number = number,
                          .target_number = number,
                          .run_length = 0,
                          .data = data});
    } catch (const std::bad_alloc&) {
      return out_of_memory(report);
    }
    consume_input(in, length);
  }
  report.items_done();
  return true;
}

bool release_block(GrdBlock* block) {
  SpriteTable().swap(block->sprites);
  empty_records(&block->records);
  return std::exchange(block->held, false);
}

BlockRead read_block(InputFile* in, const BlockPlace& place, GrdBlock* block, Report& report,
                     RecordData records) {
  block->sprites.clear();
  empty_records(&block->records);
  block->base_name.clear();
  uint8_t head[5];
  if (!read_exact(in, head, 2)) {
    reject_block(*in, place, "the input ends inside the block's version", report);
    return BlockRead::kRejected;
  }
  uint16_t version = decode_u16(head);
  if (version != 1) {
    report.unknown_version(version);
    return BlockRead::kRejected;
  }
  if (!read_exact(in, head + 2, 3)) {
    reject_block(*in, place, "the input ends inside the block's header", report);
    return BlockRead::kRejected;
  }
  uint16_t count = decode_u16(head + 2);
  uint8_t name_length = head[4];
  std::string name;
  try {
    name.resize(name_length);
  } catch (const std::bad_alloc&) {
    report.no_memory_for_base_name();
    return BlockRead::kRejected;
  }
  if (!read_exact(in, name.data(), name_length)) {
    reject_block(*in, place, "the input ends inside the block's base name", report);
    return BlockRead::kRejected;
  }
  // The name ends at its first zero byte, never beyond its L bytes.
  name.resize(std::strlen(name.c_str()));
  report.generated_from(name);

  SpriteTable sprites;
  try {
    // Grown as sprites arrive, so that a count the input cannot back up
    // costs no memory.
    sprites.reserve(count < 4096 ? count : 4096);
  } catch (const std::bad_alloc&) {
    report.out_of_memory();
    return BlockRead::kRejected;
  }
  report.reading_sprites(count);
  RecordStore* store = records == RecordData::kKeep ? &block->records : nullptr;
  if (!read_sprites(in, place, count, &sprites, store, report)) {
    empty_records(&block->records);
    return BlockRead::kRejected;
  }
  block->sprites = std::move(sprites);
  block->base_name = std::move(name);
  block->index = place.block_index;
  block->held = true;
  return count == 0 ? BlockRead::kEmpty : BlockRead::kOk;
}
