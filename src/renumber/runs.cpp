#include "renumber/runs.h"

#include <cassert>
#include <cstdint>

void find_runs(SpriteTable* sprites) {
  SpriteEntry* head = nullptr;
  int32_t previous = -1;  // -1: the next entry starts a run whatever its target
  for (SpriteEntry& e : *sprites) {
    assert(e.run_length == 0);
    if (previous >= 0 && e.target_number == previous + 1) {
      ++head->run_length;
      previous = head->run_length + 1 >= kMaxRunEntries ? -1 : e.target_number;
    } else {
      head = &e;
      previous = e.target_number;
    }
  }
}
