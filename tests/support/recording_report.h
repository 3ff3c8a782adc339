// A reporter for tests below the top: it keeps what a run tells as values,
// so that a test states a behaviour (which problem, which block, which
// events in which order) without going through the console's English.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "common/report.h"

namespace grdtest {

class RecordingReport : public Report {
 public:
  // Every event in order, one word or two each, ";"-separated: "opening x.grd;
  // from trgc; reading 3; items 3/3; done; ...". A problem shows as
  // "problem" and is kept whole in `problems`.
  std::string events;
  std::vector<Problem> problems;
  std::vector<BlockSummary> blocks;  // their string views point into the run's data
  std::vector<std::string> files_written;

  void tell(const Event& event) override {
    std::visit([this](const auto& e) { on(e); }, event);
  }

 private:
  void on(const ProblemFound& e) {
    problems.push_back(e.problem);
    add("problem");
  }
  void on(const OpeningInput& e) { add("opening " + std::string(e.path)); }
  void on(const GeneratedFrom& e) { add("from " + std::string(e.base_name)); }
  void on(const ReadingSprites& e) { add("reading " + std::to_string(e.count)); }
  void on(const UsingClimateMap& e) { add("map " + std::string(e.map_name)); }
  void on(const BlockSummary& block) {
    blocks.push_back(block);
    add("block " + std::to_string(block.index));
  }
  void on(const BlockSprites&) {}
  void on(const SpritesListed& e) { add("listed " + std::to_string(e.sprites.size())); }
  void on(const BlockReleased&) { add("released"); }
  // Counts told while a loop runs follow one another; only where they got
  // to is kept, so that a test does not depend on how often they are told.
  void on(const ItemsReached& e) {
    if (items_at_ != std::string::npos) {
      events.erase(items_at_);
    } else {
      if (!events.empty()) events += "; ";
      items_at_ = events.size();
    }
    events += "items " + std::to_string(e.reached) + "/" + std::to_string(e.count);
  }
  void on(const ItemsDone&) { add("done"); }
  void on(const GrfidReserved&) { add("reserved"); }
  void on(const WaitingForTempFile&) { add("waiting"); }
  void on(const Renaming& e) { add("renaming " + std::string(e.from) + " " + std::string(e.to)); }
  void on(const FileWritten& e) {
    files_written.emplace_back(e.name);
    add("written " + std::string(e.name));
  }
  void on(const GrfidsShared& e) { add("shared " + std::to_string(e.shared.size())); }
  void on(const DosPaletteUnmarked& e) { add("dos unmarked " + std::to_string(e.files.size())); }
  void on(const BlockNotWritten& e) { add("no file " + std::to_string(e.index)); }
  void on(const NameTaken& e) {
    add("name taken " + std::string(e.taken) + " " + std::string(e.name));
  }
  void on(const SpritesLeftOut& e) {
    for (const LeftOutSprites& f : e.files)
      add("left out " + f.base_name + " " + std::to_string(f.count));
  }
  void on(const PalettesMixed&) { add("palettes mixed"); }
  void on(const PalettesParted& e) { add("palettes parted " + std::string(e.input)); }
  void on(const RunEnded&) { add("ended"); }

  void add(const std::string& event) {
    items_at_ = std::string::npos;
    if (!events.empty()) events += "; ";
    events += event;
  }

  size_t items_at_ = std::string::npos;  // where the loop's count under way is kept
};

}  // namespace grdtest
