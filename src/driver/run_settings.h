// The run-wide settings, filled from the command line. The driver hands each
// layer below it only the part it uses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "grf/identity.h"
#include "grf/output_stage.h"

struct RunSettings {
  bool show_sprites = false;   // list the sprites, write nothing
  bool one_grf = false;        // one file for every block of every input
  bool no_map = false;         // keep the sprite numbers of the base files
  bool replace = false;        // an existing output file is replaced
  bool mark_palette = false;   // every file says the palette its sprites were drawn in
  bool grfid_given = false;    // the command line set the GRFID (-g)
  bool ids_per_input = false;  // see OutputOptions
  // Read and renumber every block and tell where each would go and where
  // its sprites lie, writing nothing (the page's look at a patch before it
  // is converted; no option sets it).
  bool preview = false;
  // Only the blocks drawn in this palette are read into the run, the rest
  // left to another: a file is drawn in one palette (the players' door; no
  // option sets it).
  std::optional<MarkedPalette> only_palette;
  GrfIdentity identity;             // GRFID, name and description, with their defaults
  std::vector<std::string> inputs;  // in command-line order
  std::optional<std::string> output_name;
};

// What the converting stages need of the settings.
OutputOptions output_options(const RunSettings& settings);
