// Grouping a block's sprites into replacement runs: entries whose target
// numbers follow each other without a gap share one replacement record.
#pragma once

#include "common/sprite_entry.h"

// The most entries one replacement record may cover, so that its sprite count
// and a climate skip over it (count + 1) each fit in a byte.
inline constexpr int kMaxRunEntries = 254;

// Sets run_length on the head of every run: how many entries after it belong
// to its run. Expects every run_length to be 0.
void find_runs(SpriteTable* sprites);
