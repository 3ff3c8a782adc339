/*
 * Joins an entry to the open run only when its target follows the previous one.
 */
#include "renumber/runs.h"

#include <cassert>

bool add_to_runs(RunGrouper* g, SpriteTable* sprites) {
  size_t at = sprites->size() - 1;
  const SpriteEntry& entry = (*sprites)[at];
  assert(!entry.left_out && entry.run_length == 0);
  // Computed in 32 bits, 0xFFFF + 1 is 65536, so target 0 starts a run.
  bool starts = g->previous < 0 || entry.target_number != g->previous + 1;
  if (starts) {
    g->head = at;
    g->entries = 1;
  } else {
    // Counts followers only: a run of 254 entries ends at 253.
    ++(*sprites)[g->head].run_length;
    ++g->entries;
  }
  // A full run takes nothing more.
  g->previous = g->entries >= kMaxRunEntries ? -1 : entry.target_number;
  return starts;
}
