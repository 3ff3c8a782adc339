// diffweld: turns GRD sprite-difference data into GRF replacement files.
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_report.h"
#include "common/os.h"
#include "driver/convert.h"

namespace {

int run(int argc, const char* const* argv) {
  os::prepare_stdout();
  print_banner();
  RunSettings settings;
  CommandLineResult parsed = parse_command_line(argc, argv, &settings);
  if (parsed != CommandLineResult::kRun) return exit_status_for(parsed);
  ConsoleReport report;
  return exit_status_for(convert_inputs(settings, report));
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over in UTF-16 (wmain, linked with -municode);
// main would get them in the ANSI code page, which cannot hold every name.
int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> arguments = os::utf8_arguments(argc, wide_argv);
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return run(argc, argv.data());
}
#else
int main(int argc, char** argv) {
  return run(argc, argv);
}
#endif
