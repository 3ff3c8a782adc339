// Reading GRD blocks: the header, then every sprite with its GRF record.
#pragma once

#include <cstdint>
#include <string>

#include "common/record_store.h"
#include "common/report.h"
#include "common/sprite_entry.h"
#include "grd/input_file.h"

// The four bytes that open every GRD block.
inline constexpr uint32_t kGrdMagic = 0x67FB49ADu;

// One GRD block as read: its sprites, the memory their records are kept in,
// and the name of the base GRF file it was generated from (without ".grf").
// The driver keeps one from block to block and input to input: a table that
// the output stage stopped stays held until a later block replaces it.
struct GrdBlock {
  SpriteTable sprites;
  RecordStore records;
  std::string base_name;
  int index = 0;      // within its input, counted from 0
  bool held = false;  // a table was handed over and is not released yet
};

// Where a block stands, for messages about it.
struct BlockPlace {
  const char* input_name;
  int block_index;  // counted from 0 within its input
};

enum class BlockRead {
  kOk,        // the block and its sprites were read
  kEmpty,     // the block declares no sprites; its empty table was read
  kRejected,  // the block is unusable; a line saying why was printed
};

// Whether the sprites' GRF records are kept in memory; a listing needs only
// their numbers and lengths.
enum class RecordData { kKeep, kSkip };

// Reads the rest of a block from an input positioned just after its magic,
// reporting its base name, its sprite count and the progress. On kOk and
// kEmpty fills *block, marks it held, and leaves the input just after the
// block; on kRejected *block is left empty (but still held if it was: the
// earlier table counts as not yet released). With RecordData::kSkip every
// record is still measured, but the entries' data stays null.
BlockRead read_block(InputFile* in, const BlockPlace& place, GrdBlock* block, Report& report,
                     RecordData records = RecordData::kKeep);

// Reads `count` sprite entries into *sprites, their records into *records
// (not kept when records is null). Returns false after reporting why when
// one cannot be read.
bool read_sprites(InputFile* in, const BlockPlace& place, uint16_t count, SpriteTable* sprites,
                  RecordStore* records, Report& report);

// Releases the block's table and records, keeping the memory of the records
// for the next block. Returns whether a table was held.
bool release_block(GrdBlock* block);
