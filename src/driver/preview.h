// A look at a conversion before it is made: every block read and renumbered
// as the conversion would, each told with the file and GRFID it would get and
// where its sprites lie in the input (so that the page can draw them), and
// nothing written.
#pragma once

#include <memory>

#include "grf/output_stage.h"

// The stage of a preview: tells each block's sprites (the run's plan names
// its files and GRFIDs, as for a conversion).
std::unique_ptr<OutputStage> make_preview_stage();
