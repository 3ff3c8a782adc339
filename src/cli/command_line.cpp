#include "cli/command_line.h"

#include <strings.h>

#include <cstring>
#include <new>

#include "cli/console_report.h"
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
  print_file_argument(arg);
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
    print_panic_out_of_memory();
    return CommandLineResult::kOutOfMemory;
  }
  return CommandLineResult::kRun;
}

bool is_digit_of(char c, int base, int* digit) {
  int d = c >= '0' && c <= '9'   ? c - '0'
          : c >= 'a' && c <= 'z' ? c - 'a' + 10
          : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                 : 99;
  *digit = d;
  return d < base;
}

}  // namespace

bool read_grfid_byte(const char* text, uint8_t* byte) {
  int16_t value = 0;
  if (!parse_short(text, &value)) return false;
  *byte = static_cast<uint8_t>(value & 0xFF);
  return true;
}

bool parse_short(const char* text, int16_t* value) {
  // Written out rather than left to strtol: C libraries read a bare "0x",
  // and numbers beyond 32 bits, each their own way, and the same command
  // line must give the same GRFID everywhere. This is glibc's reading, with
  // a 64-bit long.
  const char* s = skip_space(text);
  bool negative = *s == '-';
  if (*s == '+' || *s == '-') ++s;
  int base = 10;
  int digit = 0;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && is_digit_of(s[2], 16, &digit)) {
    base = 16;
    s += 2;
  } else if (s[0] == '0') {
    base = 8;
  }
  // Beyond the range of a 64-bit long the number stays at its end, as
  // strtol's does.
  const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t magnitude = 0;
  bool any = false;
  for (; is_digit_of(*s, base, &digit); ++s) {
    any = true;
    uint64_t d = static_cast<uint64_t>(digit);
    magnitude = magnitude > (limit - d) / static_cast<uint64_t>(base)
                    ? limit
                    : magnitude * static_cast<uint64_t>(base) + d;
  }
  if (!any) return false;
  uint64_t bits = negative ? 0 - magnitude : magnitude;
  // Cut to 16 bits, as the conversion into a short does.
  *value = static_cast<int16_t>(static_cast<uint16_t>(bits));
  return true;
}

namespace {

// The letters of one "-..." argument, left to right; -g and -i take the
// arguments after it.
CommandLineResult take_options(const char* letters, int argc, const char* const* argv, int* next,
                               RunSettings* settings) {
  auto usage = [] {
    print_usage();
    return CommandLineResult::kUsage;
  };
  for (const char* c = letters; *c; ++c) {
    switch (*c) {
      case '1':
        settings->one_grf = true;
        break;
      case 'D':
        settings->no_map = true;
        print_maps_off_warning();
        break;
      case 'f':
        settings->replace = true;
        break;
      case 'p':
        settings->mark_palette = true;
        break;
      case 'g':
        settings->grfid_given = true;
        if (argc - *next < 3) return usage();
        set_initials(&settings->identity, argv[*next]);
        read_grfid_byte(argv[*next + 1], &settings->identity.grfid[2]);
        read_grfid_byte(argv[*next + 2], &settings->identity.grfid[3]);
        *next += 3;
        break;
      case 'h':
        return usage();
      case 'i':
        if (*next >= argc) return usage();
        settings->identity.name = argv[(*next)++];
        print_name(settings->identity.name);
        if (*next >= argc) return usage();
        settings->identity.description = argv[(*next)++];
        print_description(settings->identity.description);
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
  return CommandLineResult::kRun;
}

// A file argument: each name a wildcard stands for counts as if typed (on
// POSIX the shell has done this already).
CommandLineResult take_file_argument(const char* arg, RunSettings* settings) {
  std::vector<std::string> names;
  try {
    names = os::expand_file_argument(arg);
  } catch (const std::bad_alloc&) {
    print_panic_out_of_memory();
    return CommandLineResult::kOutOfMemory;
  }
  for (const std::string& name : names) {
    CommandLineResult taken = take_file_name(name.c_str(), settings);
    if (taken != CommandLineResult::kRun) return taken;
  }
  return CommandLineResult::kRun;
}

}  // namespace

CommandLineResult parse_command_line(int argc, const char* const* argv, RunSettings* settings) {
  int next = 1;
  while (next < argc) {
    const char* arg = skip_space(argv[next++]);
    CommandLineResult taken = *arg == '-' ? take_options(arg + 1, argc, argv, &next, settings)
                                          : take_file_argument(arg, settings);
    if (taken != CommandLineResult::kRun) return taken;
  }
  if (settings->inputs.empty()) {
    print_no_input();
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
