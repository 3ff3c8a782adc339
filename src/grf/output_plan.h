// Where a run's blocks go: the name and GRFID of the file each block is
// written into, decided from the settings and the blocks met before it. The
// converting stages write where it says, and the preview and the page (through
// the run's events) tell what it says, so that the naming and the numbering
// live here only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/report.h"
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

// Where a block goes. A run never writes over a file it wrote itself: when
// the name its block would have (x.grd block 1: x1.grf) is held by a file of
// the run, the block goes into that name with "_2" added (x1_2.grf), or
// "_3" and so on, the first that no file of the run holds.
struct BlockFile {
  std::string name;   // the file the block goes into; empty when none
  std::string taken;  // the name it would have had, when a file of the run holds it
  BlockRef holder;    // then the block that file holds
};

// A name as it is compared with the names of the run's files: ASCII letters
// in one case and "." folders and doubled separators left out, since
// Windows and macOS take X.grf, ./x.grf and x.grf for one file. The same on
// every system, so that a run names its files alike everywhere.
std::string name_key(const std::string& name);

class OutputPlan {
 public:
  // A plan for a run that writes no file (a listing) answers no file.
  OutputPlan() = default;
  explicit OutputPlan(const OutputOptions& options);

  // The blocks met from now on are of input `input`, its place in the run's
  // list of inputs. Inputs are told apart by that number alone: a caller may
  // hold copies of their paths, at addresses of its own.
  void start_input(int input);

  // A block with sprites of the input started is met: block `index`. Inputs
  // come one after the other, in the run's order.
  void start_block(int index);

  // Where block `index` of `input` goes, given the files written so far.
  BlockFile place(const std::string& input, int index) const;

  // The file block `index` of `input` goes into; empty when none.
  std::string file_for(const std::string& input, int index) const {
    return place(input, index).name;
  }

  // A file of the run now stands under `name`, holding block `index` of
  // `input`: no later block goes into it.
  void wrote(const std::string& name, const std::string& input, int index);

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
  std::string first_input_;     // a single file is named after it
  GrfIdentity input_identity_;  // with the GRFID of the input being read
  int reading_ = 0;             // the input started
  int met_ = -1;                // the input of the last block met; -1 before any
  int blocks_ = 0;              // blocks of that input so far
  // The files written so far, keyed so that names alike but for letter
  // case or "." folders are one.
  std::map<std::string, BlockRef> written_;
};
