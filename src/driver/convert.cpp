#include "driver/convert.h"

#include <memory>

#include "driver/listing.h"
#include "driver/preview.h"
#include "grd/source.h"
#include "grf/output_stage.h"
#include "renumber/climate_maps.h"
#include "renumber/runs.h"

namespace {

// What the run carries from one input to the next.
struct RunState {
  OutputPlan plan;  // before the stage, which writes where it says
  std::unique_ptr<OutputStage> stage;
  ReadOptions reading;
  Mapping mapping = Mapping::kUse;
  std::optional<MarkedPalette> only_palette;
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

// Takes a block's sprites as they are read: renumbers them, finds their
// runs, and passes them on to a stage that writes them.
class BlockFeed : public BlockSink {
 public:
  BlockFeed(RunState* run, const std::string& path, int index)
      : run_(run), path_(path), index_(index) {}

  void begin_sprites(std::string_view base_name, uint16_t count) override {
    renumbering_ = start_renumbering(base_name, run_->mapping);
    passed_over_ = run_->only_palette && palette_of(base_name) != *run_->only_palette;
    if (count == 0 || passed_over_) return;
    run_->plan.start_block(index_);
    run_->stage->start_block({path_, index_, climate_of(renumbering_), base_name});
    started_ = true;
  }

  void take(SpriteEntry* entry, const uint8_t* record, const io::Lease& buffer) override {
    if (passed_over_) return;
    renumber(renumbering_, entry);
    if (entry->left_out) return;
    bool starts = starts_run(&grouper_, entry->target_number);
    if (writes_) run_->stage->take_sprite(*entry, record, starts, buffer);
  }

  const Renumbering& renumbering() const { return renumbering_; }
  bool started() const { return started_; }
  bool passed_over() const { return passed_over_; }

 private:
  RunState* run_;
  const std::string& path_;
  int index_;
  bool writes_ = run_->stage->takes_records();
  Renumbering renumbering_;
  RunGrouper grouper_;
  bool started_ = false;      // the stage was told the block starts
  bool passed_over_ = false;  // of a palette the run leaves to another
};

// Hands a block read whole to the stage; its table is released unless the
// stage stops the input. Everything said of it is said here, after its
// reading, however far its sprites went on their way meanwhile.
Outcome handle_block(const std::string& path, const Renumbering& renumbering, RunState* run,
                     Report& report) {
  GrdBlock& block = run->block;
  if (renumbering.map) report.tell(UsingClimateMap{renumbering.map->base_name});
  uint8_t climate = climate_of(renumbering);
  find_runs(&block.sprites);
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
    BlockFeed feed(run, path, source.blocks_read);
    Outcome read = read_next_block(&source, &run->block, &handed_over, report, run->reading, &feed);
    // A block cut short leaves nothing of itself, before its fault is told;
    // a file that could not be written as far as it went ends the run after
    // that.
    Outcome dropped = Outcome::go_on();
    if (feed.started() && !read.goes_on()) dropped = run->stage->drop_block();
    noted(read, run, report);
    if (handed_over) run->held = true;
    if (!dropped.goes_on()) return noted(dropped, run, report);
    if (!read.goes_on()) return read;
    if (feed.passed_over()) {
      release(run, report);
      continue;
    }
    Outcome handled = noted(handle_block(path, feed.renumbering(), run, report), run, report);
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
  run.mapping = settings.no_map ? Mapping::kOff : Mapping::kUse;
  run.only_palette = settings.only_palette;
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
