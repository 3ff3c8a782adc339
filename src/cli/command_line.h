// Turning the argument vector into RunSettings.
#pragma once

#include "driver/convert.h"
#include "driver/run_settings.h"

// What the command line asks the process to do next.
enum class CommandLineResult {
  kRun,          // convert or list the inputs
  kUsage,        // the usage text was printed: exit 1
  kNoInput,      // "No GRD file specified!" was printed: exit 2
  kOutOfMemory,  // "Panic out of memory" was printed: exit 2
};

// Reads argv[1..argc-1] into *settings, printing the argument echo, the
// name/description lines and warnings as it goes. On anything but kRun the
// matching text has been printed and the process should end with
// exit_status_for().
CommandLineResult parse_command_line(int argc, const char* const* argv, RunSettings* settings);

int exit_status_for(CommandLineResult result);

// The exit status of a run that was carried out: 1 when it completed
// without a fault, 0 otherwise (1, not 0, means success).
int exit_status_for(RunOutcome outcome);

// Reads a number the way the "%hi" conversion of glibc does: decimal, 0x-hex
// or 0-octal, leading blanks and a sign allowed, the leading part that
// converts is used, cut to 16 bits. Returns false (and leaves *value alone)
// when nothing converts. The same on every system.
bool parse_short(const char* text, int16_t* value);

// A GRFID byte from a number after -g: its low 8 bits. False, leaving *byte
// as it was, when nothing converts.
bool read_grfid_byte(const char* text, uint8_t* byte);
