#include "cli/run.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "cli/command_line.h"
#include "cli/console_report.h"
#include "cli/event_report.h"
#include "common/os.h"
#include "driver/convert.h"
#include "driver/players_door.h"

namespace {

void wait_for_enter() {
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
}

// Files dropped on the program come with their full paths, and the current
// folder Explorer gives is not one the player chose (it may not be
// writable): the temporary file goes into the patch's folder instead,
// beside the files it becomes.
void work_beside(const std::string& input) {
  std::u8string utf8(input.begin(), input.end());
  std::filesystem::path folder = std::filesystem::path(utf8).parent_path();
  std::error_code ignored;  // the run then says what it cannot write
  if (!folder.empty()) std::filesystem::current_path(folder, ignored);
}

// `at_door`: a run given inputs is a players' door's.
int run(int argc, const char* const* argv, Report* also, bool at_door) {
  print_banner();
  RunSettings settings;
  CommandLineResult parsed = parse_command_line(argc, argv, &settings);
  if (parsed != CommandLineResult::kRun) return exit_status_for(parsed);
  bool door = at_door && !settings.inputs.empty();
  ConsoleReport console(door);
  std::optional<BothReports> both;
  if (also) both.emplace(console, *also);
  Report& report = both ? static_cast<Report&>(*both) : console;
  if (!door) return exit_status_for(convert_inputs(settings, report));
  // Files dropped in Explorer come without options, and the defaults make
  // files the game refuses (ID FF FF FF FF) or draws in the wrong colours:
  // each patch is converted by the players' rule. A shortcut's -g stays.
  console.hold_made();
  RunOutcome outcome = convert_at_door(settings, report, work_beside);
  console.tell_made();
  return exit_status_for(outcome);
}

}  // namespace

Launch launch_from_system() {
  return {.own_window = os::in_own_console_window(), .wait_for_enter = wait_for_enter};
}

int run_tool(int argc, const char* const* argv, Report* also, const Launch& launch) {
  os::prepare_stdout();
  int status = run(argc, argv, also, launch.own_window);
  if (launch.own_window) {
    if (argc <= 1) print_how_to_give_a_patch();
    print_press_enter();
    std::fflush(stdout);
    if (launch.wait_for_enter) launch.wait_for_enter();
  }
  return status;
}

int run_at_door(int argc, const char* const* argv, Report* also) {
  os::prepare_stdout();
  return run(argc, argv, also, true);
}
