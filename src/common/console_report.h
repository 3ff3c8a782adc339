// The run's messages as the user reads them on standard output.
#pragma once

#include "common/report.h"

// Turns each event of a run into text on standard output, all through one stdio buffer, so
// messages, bars and listings keep their order. Only progress keeps state between calls: it
// redraws its line with a carriage return until items_done ends it.
class ConsoleReport : public Report {
 public:
  void opening_input(std::string_view path) override;
  void cannot_open(std::string_view path, int error) override;
  void cannot_read(std::string_view path, int error) override;
  void not_grd_data() override;
  void unknown_version(int version) override;
  void no_memory_for_base_name() override;
  void out_of_memory() override;
  void generated_from(std::string_view base_name) override;
  void reading_sprites(int count) override;
  void block_rejected(std::string_view input, int block_index, std::string_view fault) override;
  void sprite_rejected(std::string_view input, int block_index, int sprite,
                       std::string_view fault) override;
  void block_released() override;
  // Takes 0 to 100; a cell of the 25 stands for 4 percent, rounded down, so 50 fills 12.
  void progress(int percent) override;
  void items_done() override;
  void using_climate_map(std::string_view map_name) override;
  void sprite_listing(const SpriteTable& sprites) override;
  void identity_too_long(uint32_t size, uint32_t limit) override;
  void input_is_temp_file(std::string_view path, std::string_view temp_name) override;
  void grfid_is_reserved() override;
  void waiting_for_temp_file(std::string_view temp_name) override;
  void cannot_remove_stale_temp(int error) override;
  void cannot_write(std::string_view path, int error) override;
  void renaming(std::string_view from, std::string_view to) override;
  void rename_failed(int error) override;

 private:
  // Starts at -1, which no percentage equals, so a terminal's first bar is flushed even at 0.
  int last_flushed_percent_ = -1;
};
