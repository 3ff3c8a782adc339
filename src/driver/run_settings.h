// The run-wide settings, filled from the command line. The driver hands each
// layer below it only the part it uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "grf/identity.h"
#include "grf/output_stage.h"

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

// The GRFID, name and description the settings give: GRFID bytes 1 and 2
// are the first two bytes of the initials (0 where the text has none), 3 and
// 4 the low bytes of firstbyte and secondbyte.
GrfIdentity grf_identity(const RunSettings& settings);

// What the output stage needs of the settings.
OutputOptions output_options(const RunSettings& settings);
