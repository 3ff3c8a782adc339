// The run's main loop: every input from the last named to the first, every
// block of each, renumbered and then listed or converted.
#pragma once

#include "cli/run_settings.h"

// Returns 1 when the run completed without a fault, 0 when it failed or any
// block was rejected or any output file could not be written or committed.
int convert_inputs(const RunSettings& settings);
