// A GRD input as a source of blocks: opened once, its GRD data located on
// the same handle, then read block after block until something ends it.
#pragma once

#include <string>

#include "common/report.h"
#include "grd/input_file.h"
#include "grd/reader.h"

// Move-only: the input closes when the source goes.
struct GrdSource {
  std::string path;  // as the user named it, for messages
  InputFile in;
  int blocks_read = 0;     // blocks handed out so far
  bool reachable = false;  // whether the recorded start of the GRD data could be reached
};

// What read_next_block found.
enum class NextBlock {
  kBlock,      // a block with sprites, now in the caller's GrdBlock
  kEmpty,      // a block that declares no sprites (handed over): the input ends
  kEnd,        // no block follows the last one: the input ends quietly
  kRejected,   // a block that cannot be used, reported: the input ends
  kNoGrdData,  // not even a first block, reported: the input cannot be converted
};

// Opens path and finds where its GRD data starts. False with errno set when
// it cannot be opened; nothing is reported.
bool open_grd_source(const std::string& path, GrdSource* source);

// Reads the next block into *block (see read_block for what is kept and
// reported). A first block that does not start with the GRD magic makes
// kNoGrdData ("Not a valid GRD file."); after a good block, anything but the
// magic ends the input. A failed read is reported, and ends the input as a
// rejection, or as kNoGrdData before the first block.
NextBlock read_next_block(GrdSource* source, GrdBlock* block, Report& report,
                          RecordData records = RecordData::kKeep);
