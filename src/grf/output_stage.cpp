#include "grf/output_stage.h"

#include "grf/commit.h"
#include "grf/layout.h"

bool begin_shared_output(OutputState* state, const OutputOptions& options, Report& report) {
  // The blocks of every input follow: written behind their reading.
  if (!open_temp_output(&state->file, Writing::kBehind, report)) return false;
  state->total = write_grf_header(&state->file, 0, 0, options.identity);
  return true;
}

OutputStep output_block(OutputState* state, const SpriteTable& sprites, const RecordStore& records,
                        uint8_t climate, const std::string& input_path, int block_index,
                        const OutputOptions& options, Report& report) {
  if (options.one_grf) {
    // Climate conditions go on each run, since blocks of several climates share the file.
    state->total += write_grf_body(&state->file, sprites, records, climate, report);
    return OutputStep::kNextBlock;
  }
  // Committed right after its block: nothing to write it behind.
  if (!open_temp_output(&state->file, Writing::kInPlace, report)) return OutputStep::kFailRun;
  uint32_t total = write_grf_header(&state->file, climate, block_index, options.identity);
  total += write_grf_body(&state->file, sprites, records, 0, report);
  finish_grf(&state->file, total);
  std::string name = make_output_name(input_path, options.output_name, block_index);
  if (!commit_output(&state->file, name, options.replace, report)) return OutputStep::kStopInput;
  return OutputStep::kNextBlock;
}

bool finish_shared_output(OutputState* state, const std::string& first_input,
                          const OutputOptions& options, Report& report) {
  finish_grf(&state->file, state->total);
  std::string name = make_output_name(first_input, options.output_name, 0);
  return commit_output(&state->file, name, options.replace, report);
}
