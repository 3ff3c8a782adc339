// Reading GRD blocks: the header, then every sprite with its GRF record.
#pragma once

#include <cstdint>
#include <string>

#include "chain/block_sink.h"
#include "common/problem.h"
#include "common/report.h"
#include "common/sprite_entry.h"
#include "grd/record_length.h"
#include "io/input_file.h"

// The four bytes that open every GRD block.
inline constexpr uint32_t kGrdMagic = 0x67FB49ADu;

// One GRD block as read: its sprites and the name of the base GRF file it
// was generated from (without ".grf"). The records themselves are not kept:
// they go to a BlockSink (chain/block_sink.h) as they are read. The driver
// keeps one from block to block and input to input.
struct GrdBlock {
  SpriteTable sprites;
  std::string base_name;
  int index = 0;               // within its input, counted from 0
  int64_t sprites_offset = 0;  // where in the input its first sprite entry starts
};

// Where a block stands, for the problems found in it.
struct BlockPlace {
  const char* input_name;
  int block_index;  // counted from 0 within its input
};

// How blocks are read.
struct ReadOptions {
  ScanPath scan = best_scan_path();  // how records are measured; every path measures alike
};

// Reads the rest of a block from an input positioned just after its magic,
// reporting its base name, its sprite count and the progress, and handing
// every sprite to `sink` (when there is one) as it is read. Whenever no
// fault is found, *block is filled (handed over) and the input left just
// after the block: the outcome goes on, or for a block without sprites ends
// the input. A rejected block is a fault that ends the input, with *block
// left empty; the sink has then had the sprites before the fault.
Outcome read_block(InputFile* in, const BlockPlace& place, GrdBlock* block, Report& report,
                   const ReadOptions& options = {}, BlockSink* sink = nullptr);

// Reads `count` sprite entries into *sprites, each handed to `sink` (when
// there is one). Returns false, with *problem saying why, when one cannot
// be read.
bool read_sprites(InputFile* in, const BlockPlace& place, uint16_t count, SpriteTable* sprites,
                  BlockSink* sink, ScanPath scan, Report& report, Problem* problem);

// Releases the block's table, keeping its memory for the next block.
void release_block(GrdBlock* block);
