// The run's main loop: every input from the last named to the first, every
// block of each, renumbered and then listed or converted.
#pragma once

#include "common/problem.h"
#include "common/report.h"
#include "driver/run_settings.h"

// Runs the conversion (or the listing) the settings ask for. Every problem
// found on the way is reported when it arrives here.
RunOutcome convert_inputs(const RunSettings& settings, Report& report);
