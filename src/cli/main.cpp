// diffweld: turns GRD sprite-difference data into GRF replacement files.
#include <string>
#include <vector>

#include "cli/run.h"
#include "common/os.h"

#ifdef _WIN32
// Windows hands the arguments over in UTF-16 (wmain, linked with -municode);
// main would get them in the ANSI code page, which cannot hold every name.
int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> arguments = os::utf8_arguments(argc, wide_argv);
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return run_tool(argc, argv.data(), nullptr, launch_from_system());
}
#else
int main(int argc, char** argv) {
  return run_tool(argc, argv, nullptr, launch_from_system());
}
#endif
