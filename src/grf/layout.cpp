#include "grf/layout.h"

#include "grf/pseudo.h"

namespace {

// Action 7 on variable 0x83 (climate), size 1, condition "equal": skips the
// next `skip` records unless the game runs in that climate; 0 skips the rest
// of the file.
void write_climate_skip(OutputFile* out, uint8_t climate, uint32_t skip) {
  write_pseudo(out, "bbbbbb", {0x07, 0x83, 0x01, 0x03, climate, skip});
}

}  // namespace

uint32_t write_grf_header(OutputFile* out, uint8_t climate, int block_index,
                          const GrfIdentity& identity) {
  uint32_t count = 0;
  write_pseudo(out, "d", {0});
  ++count;
  if (climate != 0) {
    write_climate_skip(out, climate, 0);
    ++count;
  }
  with_identity_record(identity, block_index,
                       [out](std::string_view format, std::initializer_list<PseudoValue> values) {
                         return write_pseudo(out, format, values);
                       });
  ++count;
  return count;
}

uint32_t write_grf_body(OutputFile* out, const SpriteTable& sprites, const RecordStore& kept,
                        uint8_t climate, Report& report) {
  uint32_t records = 0;
  int followers = 0;  // entries still to come in the run announced last
  int count = static_cast<int>(sprites.size());
  for (int i = 0; i < count; ++i) {
    const SpriteEntry& e = sprites[i];
    if (count > 1) report.progress(i * 100 / (count - 1));
    if (followers > 0) {
      --followers;
    } else {
      if (climate != 0) {
        write_climate_skip(out, climate, e.run_length + 2u);
        ++records;
      }
      // Action A: replace run_length + 1 sprites starting at target_number.
      write_pseudo(out, "bbbw", {0x0A, 0x01, e.run_length + 1u, e.target_number});
      ++records;
      followers = e.run_length;
    }
    write_record(out, e.data, e.stored_length);
    ++records;
  }
  // The records are the block's, which the caller may release next.
  flush_output(out, &kept);
  report.items_done();
  return records;
}

void finish_grf(OutputFile* out, uint32_t total) {
  static const uint8_t kEndMarker[4] = {0, 0, 0, 0};
  write_bytes(out, kEndMarker, sizeof kEndMarker);
  seek_output(out, 0);
  write_pseudo(out, "d", {total});
}
