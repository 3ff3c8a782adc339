#include "cli/run.h"

#include "cli/command_line.h"
#include "cli/console_report.h"
#include "cli/event_report.h"
#include "common/os.h"
#include "driver/convert.h"

int run_tool(int argc, const char* const* argv, Report* also) {
  os::prepare_stdout();
  print_banner();
  RunSettings settings;
  CommandLineResult parsed = parse_command_line(argc, argv, &settings);
  if (parsed != CommandLineResult::kRun) return exit_status_for(parsed);
  ConsoleReport console;
  if (!also) return exit_status_for(convert_inputs(settings, console));
  BothReports both(console, *also);
  return exit_status_for(convert_inputs(settings, both));
}
