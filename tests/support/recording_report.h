// A reporter for tests below the top: it keeps what a run tells as values,
// so that a test states a behaviour (which problem, which block, which
// events in which order) without going through the console's English.
#pragma once

#include <string>
#include <vector>

#include "common/report.h"

namespace grdtest {

class RecordingReport : public Report {
 public:
  // Every event in order, one word or two each, ";"-separated: "opening x.grd;
  // from trgc; reading 3; progress 0; progress 50; progress 100; done; ...".
  // A problem shows as "problem" and is kept whole in `problems`.
  std::string events;
  std::vector<Problem> problems;
  std::vector<BlockSummary> blocks;  // their string views point into the run's data
  std::vector<std::string> files_written;

  void problem(const Problem& p) override {
    problems.push_back(p);
    add("problem");
  }
  void opening_input(std::string_view path) override { add("opening " + std::string(path)); }
  void generated_from(std::string_view base_name) override {
    add("from " + std::string(base_name));
  }
  void reading_sprites(int count) override { add("reading " + std::to_string(count)); }
  void using_climate_map(std::string_view map_name) override {
    add("map " + std::string(map_name));
  }
  void block_ready(const BlockSummary& block) override {
    blocks.push_back(block);
    add("block " + std::to_string(block.index));
  }
  void block_released() override { add("released"); }
  void progress(int percent) override { add("progress " + std::to_string(percent)); }
  void items_done() override { add("done"); }
  void grfid_is_reserved() override { add("reserved"); }
  void waiting_for_temp_file(std::string_view) override { add("waiting"); }
  void renaming(std::string_view from, std::string_view to) override {
    add("renaming " + std::string(from) + " " + std::string(to));
  }
  void file_written(std::string_view name, const std::array<uint8_t, 4>&, MarkedPalette) override {
    files_written.emplace_back(name);
    add("written " + std::string(name));
  }
  void grfids_shared(const std::vector<SharedGrfid>& shared) override {
    add("shared " + std::to_string(shared.size()));
  }
  void dos_palette_unmarked(const std::vector<std::string>& files) override {
    add("dos unmarked " + std::to_string(files.size()));
  }
  void palettes_mixed(const MixedPalettes&) override { add("palettes mixed"); }
  void run_ended(RunOutcome) override { add("ended"); }

 private:
  void add(const std::string& event) {
    if (!events.empty()) events += "; ";
    events += event;
  }
};

}  // namespace grdtest
