// Where the blocks of a run go: the stage a run hands every block to, made
// once for the run's mode. The converting stages write one GRF file per
// block, or one GRF file that collects every block of every input.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/problem.h"
#include "common/report.h"
#include "common/sprite_entry.h"
#include "grf/identity.h"
#include "io/buffer_pool.h"

// A block about to be read.
struct BlockStart {
  const std::string& input;    // the input it is read from
  int index;                   // within its input, counted from 0
  uint8_t climate;             // 0: no climate condition
  std::string_view base_name;  // of the base GRF file it was generated from
};

// A block read whole, renumbered and grouped into runs.
struct OutputBlock {
  const SpriteTable& sprites;
  uint8_t climate;           // 0: no climate condition
  const std::string& input;  // the input it was read from
  int index;                 // within its input, counted from 0
  int64_t sprites_offset;    // where in the input its first sprite entry starts
};

class OutputStage {
 public:
  virtual ~OutputStage() = default;

  // Whether the stage writes the sprites' records (a listing needs only
  // their numbers and lengths).
  virtual bool takes_records() const = 0;

  // Before the first input. A fault ends the run before any block is read.
  virtual Outcome begin(Report& report) = 0;

  // The file block `index` of `input` goes into; empty when none.
  virtual std::string file_for(const std::string& input, int index) const = 0;

  // The GRFID of the file that block `index` goes into; none when no file.
  virtual std::optional<std::array<uint8_t, 4>> grfid_for(int index) const = 0;

  // A block with sprites is about to be read: its sprites come next, one by
  // one, and then add_block, or drop_block when it is rejected.
  virtual void start_block(const BlockStart&) {}

  // One sprite of the block started, as it is read, renumbered: the head
  // of a run or the next sprite of the run before. Its record lies in
  // `buffer`, on which the stage takes a lease to keep it. Only for a stage
  // that takes records.
  virtual void take_sprite(const SpriteEntry&, const uint8_t* /*record*/, bool /*starts_run*/,
                           const io::Lease& /*buffer*/) {}

  // Takes one block, read whole; everything the stage tells of it is told
  // here, after its reading. Once this returns, the block may be released.
  // A fault that ends the input leaves the block to its caller unreleased.
  virtual Outcome add_block(const OutputBlock& block, Report& report) = 0;

  // The block started was rejected while it was read: nothing of it stays.
  virtual void drop_block() {}

  // After the last input; `faulted`: a block or an input of the run was
  // rejected.
  virtual Outcome end(Report& report, bool faulted) = 0;

  // The run stops early: a file being written goes, unnamed.
  virtual void abandon() = 0;
};

// What the converting stages are told by the run.
struct OutputOptions {
  GrfIdentity identity;
  bool one_grf = false;                    // one file for every block of every input
  bool replace = false;                    // an existing file of the final name is replaced
  bool mark_palette = false;               // every file says its sprites' palette
  // Per block, each input's files take GRFIDs after those of the input
  // before it (its bytes 3 and 4 counted on by its blocks, at least one),
  // so that files of several inputs never share one.
  bool ids_per_input = false;
  std::optional<std::string> output_name;  // instead of the input's name
  std::vector<std::string> inputs;         // in command-line order
};

// The converting stage the options ask for.
std::unique_ptr<OutputStage> make_output_stage(const OutputOptions& options);
