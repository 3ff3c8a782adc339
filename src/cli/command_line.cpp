#include "cli/command_line.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/os.h"

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* skip_space(const char* s) {
  while (is_space(*s)) ++s;
  return s;
}

// Whether a file argument names the output: its text from the last "." on
// reads ".grf" in any letter case. Returns false with *has_dot false when
// there is no "." at all.
bool is_grf_name(const char* s, bool* has_dot) {
  const char* dot = std::strrchr(s, '.');
  *has_dot = dot != nullptr;
  return dot != nullptr && strcasecmp(dot, ".grf") == 0;
}

CommandLineResult take_file_name(const char* arg, RunSettings* settings) {
  std::printf("option_str: %s\n", arg);
  bool has_dot = false;
  bool grf = is_grf_name(arg, &has_dot);
  if (!has_dot) {
    print_usage();
    return CommandLineResult::kUsage;
  }
  if (grf) {
    if (settings->output_name) {
      print_usage();
      return CommandLineResult::kUsage;
    }
    settings->output_name = arg;
    return CommandLineResult::kRun;
  }
  try {
    settings->inputs.emplace_back(arg);
  } catch (const std::bad_alloc&) {
    std::fputs("Panic out of memory", stdout);
    return CommandLineResult::kOutOfMemory;
  }
  return CommandLineResult::kRun;
}

}  // namespace

void print_banner() {
  std::fputs(
      "\n"
      "DIFFWELD version " DIFFWELD_VERSION
      "\n"
      "Turns GRD sprite-difference data into GRF replacement files.\n"
      "The diffweld project, under the MIT licence.\n"
      "====================================\n",
      stdout);
}

void print_usage() {
  std::fputs(
      "\nUsage:\n  \tDIFFWELD [options] <GRD-File> [<GRF-File>]\n"
      "\tWill create a GRF-File from a GRD or grfdiff EXE file.\n\n"
      "Options:\n\t-h  Show this help\n\t-s -v -l Show Sprites in GRD-File\n"
      "\t-1  convert file to one grf\n\t-D  Don't map sprite numbers\n"
      "\t-f  Forced delete of the grf file\n -- GRFID -- \n"
      "\t-g <initials> <firstbyte> <secondbyte>\n"
      "\t-i <name/short description> <description>\n\n"
      "GRD-File: grd or exe file(s) including the difference Data\n"
      "GRF-File: a output file name with the extension .grf\n"
      "\n",
      stdout);
}

bool parse_short(const char* text, int16_t* value) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 0);
  if (end == text) return false;
  // Out-of-range numbers are cut to 16 bits, as the conversion into a short does.
  *value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned long>(v)));
  return true;
}

CommandLineResult parse_command_line(int argc, const char* const* argv, RunSettings* settings) {
  int next = 1;
  while (next < argc) {
    const char* arg = skip_space(argv[next++]);
    if (*arg == '-') {
      for (const char* c = arg + 1; *c; ++c) {
        switch (*c) {
          case '1':
            settings->one_grf = true;
            break;
          case 'D':
            settings->no_map = true;
            std::puts("WARNING, disableing climate sprite maps is a very bad idea!");
            break;
          case 'f':
            settings->force_delete = true;
            break;
          case 'g':
            if (argc - next < 3) {
              print_usage();
              return CommandLineResult::kUsage;
            }
            settings->initials = argv[next];
            parse_short(argv[next + 1], &settings->firstbyte);
            parse_short(argv[next + 2], &settings->secondbyte);
            next += 3;
            break;
          case 'h':
            print_usage();
            return CommandLineResult::kUsage;
          case 'i':
            if (next >= argc) {
              print_usage();
              return CommandLineResult::kUsage;
            }
            settings->name = argv[next++];
            std::printf("Name: %s\n", settings->name.c_str());
            if (next >= argc) {
              print_usage();
              return CommandLineResult::kUsage;
            }
            settings->description = argv[next++];
            std::printf("Description: %s\n", settings->description.c_str());
            break;
          case 'l':
          case 's':
          case 'v':
            settings->show_sprites = true;
            break;
          default:
            break;
        }
      }
      continue;
    }
    // Each name a wildcard stands for counts as if typed (on POSIX the shell
    // has done this already).
    std::vector<std::string> names;
    try {
      names = os::expand_file_argument(arg);
    } catch (const std::bad_alloc&) {
      std::fputs("Panic out of memory", stdout);
      return CommandLineResult::kOutOfMemory;
    }
    for (const std::string& name : names) {
      CommandLineResult taken = take_file_name(name.c_str(), settings);
      if (taken != CommandLineResult::kRun) return taken;
    }
  }
  if (settings->inputs.empty()) {
    std::puts("No GRD file specified!");
    return CommandLineResult::kNoInput;
  }
  return CommandLineResult::kRun;
}

int exit_status_for(CommandLineResult result) {
  switch (result) {
    case CommandLineResult::kUsage:
      return 1;
    case CommandLineResult::kNoInput:
    case CommandLineResult::kOutOfMemory:
      return 2;
    case CommandLineResult::kRun:
      break;
  }
  return 1;
}

int exit_status_for(RunOutcome outcome) {
  return outcome == RunOutcome::kCompleted ? 1 : 0;
}
