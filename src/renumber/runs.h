// Grouping a block's sprites into replacement runs: entries whose target
// numbers follow each other without a gap share one replacement record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/sprite_entry.h"

// A block's runs, found entry by entry as the entries are read.
struct RunGrouper {
  int32_t previous = -1;  // the last target; -1: the next entry starts a run whatever its target
  int entries = 0;        // in the run so far
  size_t head = 0;        // where in the table the run starts
};

// Puts the last entry of `sprites` (renumbered, not left out) into a run:
// true when it starts one; otherwise it belongs to the run of the entry
// before it and is counted in the run_length of the run's head. Left-out
// entries are never added: they belong to no run and part none. Expects
// every run_length to be 0 as it is read.
bool add_to_runs(RunGrouper* grouper, SpriteTable* sprites);
