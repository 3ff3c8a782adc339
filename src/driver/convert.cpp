#include "driver/convert.h"

#include <cerrno>

#include "grd/source.h"
#include "grf/commit.h"
#include "grf/output_stage.h"
#include "renumber/climate_maps.h"
#include "renumber/runs.h"

namespace {

// What the run carries from one input to the next.
struct RunState {
  OutputOptions options;
  TempLock lock;  // declared before the output, so that it is let go after it
  OutputState output;
  GrdBlock block;  // the current block; see GrdBlock for why it outlives its input
};

// How one input ended.
enum class InputOutcome { kDone, kFaulted, kFailRun };

// Lists or converts one block; its table is released unless the output
// stage stops the input, in which case it is held until a later block
// replaces it or the run ends.
InputOutcome handle_block(const std::string& path, const RunSettings& settings, RunState* run,
                          Report& report) {
  GrdBlock& block = run->block;
  Mapping mapping = settings.no_map ? Mapping::kOff : Mapping::kUse;
  uint8_t climate = apply_climate_map(&block.sprites, block.base_name, mapping, report);
  find_runs(&block.sprites);
  if (settings.show_sprites) {
    report.sprite_listing(block.sprites);
  } else {
    switch (output_block(&run->output, block.sprites, block.records, climate, path, block.index,
                         run->options, report)) {
      case OutputStep::kFailRun:
        return InputOutcome::kFailRun;
      case OutputStep::kStopInput:
        return InputOutcome::kFaulted;
      case OutputStep::kNextBlock:
        break;
    }
  }
  if (release_block(&block)) report.block_released();
  return InputOutcome::kDone;
}

InputOutcome convert_input(const std::string& path, const RunSettings& settings, RunState* run,
                           Report& report) {
  report.opening_input(path);
  GrdSource source;
  if (!open_grd_source(path, &source)) {
    report.cannot_open(path, errno);
    return InputOutcome::kFailRun;
  }
  RecordData records = settings.show_sprites ? RecordData::kSkip : RecordData::kKeep;
  for (;;) {
    switch (read_next_block(&source, &run->block, report, records)) {
      case NextBlock::kNoGrdData:
        return InputOutcome::kFailRun;
      case NextBlock::kRejected:
        return InputOutcome::kFaulted;
      case NextBlock::kEmpty:
      case NextBlock::kEnd:
        return InputOutcome::kDone;
      case NextBlock::kBlock:
        break;
    }
    InputOutcome handled = handle_block(path, settings, run, report);
    if (handled != InputOutcome::kDone) return handled;
  }
}

// Refuses, before anything is created, a conversion that could not be
// written or that would destroy one of its own inputs.
bool conversion_is_safe(const RunSettings& settings, const GrfIdentity& identity, Report& report) {
  if (!identity_fits(identity)) {
    report.identity_too_long(identity_payload_size(identity), kMaxIdentityPayload);
    return false;
  }
  for (const std::string& path : settings.inputs) {
    if (is_temp_output(path.c_str())) {
      report.input_is_temp_file(path, kTempName);
      return false;
    }
  }
  return true;
}

// OpenTTD takes every GRFID whose first byte is FF for one of its own files
// and neither lists nor loads such a file, yet FF FF FF FF is the format's
// default: a user who kept it must hear why the game ignores the files.
void note_reserved_grfid(const GrfIdentity& identity, Report& report) {
  if (identity.grfid[0] == 0xFF) report.grfid_is_reserved();
}

}  // namespace

RunOutcome convert_inputs(const RunSettings& settings, Report& report) {
  RunState run;
  run.options = output_options(settings);
  bool converting = !settings.show_sprites;
  if (converting && !conversion_is_safe(settings, run.options.identity, report))
    return RunOutcome::kFailed;
  if (converting) note_reserved_grfid(run.options.identity, report);
  if (converting) lock_temp_output(&run.lock, report);
  bool shared = converting && settings.one_grf;
  if (shared && !begin_shared_output(&run.output, run.options, report)) return RunOutcome::kFailed;
  bool faulted = false;
  for (size_t i = settings.inputs.size(); i-- > 0;) {
    switch (convert_input(settings.inputs[i], settings, &run, report)) {
      case InputOutcome::kFailRun:
        // The run ends on the spot; an unfinished temporary file stays as it
        // is, with what was written so far.
        abandon_output(&run.output.file);
        return RunOutcome::kFailed;
      case InputOutcome::kFaulted:
        faulted = true;
        break;
      case InputOutcome::kDone:
        break;
    }
  }
  if (shared && !finish_shared_output(&run.output, settings.inputs.front(), run.options, report))
    faulted = true;
  if (release_block(&run.block)) report.block_released();
  return faulted ? RunOutcome::kFaulted : RunOutcome::kCompleted;
}
