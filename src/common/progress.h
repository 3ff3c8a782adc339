// The progress bar drawn while a block is read or written.
#pragma once

// Prints " NNN% [====   ]\r" (25 characters between the brackets). On a
// terminal the bar is flushed whenever its figure changes; elsewhere it goes
// out with the rest of standard output. Callers pass i*100/(n-1) for item i
// of n (0 to 100), only when n > 1.
void show_progress(int percent);
