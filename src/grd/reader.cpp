#include "grd/reader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/coding.h"
#include "common/progress.h"
#include "grd/record_length.h"

namespace {

// What went wrong, with the read error's text when a read failed rather than
// the input simply ending.
std::string describe(const InputFile& in, const char* fault) {
  if (in.read_error) return std::string("can't read: ") + std::strerror(in.read_error);
  return fault;
}

void reject_block(const InputFile& in, const BlockPlace& place, const char* fault) {
  std::printf("Rejected block %d of %s: %s\n", place.block_index, place.input_name,
              describe(in, fault).c_str());
}

void reject_sprite(const InputFile& in, const BlockPlace& place, int sprite, const char* fault) {
  std::printf("Rejected block %d of %s, sprite %d: %s\n", place.block_index, place.input_name,
              sprite, describe(in, fault).c_str());
}

bool out_of_memory() {
  std::puts("Out of memory.");
  return false;
}

}  // namespace

bool read_sprites(InputFile* in, const BlockPlace& place, uint16_t count, SpriteTable* sprites,
                  RecordStore* records) {
  for (int i = 0; i < count; ++i) {
    uint8_t number_bytes[2];
    if (!read_exact(in, number_bytes, 2)) {
      reject_sprite(*in, place, i, "the input ends inside the sprite's number");
      return false;
    }
    if (count > 1) show_progress(i * 100 / (count - 1));
    size_t avail = fill_input(in, kMaxRecordLength);
    uint32_t length = 0;
    RecordFault fault = measure_record(input_data(*in), avail, &length);
    if (fault != RecordFault::kNone) {
      reject_sprite(*in, place, i, record_fault_text(fault));
      return false;
    }
    const uint8_t* data = records ? store_record(records, input_data(*in), length) : nullptr;
    if (records && !data) return out_of_memory();
    try {
      uint16_t number = decode_u16(number_bytes);
      sprites->push_back({.stored_length = length,
                          .grd_number = number,
                          .target_number = number,
                          .run_length = 0,
                          .data = data});
    } catch (const std::bad_alloc&) {
      return out_of_memory();
    }
    consume_input(in, length);
  }
  std::putchar('\n');
  return true;
}

BlockRead read_block(InputFile* in, const BlockPlace& place, GrdBlock* block, RecordData records) {
  block->sprites.clear();
  empty_records(&block->records);
  block->base_name.clear();
  uint8_t head[5];
  if (!read_exact(in, head, 2)) {
    reject_block(*in, place, "the input ends inside the block's version");
    return BlockRead::kRejected;
  }
  uint16_t version = decode_u16(head);
  if (version != 1) {
    std::printf("Unknown GRD file version %d, \n", version);
    return BlockRead::kRejected;
  }
  if (!read_exact(in, head + 2, 3)) {
    reject_block(*in, place, "the input ends inside the block's header");
    return BlockRead::kRejected;
  }
  uint16_t count = decode_u16(head + 2);
  uint8_t name_length = head[4];
  std::string name;
  try {
    name.resize(name_length);
  } catch (const std::bad_alloc&) {
    std::puts("Can't alloc space for grfname");
    return BlockRead::kRejected;
  }
  if (!read_exact(in, name.data(), name_length)) {
    reject_block(*in, place, "the input ends inside the block's base name");
    return BlockRead::kRejected;
  }
  // The name ends at its first zero byte, never beyond its L bytes.
  name.resize(std::strlen(name.c_str()));
  std::printf("Generated from: %s.grf\n", name.c_str());

  SpriteTable sprites;
  try {
    // Grown as sprites arrive, so that a count the input cannot back up
    // costs no memory.
    sprites.reserve(count < 4096 ? count : 4096);
  } catch (const std::bad_alloc&) {
    std::puts("Out of memory.");
    return BlockRead::kRejected;
  }
  std::printf("Reading %d Sprite(s) ...\n", count);
  RecordStore* store = records == RecordData::kKeep ? &block->records : nullptr;
  if (!read_sprites(in, place, count, &sprites, store)) {
    empty_records(&block->records);
    return BlockRead::kRejected;
  }
  block->sprites = std::move(sprites);
  block->base_name = std::move(name);
  return count == 0 ? BlockRead::kEmpty : BlockRead::kOk;
}
