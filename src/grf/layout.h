// The layout of a GRF file written by the tool: count record, optional
// palette record, optional file-level climate skip, identity record, then
// per run an optional climate skip, a replacement record and the run's
// sprites, then the end marker.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/report.h"
#include "common/sprite_entry.h"
#include "grf/identity.h"
#include "io/buffer_pool.h"
#include "io/output_file.h"

// Writes the count record (0 for now), the palette record when `palette` is
// given, right after the count, where the game looks for it while it scans a
// file, the file-level climate skip when climate is not 0, and the identity
// record, whose GRFID byte 4 is raised by block_index and whose GRF version
// is 7 when `palette` names one (see grf_version). The same size whatever
// the palette, so that it can be written again in place once the palette is
// known. Returns the number of records written (2 to 4). An identity that
// does not fit fails the file (see identity_fits).
uint32_t write_grf_header(OutputFile* out, uint8_t climate, int block_index,
                          const GrfIdentity& identity,
                          std::optional<MarkedPalette> palette = std::nullopt);

// A run's sprites held until the run is known, at most this many bytes of
// them: a longer run goes out as it comes, its replacement record written
// ahead and filled in once the run ends.
inline constexpr size_t kHeldRunBytes = 1 << 20;

// A block's runs written sprite by sprite, as they are read: a climate skip
// over each run when climate is not 0, the replacement record and the run's
// sprite records unchanged. A run goes out once the sprite after it (or the
// end of the block) shows where it ends; until then its records stay in
// their input buffers, under leases.
struct BodyWriter {
  struct Held {
    const uint8_t* record;
    uint32_t length;
    io::Lease buffer;
  };

  OutputFile* out = nullptr;
  uint8_t climate = 0;
  uint32_t records = 0;   // written so far
  std::vector<Held> run;  // the current run's sprites while they are held
  uint16_t first_target = 0;
  int entries = 0;        // in the current run
  size_t held_bytes = 0;  // of the records in `run`
  int64_t head_at = -1;   // where the current run's head went ahead of its length
};

// Starts a body in `out`.
void start_body(BodyWriter* body, OutputFile* out, uint8_t climate);

// Adds one sprite, whose record lies in `buffer`: the head of a run or the
// next sprite of the current one.
void add_to_body(BodyWriter* body, const SpriteEntry& entry, const uint8_t* record, bool starts_run,
                 const io::Lease& buffer);

// Writes the last run and returns the number of records the body took.
uint32_t finish_body(BodyWriter* body);

// Lets go of the records held, writing nothing more: the block is not
// written after all.
void drop_body(BodyWriter* body);

// Tells that a block's `count` sprites went out, as a loop of that many
// items: the console draws its writing bar from it.
void report_writing(uint32_t count, Report& report);

// Appends the end marker and rewrites the count record at position 0 with the
// file's total number of records. Returns the file's length.
int64_t finish_grf(OutputFile* out, uint32_t total);
