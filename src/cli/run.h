// One run of the tool from its argument vector to its exit status, told on
// standard output and, when given, to a second reporter too.
#pragma once

#include "common/report.h"

// How the tool was started, as far as the end of a run cares.
struct Launch {
  // In a console window of its own (see os::in_own_console_window): the
  // window would close before the player could read it, so the run ends by
  // asking for Enter, and started without arguments says how to give it a
  // patch.
  bool own_window = false;
  // Waits until Enter is pressed (or standard input ends).
  void (*wait_for_enter)() = nullptr;
};

// The Launch the system tells of.
Launch launch_from_system();

int run_tool(int argc, const char* const* argv, Report* also = nullptr, const Launch& launch = {});

// The players' door without a window of its own (the page's default): the
// run files dropped on the program get, from the same arguments, with the
// same words but for those of the window.
int run_at_door(int argc, const char* const* argv, Report* also = nullptr);
