#include "grf/output_stage.h"

#include "grf/commit.h"
#include "grf/layout.h"

bool begin_shared_output(OutputState* state, const RunSettings& settings) {
  if (!open_temp_output(&state->file)) return false;
  state->total = write_grf_header(&state->file, 0, 0, settings);
  return true;
}

OutputStep output_block(OutputState* state, const SpriteTable& sprites, uint8_t climate,
                        const std::string& input_path, int block_index,
                        const RunSettings& settings) {
  if (settings.one_grf) {
    // Climate conditions go on each run, since blocks of several climates share the file.
    state->total += write_grf_body(&state->file, sprites, climate);
    return OutputStep::kNextBlock;
  }
  if (!open_temp_output(&state->file)) return OutputStep::kFailRun;
  uint32_t total = write_grf_header(&state->file, climate, block_index, settings);
  total += write_grf_body(&state->file, sprites, 0);
  finish_grf(&state->file, total);
  std::string name = make_output_name(input_path, settings.output_name, block_index);
  if (!commit_output(&state->file, name, settings.force_delete)) return OutputStep::kStopInput;
  return OutputStep::kNextBlock;
}

bool finish_shared_output(OutputState* state, const RunSettings& settings) {
  finish_grf(&state->file, state->total);
  std::string name = make_output_name(settings.inputs.front(), settings.output_name, 0);
  return commit_output(&state->file, name, settings.force_delete);
}
