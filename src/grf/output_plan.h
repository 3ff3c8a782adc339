// Where a run's blocks go: the name and GRFID of the file each block is
// written into, decided from the settings and the blocks met before it. The
// converting stages write where it says, and the preview and the page (through
// the run's events) tell what it says, so that the naming and the numbering
// live here only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "grf/identity.h"

// What the converting stages are told by the run.
struct OutputOptions {
  GrfIdentity identity;
  bool one_grf = false;       // one file for every block of every input
  bool replace = false;       // an existing file of the final name is replaced
  bool mark_palette = false;  // every file says its sprites' palette
  // Per block, each input's files take GRFIDs after those of the input
  // before it (its bytes 3 and 4 counted on by its blocks, at least one),
  // so that files of several inputs never share one.
  bool ids_per_input = false;
  std::optional<std::string> output_name;  // instead of the input's name
  std::vector<std::string> inputs;         // in command-line order
};

class OutputPlan {
 public:
  // A plan for a run that writes no file (a listing) answers no file.
  OutputPlan() = default;
  explicit OutputPlan(const OutputOptions& options);

  // A block with sprites is met: block `index` of `input`. Inputs come one
  // after the other, in the run's order.
  void start_block(const std::string& input, int index);

  // The file block `index` of `input` goes into; empty when none.
  std::string file_for(const std::string& input, int index) const;

  // The GRFID of the file that block `index` of the input being read goes
  // into; none when no file.
  std::optional<std::array<uint8_t, 4>> grfid_for(int index) const;

  // Where the GRFIDs of an input after the last one met would start, with
  // an ID range per input (as ids_per_input steps them); one file for all
  // keeps its one ID.
  std::optional<std::array<uint8_t, 4>> next_input_grfid() const;

  // The identity the files of the input being read start from.
  const GrfIdentity& input_identity() const { return input_identity_; }

 private:
  bool makes_files_ = false;
  bool one_grf_ = false;
  bool ids_per_input_ = false;
  std::optional<std::string> output_name_;
  std::string first_input_;             // a single file is named after it
  GrfIdentity input_identity_;          // with the GRFID of the input being read
  const std::string* input_ = nullptr;  // the input of the last block met
  int blocks_ = 0;                      // blocks of that input so far
};
