// What a run tells its user, as facts. The layers below the driver call
// these and never print; ConsoleReport (console_report.h) holds every text,
// so that the wording, and what a name read from an input may do to a
// terminal, is decided in one file.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/sprite_entry.h"

class Report {
 public:
  virtual ~Report() = default;

  // Inputs.
  virtual void opening_input(std::string_view path) = 0;
  virtual void cannot_open(std::string_view path, int error) = 0;
  virtual void cannot_read(std::string_view path, int error) = 0;
  virtual void not_grd_data() = 0;

  // Blocks as they are read. `input` and `block_index` say where a rejected
  // block stands; `fault` says in a few words what is wrong with it.
  virtual void unknown_version(int version) = 0;
  virtual void no_memory_for_base_name() = 0;
  virtual void out_of_memory() = 0;
  virtual void generated_from(std::string_view base_name) = 0;
  virtual void reading_sprites(int count) = 0;
  virtual void block_rejected(std::string_view input, int block_index, std::string_view fault) = 0;
  virtual void sprite_rejected(std::string_view input, int block_index, int sprite,
                               std::string_view fault) = 0;
  virtual void block_released() = 0;

  // Items of a long loop: percent (0 to 100) before each item, when there
  // are at least two; items_done once after the loop, always.
  virtual void progress(int percent) = 0;
  virtual void items_done() = 0;

  // Renumbering and listing.
  virtual void using_climate_map(std::string_view map_name) = 0;
  virtual void sprite_listing(const SpriteTable& sprites) = 0;

  // Checks that refuse a whole conversion before any file is made.
  virtual void identity_too_long(uint32_t size, uint32_t limit) = 0;
  virtual void input_is_temp_file(std::string_view path, std::string_view temp_name) = 0;
  // Said once those checks passed, before any file is made: the GRFID starts
  // with FF, which the game keeps for its own files.
  virtual void grfid_is_reserved() = 0;

  // Output files.
  virtual void waiting_for_temp_file(std::string_view temp_name) = 0;
  virtual void cannot_remove_stale_temp(int error) = 0;
  virtual void cannot_write(std::string_view path, int error) = 0;
  virtual void renaming(std::string_view from, std::string_view to) = 0;
  virtual void rename_failed(int error) = 0;
};
