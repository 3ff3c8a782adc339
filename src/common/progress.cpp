#include "common/progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Asked once: asking on every call would cost a system call per sprite.
bool stdout_is_terminal() {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}

}  // namespace

void show_progress(int percent) {
  // Formatted by hand: the bar is drawn twice per sprite, and printf's cost
  // showed up in the figures for large inputs.
  char line[34];  // " NNN% [" + 25 bar characters + "]\r"
  int filled = percent / 4;
  line[0] = ' ';
  line[1] = percent >= 100 ? static_cast<char>('0' + percent / 100) : ' ';
  line[2] = percent >= 10 ? static_cast<char>('0' + percent / 10 % 10) : ' ';
  line[3] = static_cast<char>('0' + percent % 10);
  std::memcpy(line + 4, "% [", 3);
  std::memset(line + 7, '=', static_cast<size_t>(filled));
  std::memset(line + 7 + filled, ' ', static_cast<size_t>(25 - filled));
  line[32] = ']';
  line[33] = '\r';
  fwrite_unlocked(line, 1, sizeof line, stdout);
  // A terminal shows the bar as it moves, so it is pushed out whenever the
  // figure changes. Into a file or a pipe, flushing would cost one write per
  // sprite; the bytes are the same either way.
  static int last_flushed = -1;
  if (stdout_is_terminal() && percent != last_flushed) {
    std::fflush(stdout);
    last_flushed = percent;
  }
}
