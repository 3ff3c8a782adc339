// What becomes of the blocks of a run: the stage a run hands every block to,
// made once for the run's mode, at the end of the run's chain. The
// converting stages write one GRF file per block, or one GRF file that
// collects every block of every input, where the run's OutputPlan says,
// telling it of each block they start.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chain/sprite_sink.h"
#include "common/problem.h"
#include "common/report.h"
#include "common/sprite_entry.h"
#include "grf/identity.h"
#include "grf/output_plan.h"
#include "io/buffer_pool.h"

// The palette a block's sprites were drawn in, as a file would say it.
MarkedPalette palette_of(std::string_view base_name);

// Counts `block`, generated from `base_name`, among the blocks of its
// palette in `seen`, unless none of its sprites is kept anywhere: a block of
// nothing but left-out sprites brings no colours into a file.
void count_palette(MixedPalettes* seen, std::string_view base_name, const SpriteTable& sprites,
                   BlockRef block);

// A block read whole, renumbered and grouped into runs.
struct OutputBlock {
  const SpriteTable& sprites;
  uint8_t climate;             // 0: no climate condition
  const std::string& input;    // the input it was read from
  int index;                   // within its input, counted from 0
  int64_t sprites_offset;      // where in the input its first sprite entry starts
  std::string_view base_name;  // of the base GRF file it was generated from
};

// The last stage of a run's chain, one for the run's mode: it takes each
// block's sprites as they come (SpriteSink), then the block read whole.
class OutputStage : public SpriteSink {
 public:
  // Before the first input. A fault ends the run before any block is read.
  virtual Outcome begin(Report& report) = 0;

  void start_block(const BlockStart&) override {}
  void take_sprite(const SpriteEntry&, const uint8_t* /*record*/, bool /*starts_run*/,
                   const io::Lease& /*buffer*/) override {}

  // Takes one block, read whole; everything the stage tells of it is told
  // here, after its reading. Once this returns, the block may be released.
  // A fault that ends the input leaves the block to its caller unreleased.
  virtual Outcome add_block(const OutputBlock& block, Report& report) = 0;

  // After every read of a block that did not end in add_block: the block
  // started, if any, was rejected while it was read, and nothing of it
  // stays; a stage that started none keeps all it has. A file that could not
  // be written as far as the block went is a fault that ends the run, as it
  // would have been at add_block.
  virtual Outcome drop_block() { return Outcome::go_on(); }

  // After the last input; `faulted`: a block or an input of the run was
  // rejected.
  virtual Outcome end(Report& report, bool faulted) = 0;

  // The problems met that end nothing (a stale temporary file that could not
  // be removed, an old file kept), handed over once for the caller to tell:
  // after begin, before add_block and after end. The stage tells none
  // itself; those of a dropped block go with it.
  virtual std::vector<Problem> take_problems() { return {}; }

  // The run stops early: a file being written goes, unnamed.
  virtual void abandon() = 0;
};

// The converting stage the options ask for, writing where `plan` says and
// telling it of every block started and every file written (the plan
// outlives the stage; its caller tells it of each input).
std::unique_ptr<OutputStage> make_output_stage(const OutputOptions& options, OutputPlan& plan);
