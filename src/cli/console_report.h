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

  void tell(const Event& event) override;

  // For several runs that make one drop: the files are told once, by
  // tell_made after the last run, not at the end of each.
  void hold_made() { made_held_ = true; }
  void tell_made() const;

 private:
  struct Made {
    std::string name;
    std::array<uint8_t, 4> grfid;
    MarkedPalette palette;
  };

  // Says each event (console_report.cpp): one specialisation per kind of
  // event, so that a new kind does not link until it is given its words there.
  struct Say;
  void draw_bars(int percent, uint32_t times);

  uint32_t drawn_ = 0;  // items of the loop under way whose bars are drawn
  int last_flushed_percent_ = -1;
  bool for_players_ = false;
  bool made_held_ = false;
  std::vector<Made> made_;  // files written, when told for players
};

// A loop's bar stands at i * 100 / (count - 1) percent before item i of
// count (count > 1), integer arithmetic.
inline int percent_before(uint32_t i, uint32_t count) {
  return static_cast<int>(static_cast<uint64_t>(i) * 100 / (count - 1));
}

// The first item whose bar stands above `percent`; count when none does.
inline uint32_t first_item_above(int percent, uint32_t count) {
  if (percent >= 100) return count;
  return static_cast<uint32_t>((static_cast<uint64_t>(percent + 1) * (count - 1) + 99) / 100);
}

// A GRFID as eight hex digits, as the tool writes it everywhere.
std::string hex_grfid(const std::array<uint8_t, 4>& grfid);

// The notes on sprites the game has no place for, as the console says them
// (newline included) and the page shows them.
std::string left_out_text(const LeftOutSprites& left_out);
std::string block_not_written_text(const BlockNotWritten& block);
std::string name_taken_text(const NameTaken& taken);

// The command line's texts.
void print_banner();
void print_usage();  // followed by one more newline
// For a run in a console window of its own (see Launch); the first only
// when it was given no arguments, double-clicked in Explorer.
void print_how_to_give_a_patch();
void print_press_enter();
void print_file_argument(std::string_view argument);
void print_name(std::string_view name);
void print_description(std::string_view description);
void print_maps_off_warning();
void print_no_input();
void print_panic_out_of_memory();
