// Show mode's product: every block's sprites listed, with their numbers,
// target numbers and run lengths, and no file written.
#pragma once

#include <memory>

#include "grf/output_stage.h"

// The stage of show mode: tells every block it is given as SpritesListed,
// which the console puts into words.
std::unique_ptr<OutputStage> make_listing_stage();
