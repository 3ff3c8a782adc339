// A look at a conversion before it is made: every block read and renumbered
// as the conversion would, each told with the file and GRFID it would get and
// where its sprites lie in the input (so that the page can draw them), and
// nothing written.
#pragma once

#include <memory>

#include "grf/output_plan.h"
#include "grf/output_stage.h"

// The stage of a preview: tells each block's sprites (the run's plan,
// told of every block, names its files and GRFIDs, as for a conversion),
// and, as a conversion would, that one file for all would hold blocks of
// both palettes.
std::unique_ptr<OutputStage> make_preview_stage(const OutputOptions& options, OutputPlan& plan);
