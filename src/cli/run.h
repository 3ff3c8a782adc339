// One run of the tool from its argument vector to its exit status, told on
// standard output and, when given, to a second reporter too.
#pragma once

#include "common/report.h"

int run_tool(int argc, const char* const* argv, Report* also = nullptr);
