#include "common/progress.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

// Whether standard output is a terminal, asked once: the answer decides how
// often the bar is pushed out, and asking on every call would cost a system
// call per sprite.
bool stdout_is_terminal() {
  static const bool terminal = isatty(STDOUT_FILENO) == 1;
  return terminal;
}

}  // namespace

void show_progress(int percent) {
  // " NNN% [" + 25 bar characters + "]\r"
  char line[34];
  if (percent < 0 || percent > 999) {
    // Never passed by the callers; kept exact all the same.
    int filled = percent < 0 ? 0 : 25;
    char bar[26];
    std::memset(bar, '=', static_cast<size_t>(filled));
    std::memset(bar + filled, ' ', static_cast<size_t>(25 - filled));
    bar[25] = '\0';
    std::printf(" %3d%% [%s]\r", percent, bar);
  } else {
    int filled = percent / 4 > 25 ? 25 : percent / 4;
    line[0] = ' ';
    line[1] = percent >= 100 ? static_cast<char>('0' + percent / 100) : ' ';
    line[2] = percent >= 10 ? static_cast<char>('0' + percent / 10 % 10) : ' ';
    line[3] = static_cast<char>('0' + percent % 10);
    line[4] = '%';
    line[5] = ' ';
    line[6] = '[';
    std::memset(line + 7, '=', static_cast<size_t>(filled));
    std::memset(line + 7 + filled, ' ', static_cast<size_t>(25 - filled));
    line[32] = ']';
    line[33] = '\r';
    fwrite_unlocked(line, 1, sizeof line, stdout);
  }
  // A terminal shows the bar as it moves, so it is pushed out whenever the
  // figure changes (a block of many sprites draws the same figure many times
  // over). Into a file or a pipe, flushing here would cost one write per
  // sprite; the bytes are the same either way, and stdio's own buffering
  // sends them on.
  static int last_flushed = -1;
  if (stdout_is_terminal() && percent != last_flushed) {
    std::fflush(stdout);
    last_flushed = percent;
  }
}
