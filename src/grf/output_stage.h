// The converting half of a run: one GRF file per block, or one GRF file that
// collects every block of every input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/record_store.h"
#include "common/report.h"
#include "common/sprite_entry.h"
#include "grf/identity.h"
#include "grf/output_file.h"

// What the output stage is told by the run.
struct OutputOptions {
  GrfIdentity identity;
  bool one_grf = false;                    // one file for every block of every input
  bool replace = false;                    // an existing file of the final name is replaced
  std::optional<std::string> output_name;  // instead of the input's name
};

// The GRF file being written and its record count so far.
struct OutputState {
  OutputFile file;
  uint32_t total = 0;
};

// What the driver does after a block went to the output stage.
enum class OutputStep {
  kNextBlock,  // the block was written (and, per block, committed)
  kStopInput,  // the block's file could not be written or committed: this input ends
  kFailRun,    // the temporary file could not be created: the run fails
};

// One-GRF mode, before the first input: creates the shared file and writes its header.
bool begin_shared_output(OutputState* state, const OutputOptions& options, Report& report);

// Writes one block: in one-GRF mode appended to the shared file, otherwise as
// a file of its own, committed under the name for block `block_index` of
// `input_path`.
OutputStep output_block(OutputState* state, const SpriteTable& sprites, const RecordStore& records,
                        uint8_t climate, const std::string& input_path, int block_index,
                        const OutputOptions& options, Report& report);

// One-GRF mode, after the last input: finishes the shared file and commits it
// under the name of `first_input`. False when it could not be committed.
bool finish_shared_output(OutputState* state, const std::string& first_input,
                          const OutputOptions& options, Report& report);
