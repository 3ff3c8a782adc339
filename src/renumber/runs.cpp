#include "renumber/runs.h"

#include <cassert>
#include <cstdint>

bool starts_run(RunGrouper* g, uint16_t target) {
  bool starts = g->previous < 0 || target != g->previous + 1;
  g->entries = starts ? 1 : g->entries + 1;
  // A full run takes nothing more.
  g->previous = g->entries >= kMaxRunEntries ? -1 : target;
  return starts;
}

void find_runs(SpriteTable* sprites) {
  RunGrouper grouper;
  SpriteEntry* head = nullptr;
  for (SpriteEntry& e : *sprites) {
    assert(e.run_length == 0);
    if (e.left_out) continue;
    if (starts_run(&grouper, e.target_number)) {
      head = &e;
    } else {
      ++head->run_length;
    }
  }
}
