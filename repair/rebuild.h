// The rebuild passes of the repair utility: one pass over the data file per index,
// copying movies and memo chains into the new data file while purging, resolving
// duplicate keys, and the abort request.
//
// The passes work on the files held in RepairState (affix.h): the old data file open,
// the new index files created, the new data file created when purging. The old data
// file is only ever read.
#pragma once

#include <cstdint>

namespace repair {

// The page-stack size that holds a whole index of `records` entries (every page but the
// root holds at least 18 entries), within a sensible limit; at least the shipped 32.
int pageSlotsFor(int64_t records);

// Starts the engine again with a page stack of pageSlots slots, keeping its settings
// (accepting other record sizes, flushing after changes, where the error log goes).
// Precondition: no index file is open.
void restartEngine(int pageSlots);

// Runs every pass over the data file and leaves the counters in RepairState. Does not
// return when the user aborts (the temporary files are removed and the program ends).
void runPasses();

}  // namespace repair
