// Grouping a block's sprites into replacement runs: entries whose target
// numbers follow each other without a gap share one replacement record.
#pragma once

#include "common/sprite_entry.h"

// Finds the runs of a block entry by entry, as the entries are read.
struct RunGrouper {
  int32_t previous = -1;  // the last target; -1: the next entry starts a run whatever its target
  int entries = 0;        // in the run so far
};

// Whether the entry with this target number starts a run; otherwise it
// belongs to the run of the entry before it.
bool starts_run(RunGrouper* grouper, uint16_t target);

// Sets run_length on the head of every run: how many entries after it belong
// to its run. Left-out entries belong to none and part none. Expects every
// run_length to be 0.
void find_runs(SpriteTable* sprites);
