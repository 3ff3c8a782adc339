// The layout of a GRF file written by the tool: count record, optional
// file-level climate skip, identity record, then per run an optional climate
// skip, a replacement record and the run's sprites, then the end marker.
#pragma once

#include <cstdint>

#include "common/record_store.h"
#include "common/report.h"
#include "common/sprite_entry.h"
#include "grf/identity.h"
#include "grf/output_file.h"

// Writes the count record (0 for now), the file-level climate skip when
// climate is not 0, and the identity record, whose GRFID byte 4 is raised by
// block_index. Returns the number of records written (2 or 3). An identity
// that does not fit fails the file (see identity_fits).
uint32_t write_grf_header(OutputFile* out, uint8_t climate, int block_index,
                          const GrfIdentity& identity);

// Writes every run of the block: a climate skip over the run when climate is
// not 0, the replacement record and the run's sprite records unchanged.
// Returns the number of records written. The sprites' records lie in the
// buffers of `kept`, which the file keeps until it has written them: the
// caller may release the block when this returns. Reports the progress.
uint32_t write_grf_body(OutputFile* out, const SpriteTable& sprites, const RecordStore& kept,
                        uint8_t climate, Report& report);

// Appends the end marker and rewrites the count record at position 0 with the
// file's total number of records.
void finish_grf(OutputFile* out, uint32_t total);
