#include "common/progress.h"

#include <cstdio>
#include <cstring>

void show_progress(int percent) {
  char bar[26];
  int filled = percent / 4;
  if (filled < 0) filled = 0;
  if (filled > 25) filled = 25;
  std::memset(bar, '=', static_cast<size_t>(filled));
  std::memset(bar + filled, ' ', static_cast<size_t>(25 - filled));
  bar[25] = '\0';
  std::printf(" %3d%% [%s]\r", percent, bar);
  std::fflush(stdout);
}
