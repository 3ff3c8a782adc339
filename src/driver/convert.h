// The run's main loop: every input from the last named to the first, every
// block of each, renumbered and then listed or converted.
#pragma once

#include "common/report.h"
#include "driver/run_settings.h"

// How a run ended.
enum class RunOutcome {
  kCompleted,  // every input and block was handled without a fault
  kFaulted,    // a block was rejected or an output file could not be written or committed
  kFailed,     // the run stopped early: an input could not be opened or holds no GRD
               // data, the temporary file could not be created, or the run was refused
};

RunOutcome convert_inputs(const RunSettings& settings, Report& report);
