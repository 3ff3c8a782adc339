// A GRD input as a source of blocks: opened once, its GRD data located on
// the same handle, then read block after block until something ends it.
#pragma once

#include <string>

#include "common/problem.h"
#include "common/report.h"
#include "grd/reader.h"
#include "io/input_file.h"

// Move-only: the input closes when the source goes.
struct GrdSource {
  std::string path;  // as the user named it, for problems
  InputFile in;
  int blocks_read = 0;     // blocks handed out so far
  bool reachable = false;  // whether the recorded start of the GRD data could be reached
};

// Opens path and finds where its GRD data starts. When it cannot be
// opened, a fault that ends the run, saying why.
Outcome open_grd_source(const std::string& path, GrdSource* source);

// Reads the next block into *block, its sprites through `sink`, setting *handed_over when a table
// was handed over (see read_block for what is kept and reported). A first block that does not start
// with the GRD magic is a fault that ends the run (the input holds no GRD data); after a good
// block, anything but the magic ends the input quietly. A failed read is a fault that ends the
// input, or the run before the first block.
Outcome read_next_block(GrdSource* source, GrdBlock* block, bool* handed_over, Report& report,
                        const ReadOptions& options = {}, BlockSink* sink = nullptr);
