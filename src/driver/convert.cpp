#include "driver/convert.h"

#include <memory>
#include <optional>

#include "driver/listing.h"
#include "driver/preview.h"
#include "grd/source.h"
#include "grf/output_stage.h"
#include "grf/palette_filter.h"
#include "renumber/climate_maps.h"
#include "renumber/renumber_stage.h"

namespace {

// The run's chain, wired once: the reader hands each sprite to `head`, and
// from there it goes down the stages to the output stage without passing
// through the driver. The driver hands each block read whole to the stage,
// and tells what the stages hand back.
struct RunState {
  OutputPlan plan;  // before the stage, which writes where it says
  std::unique_ptr<OutputStage> stage;
  std::optional<RenumberStage> renumber;      // hands the sprites to the stage
  std::optional<PaletteFilter> only_palette;  // in front of renumber, when the run takes one
  BlockSink* head = nullptr;                  // the first stage
  ReadOptions reading;
  // The current block. A table that the stage stopped is held (`held`)
  // until a later block replaces it or the run ends, and only then let go
  // of with its message.
  GrdBlock block;
  bool held = false;
  bool faulted = false;   // a problem was met that did not stop the run
  LeftOutTally left_out;  // of the blocks read whole
};

// Lets go of the current block's table, saying so when one was held.
void release(RunState* run, Report& report) {
  release_block(&run->block);
  if (run->held) report.tell(BlockReleased{});
  run->held = false;
}

// Reports the problem an outcome carries, if any, and passes the outcome on.
Outcome noted(Outcome outcome, RunState* run, Report& report) {
  if (outcome.faulted) {
    report.tell(ProblemFound{outcome.problem, outcome.reach});
    run->faulted = true;
  }
  return outcome;
}

// Tells the problems the stage met that end nothing.
void tell_met(RunState* run, Report& report) {
  for (const Problem& problem : run->stage->take_problems()) report.tell(ProblemFound{problem});
}

// Hands a block read whole to the stage; its table is released unless the
// stage stops the input. Everything said of it is said here, after its
// reading, however far its sprites went on their way meanwhile.
Outcome handle_block(const std::string& path, RunState* run, Report& report) {
  GrdBlock& block = run->block;
  const Renumbering& renumbering = run->renumber->renumbering();
  if (renumbering.map) report.tell(UsingClimateMap{renumbering.map->base_name});
  uint8_t climate = climate_of(renumbering);
  run->left_out.add(renumbering, block.sprites);
  std::string file = run->plan.file_for(path, block.index);
  report.tell(BlockSummary{.input = path,
                           .index = block.index,
                           .base_name = block.base_name,
                           .climate = climate,
                           .sprites = static_cast<uint32_t>(block.sprites.size()),
                           .output_name = file,
                           .grfid = run->plan.grfid_for(block.index)});
  tell_met(run, report);
  Outcome added = run->stage->add_block(
      {block.sprites, climate, path, block.index, block.sprites_offset, block.base_name}, report);
  if (!added.goes_on()) return added;
  release(run, report);
  return added;
}

// Input `input` of the settings' list, at `path`.
Outcome convert_input(const std::string& path, int input, RunState* run, Report& report) {
  report.tell(OpeningInput{path});
  run->plan.start_input(input);
  GrdSource source;
  Outcome opened = noted(open_grd_source(path, &source), run, report);
  if (!opened.goes_on()) return opened;
  for (;;) {
    bool handed_over = false;
    Outcome read =
        read_next_block(&source, &run->block, &handed_over, report, run->reading, run->head);
    // A block cut short leaves nothing of itself, before its fault is told;
    // a file that could not be written as far as it went ends the run after
    // that.
    Outcome dropped = read.goes_on() ? Outcome::go_on() : run->stage->drop_block();
    noted(read, run, report);
    if (handed_over) run->held = true;
    if (!dropped.goes_on()) return noted(dropped, run, report);
    if (!read.goes_on()) return read;
    if (run->only_palette && run->only_palette->passed_over()) {
      release(run, report);
      continue;
    }
    Outcome handled = noted(handle_block(path, run, report), run, report);
    if (!handled.goes_on()) return handled;
  }
}

}  // namespace

RunOutcome convert_inputs(const RunSettings& settings, Report& report) {
  RunState run;
  if (settings.show_sprites) {
    run.stage = make_listing_stage();
  } else {
    OutputOptions options = output_options(settings);
    run.plan = OutputPlan(options);
    run.stage = settings.preview ? make_preview_stage(options, run.plan)
                                 : make_output_stage(options, run.plan);
  }
  run.head = &run.renumber.emplace(settings.no_map ? Mapping::kOff : Mapping::kUse, *run.stage);
  if (settings.only_palette)
    run.head = &run.only_palette.emplace(*settings.only_palette, *run.head);
  RunOutcome outcome = RunOutcome::kFailed;
  Outcome begun = run.stage->begin(report);
  tell_met(&run, report);
  if (noted(std::move(begun), &run, report).goes_on()) {
    outcome = RunOutcome::kCompleted;
    for (size_t i = settings.inputs.size(); i-- > 0;) {
      if (convert_input(settings.inputs[i], static_cast<int>(i), &run, report).reach ==
          Reach::kRun) {
        // The run ends on the spot, and an unfinished temporary file with it.
        run.stage->abandon();
        outcome = RunOutcome::kFailed;
        break;
      }
    }
    if (outcome != RunOutcome::kFailed) {
      Outcome ended = run.stage->end(report, run.faulted);
      tell_met(&run, report);
      noted(std::move(ended), &run, report);
      release(&run, report);
      if (!run.left_out.files.empty()) report.tell(SpritesLeftOut{run.left_out.files});
      if (run.faulted) outcome = RunOutcome::kFaulted;
    }
  }
  report.tell(RunEnded{outcome, run.plan.next_input_grfid()});
  return outcome;
}
