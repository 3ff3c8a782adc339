/*
 * Copies run-wide settings field by field into the options handed to the output stages.
 */
#include "driver/run_settings.h"

OutputOptions output_options(const RunSettings& settings) {
  // show_sprites, no_map, grfid_given and preview are not passed on.
  return OutputOptions{.identity = settings.identity,
                       .one_grf = settings.one_grf,
                       .replace = settings.replace,
                       .mark_palette = settings.mark_palette,
                       .ids_per_input = settings.ids_per_input,
                       .output_name = settings.output_name,
                       .inputs = settings.inputs};
}
