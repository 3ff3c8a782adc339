// Reading GRD blocks: the header, then every sprite with its GRF record.
#pragma once

#include <cstdint>
#include <string>

#include "common/problem.h"
#include "common/record_store.h"
#include "common/report.h"
#include "common/sprite_entry.h"
#include "grd/input_file.h"
#include "grd/record_length.h"

// The four bytes that open every GRD block.
inline constexpr uint32_t kGrdMagic = 0x67FB49ADu;

// One GRD block as read: its sprites, the memory their records are kept in,
// and the name of the base GRF file it was generated from (without ".grf").
// The driver keeps one from block to block and input to input.
struct GrdBlock {
  SpriteTable sprites;
  RecordStore records;
  std::string base_name;
  int index = 0;               // within its input, counted from 0
  int64_t sprites_offset = 0;  // where in the input its first sprite entry starts
};

// Where a block stands, for the problems found in it.
struct BlockPlace {
  const char* input_name;
  int block_index;  // counted from 0 within its input
};

// Whether the sprites' GRF records are kept in memory; a listing needs only
// their numbers and lengths.
enum class RecordData { kKeep, kSkip };

// How blocks are read.
struct ReadOptions {
  RecordData records = RecordData::kKeep;
  ScanPath scan = best_scan_path();  // how records are measured; every path measures alike
};

// Reads the rest of a block from an input positioned just after its magic,
// reporting its base name, its sprite count and the progress. Whenever no
// fault is found, *block is filled (handed over) and the input left just
// after the block: the outcome goes on, or for a block without sprites ends
// the input. A rejected block is a fault that ends the input, with *block
// left empty. With RecordData::kSkip every record is still measured, but
// the entries' data stays null.
Outcome read_block(InputFile* in, const BlockPlace& place, GrdBlock* block, Report& report,
                   const ReadOptions& options = {});

// Reads `count` sprite entries into *sprites, their records into *records
// (not kept when records is null). Returns false, with *problem saying why,
// when one cannot be read.
bool read_sprites(InputFile* in, const BlockPlace& place, uint16_t count, SpriteTable* sprites,
                  RecordStore* records, ScanPath scan, Report& report, Problem* problem);

// Releases the block's table and records, keeping the memory of the records
// for the next block.
void release_block(GrdBlock* block);
