// The tool's words: every sentence it prints on standard output, for the
// run's events and problems (ConsoleReport) and for the command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/report.h"

class ConsoleReport : public Report {
 public:
  // For a player who dropped files on the program: the run ends with each
  // file's ID and palette and the steps that put the files in the game.
  explicit ConsoleReport(bool for_players = false) : for_players_(for_players) {}

  void problem(const Problem& problem) override;
  void opening_input(std::string_view path) override;
  void generated_from(std::string_view base_name) override;
  void reading_sprites(int count) override;
  void using_climate_map(std::string_view map_name) override;
  void block_released() override;
  void progress(int percent) override;
  void progress_again(int percent, uint32_t times) override;
  void items_done() override;
  void grfid_is_reserved() override;
  void waiting_for_temp_file(std::string_view temp_name) override;
  void renaming(std::string_view from, std::string_view to) override;
  void grfids_shared(const std::vector<SharedGrfid>& shared) override;
  void dos_palette_unmarked(const std::vector<std::string>& files) override;
  void palettes_mixed(const MixedPalettes& mixed) override;
  void file_written(std::string_view name, const std::array<uint8_t, 4>& grfid,
                    MarkedPalette palette) override;
  void run_ended(RunOutcome outcome) override;

 private:
  struct Made {
    std::string name;
    std::array<uint8_t, 4> grfid;
    MarkedPalette palette;
  };

  int last_flushed_percent_ = -1;
  bool for_players_ = false;
  std::vector<Made> made_;  // files written, when told for players
};

// The line that tells the problem, without its newline.
std::string problem_text(const Problem& problem);

// A GRFID as eight hex digits, as the tool writes it everywhere.
std::string hex_grfid(const std::array<uint8_t, 4>& grfid);

// The command line's texts.
void print_banner();
void print_usage();  // followed by one more newline
// For a run in a console window of its own (see Launch).
void print_how_to_give_a_patch();
void print_press_enter();
void print_file_argument(std::string_view argument);
void print_name(std::string_view name);
void print_description(std::string_view description);
void print_maps_off_warning();
void print_no_input();
void print_panic_out_of_memory();
