// The run-wide settings, filled from the command line and read by every stage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct RunSettings {
  bool show_sprites = false;
  bool one_grf = false;
  bool no_map = false;
  bool force_delete = false;
  // GRFID bytes 1 and 2 are the first two bytes of initials.
  std::string initials = std::string("\xFF\xFF", 2);
  int16_t firstbyte = 255;   // low 8 bits give GRFID byte 3
  int16_t secondbyte = 255;  // low 8 bits (plus the block index) give GRFID byte 4
  std::string name;
  std::string description = "Created by DIFFWELD";
  std::vector<std::string> inputs;  // in command-line order
  std::optional<std::string> output_name;
};
