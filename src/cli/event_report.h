// The run told as events for a program rather than a person: one JSON
// object per event, handed to a sink as it happens. The page's build passes
// them to the page, which so learns of inputs, blocks, files, problems and
// progress without reading the console's English.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/report.h"

class EventReport : public Report {
 public:
  using Sink = std::function<void(std::string_view json)>;
  explicit EventReport(Sink sink) : sink_(std::move(sink)) {}

  void problem(const Problem& problem) override;
  void opening_input(std::string_view path) override;
  void generated_from(std::string_view base_name) override;
  void reading_sprites(int count) override;
  void using_climate_map(std::string_view map_name) override;
  void block_ready(const BlockSummary& block) override;
  void block_sprites(const BlockSprites& block) override;
  void block_released() override;
  void progress(int percent) override;
  void items_done() override;
  void grfid_is_reserved() override;
  void waiting_for_temp_file(std::string_view temp_name) override;
  void renaming(std::string_view from, std::string_view to) override;
  void file_written(std::string_view name, const std::array<uint8_t, 4>& grfid,
                    MarkedPalette palette) override;
  void grfids_shared(const std::vector<SharedGrfid>& shared) override;
  void dos_palette_unmarked(const std::vector<std::string>& files) override;
  void palettes_mixed(const MixedPalettes& mixed) override;
  void run_ended(RunOutcome outcome) override;

 private:
  Sink sink_;
  // A loop's progress is told in steps of at least 10 points: every event
  // costs the page a call across into JavaScript, and a patch of a hundred
  // thousand sprites made tens of thousands of them.
  int last_percent_ = -1;
};

// Tells every event to two reporters in turn.
class BothReports : public Report {
 public:
  BothReports(Report& first, Report& second) : first_(first), second_(second) {}

  void problem(const Problem& p) override {
    first_.problem(p);
    second_.problem(p);
  }
  void opening_input(std::string_view path) override {
    first_.opening_input(path);
    second_.opening_input(path);
  }
  void generated_from(std::string_view name) override {
    first_.generated_from(name);
    second_.generated_from(name);
  }
  void reading_sprites(int count) override {
    first_.reading_sprites(count);
    second_.reading_sprites(count);
  }
  void using_climate_map(std::string_view name) override {
    first_.using_climate_map(name);
    second_.using_climate_map(name);
  }
  void block_ready(const BlockSummary& b) override {
    first_.block_ready(b);
    second_.block_ready(b);
  }
  void block_sprites(const BlockSprites& b) override {
    first_.block_sprites(b);
    second_.block_sprites(b);
  }
  void block_released() override {
    first_.block_released();
    second_.block_released();
  }
  void progress(int percent) override {
    first_.progress(percent);
    second_.progress(percent);
  }
  void progress_again(int percent, uint32_t times) override {
    first_.progress_again(percent, times);
    second_.progress_again(percent, times);
  }
  void items_done() override {
    first_.items_done();
    second_.items_done();
  }
  void grfid_is_reserved() override {
    first_.grfid_is_reserved();
    second_.grfid_is_reserved();
  }
  void waiting_for_temp_file(std::string_view name) override {
    first_.waiting_for_temp_file(name);
    second_.waiting_for_temp_file(name);
  }
  void renaming(std::string_view from, std::string_view to) override {
    first_.renaming(from, to);
    second_.renaming(from, to);
  }
  void file_written(std::string_view name, const std::array<uint8_t, 4>& grfid,
                    MarkedPalette palette) override {
    first_.file_written(name, grfid, palette);
    second_.file_written(name, grfid, palette);
  }
  void grfids_shared(const std::vector<SharedGrfid>& shared) override {
    first_.grfids_shared(shared);
    second_.grfids_shared(shared);
  }
  void dos_palette_unmarked(const std::vector<std::string>& files) override {
    first_.dos_palette_unmarked(files);
    second_.dos_palette_unmarked(files);
  }
  void palettes_mixed(const MixedPalettes& mixed) override {
    first_.palettes_mixed(mixed);
    second_.palettes_mixed(mixed);
  }
  void run_ended(RunOutcome outcome) override {
    first_.run_ended(outcome);
    second_.run_ended(outcome);
  }

 private:
  Report& first_;
  Report& second_;
};

// A problem's kind as events name it ("not_grd_data").
const char* problem_kind_name(ProblemKind kind);

// What the page takes from the tool rather than writing it again: the
// version, the temporary file's name and the identity's defaults, as one
// JSON object.
std::string tool_facts_json();

// Text as a JSON string, quotes included. Bytes that are no UTF-8 (a base
// name read from a patch may hold any) stand for the characters U+0080 to
// U+00FF, so that the result is always valid JSON.
std::string json_string(std::string_view text);
