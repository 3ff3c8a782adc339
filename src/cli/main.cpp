// diffweld: turns GRD sprite-difference data into GRF replacement files.
#include "cli/command_line.h"
#include "common/console_report.h"
#include "driver/convert.h"

int main(int argc, char** argv) {
  print_banner();
  RunSettings settings;
  CommandLineResult parsed = parse_command_line(argc, argv, &settings);
  if (parsed != CommandLineResult::kRun) return exit_status_for(parsed);
  ConsoleReport report;
  return exit_status_for(convert_inputs(settings, report));
}
