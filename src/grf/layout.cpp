#include "grf/layout.h"

#include <new>

#include "grf/pseudo.h"

namespace {

// Action 7 on variable 0x83 (climate), size 1, condition "equal": skips the
// next `skip` records unless the game runs in that climate; 0 skips the rest
// of the file.
void write_climate_skip(OutputFile* out, uint8_t climate, uint32_t skip) {
  write_pseudo(out, "bbbbbb", {0x07, 0x83, 0x01, 0x03, climate, skip});
}

// What goes in front of a run of `entries` sprites: its climate skip and its
// replacement record. The same size whatever the numbers, so that it can be
// written again in place.
void write_run_head(BodyWriter* body, int entries) {
  if (body->climate != 0) write_climate_skip(body->out, body->climate, entries + 1u);
  // Action A: replace `entries` sprites starting at the run's first target.
  write_pseudo(body->out, "bbbw", {0x0A, 0x01, static_cast<uint32_t>(entries), body->first_target});
}

uint32_t head_records(const BodyWriter& body) {
  return body.climate != 0 ? 2 : 1;
}

// Writes the held sprites of the current run, after its head.
void write_held(BodyWriter* body) {
  for (BodyWriter::Held& h : body->run) body->out->write_record(h.record, h.length, h.buffer);
  body->records += static_cast<uint32_t>(body->run.size());
  body->run.clear();
  body->held_bytes = 0;
}

// The current run is complete: out with it, or, when it went out as it
// came, its head written again with its length.
void end_run(BodyWriter* body) {
  if (body->entries == 0) return;
  if (body->head_at < 0) {
    write_run_head(body, body->entries);
    body->records += head_records(*body);
    write_held(body);
  } else {
    int64_t end = body->out->position();
    body->out->seek(body->head_at);
    write_run_head(body, body->entries);
    body->out->seek(end);
    body->head_at = -1;
  }
  body->entries = 0;
}

// The current run grew too large to hold: its head goes out now, to be
// written again once the run ends, and its sprites follow as they come.
void let_run_out(BodyWriter* body) {
  body->head_at = body->out->position();
  write_run_head(body, body->entries);
  body->records += head_records(*body);
  write_held(body);
}

// Writes the record that makes the game draw the file in that palette (an
// Action 14 PALS node); for kNone a comment record of the same size, so that
// a file's head can be written before its palette is known and set after.
void write_palette_record(OutputFile* out, MarkedPalette palette) {
  if (palette == MarkedPalette::kNone) {
    // Action C, a comment the game passes by: 16 bytes like the record below.
    write_pseudo(out, "bs", {0x0C, std::string_view("palette: mixed")});
    return;
  }
  // Action 14: node C "INFO", in it node B "PALS" of one byte, D or W.
  uint8_t which = palette == MarkedPalette::kDos ? 'D' : 'W';
  write_pseudo(out, "bbbbbbbbbbbwbbb",
               {0x14, 'C', 'I', 'N', 'F', 'O', 'B', 'P', 'A', 'L', 'S', 1, which, 0, 0});
}

}  // namespace

uint32_t write_grf_header(OutputFile* out, uint8_t climate, int block_index,
                          const GrfIdentity& identity, std::optional<MarkedPalette> palette) {
  uint32_t count = 0;
  write_pseudo(out, "d", {0});
  ++count;
  if (palette) {
    write_palette_record(out, *palette);
    ++count;
  }
  if (climate != 0) {
    write_climate_skip(out, climate, 0);
    ++count;
  }
  bool palette_record = palette && *palette != MarkedPalette::kNone;
  with_identity_record(identity, block_index, grf_version(palette_record),
                       [out](std::string_view format, std::initializer_list<PseudoValue> values) {
                         return write_pseudo(out, format, values);
                       });
  ++count;
  return count;
}

void start_body(BodyWriter* body, OutputFile* out, uint8_t climate) {
  drop_body(body);
  body->out = out;
  body->climate = climate;
  body->records = 0;
  try {
    body->run.reserve(kMaxRunEntries);
  } catch (const std::bad_alloc&) {
    // Without room to hold a run, every run goes out as it comes.
  }
}

void add_to_body(BodyWriter* body, const SpriteEntry& entry, const uint8_t* record, bool starts_run,
                 const io::Lease& buffer) {
  if (starts_run) {
    end_run(body);
    body->first_target = entry.target_number;
  }
  ++body->entries;
  if (body->head_at >= 0) {
    body->out->write_record(record, entry.stored_length, buffer);
    ++body->records;
    return;
  }
  // The room was made at the start: holding never allocates.
  if (body->run.size() == body->run.capacity() ||
      body->held_bytes + entry.stored_length > kHeldRunBytes) {
    let_run_out(body);
    body->out->write_record(record, entry.stored_length, buffer);
    ++body->records;
    return;
  }
  body->run.push_back({record, entry.stored_length, buffer.share()});
  body->held_bytes += entry.stored_length;
}

uint32_t finish_body(BodyWriter* body) {
  end_run(body);
  return body->records;
}

void drop_body(BodyWriter* body) {
  body->run.clear();
  body->held_bytes = 0;
  body->entries = 0;
  body->head_at = -1;
}

void report_writing(uint32_t count, Report& report) {
  if (count > 0) report.tell(ItemsReached{count, count});
  report.tell(ItemsDone{});
}

int64_t finish_grf(OutputFile* out, uint32_t total) {
  static const uint8_t kEndMarker[4] = {0, 0, 0, 0};
  out->write_bytes(kEndMarker, sizeof kEndMarker);
  int64_t length = out->position();
  out->seek(0);
  write_pseudo(out, "d", {total});
  return length;
}
