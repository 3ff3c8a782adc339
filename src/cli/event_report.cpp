#include "cli/event_report.h"

#include <cstdio>

#include "cli/console_report.h"
#include "common/os.h"
#include "driver/run_settings.h"
#include "grf/commit.h"

namespace {

// Builds one event: {"event":"name", "key":value, ...}.
class Event {
 public:
  explicit Event(const char* name) { text_ = std::string("{\"event\":\"") + name + '"'; }
  Event& text(const char* key, std::string_view value) { return raw(key, json_string(value)); }
  Event& number(const char* key, int64_t value) { return raw(key, std::to_string(value)); }
  // A value that is JSON already.
  Event& raw(const char* key, const std::string& value) {
    text_ += std::string(",\"") + key + "\":" + value;
    return *this;
  }
  std::string done() { return text_ + '}'; }

 private:
  std::string text_;
};

const char* outcome_name(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::kCompleted:
      return "completed";
    case RunOutcome::kFaulted:
      return "faulted";
    case RunOutcome::kFailed:
      return "failed";
  }
  return "unknown";
}

}  // namespace

const char* problem_kind_name(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::kCannotOpenInput:
      return "cannot_open_input";
    case ProblemKind::kCannotReadInput:
      return "cannot_read_input";
    case ProblemKind::kNotGrdData:
      return "not_grd_data";
    case ProblemKind::kUnknownVersion:
      return "unknown_version";
    case ProblemKind::kNoMemoryForBaseName:
      return "no_memory_for_base_name";
    case ProblemKind::kOutOfMemory:
      return "out_of_memory";
    case ProblemKind::kEndsInVersion:
      return "ends_in_version";
    case ProblemKind::kEndsInBlockHeader:
      return "ends_in_block_header";
    case ProblemKind::kEndsInBaseName:
      return "ends_in_base_name";
    case ProblemKind::kEndsInSpriteNumber:
      return "ends_in_sprite_number";
    case ProblemKind::kEndsInRecordSize:
      return "ends_in_record_size";
    case ProblemKind::kEndsBeforeRecordInfo:
      return "ends_before_record_info";
    case ProblemKind::kEndsInRecordHeader:
      return "ends_in_record_header";
    case ProblemKind::kEndsInPixelStream:
      return "ends_in_pixel_stream";
    case ProblemKind::kEndsInRecordData:
      return "ends_in_record_data";
    case ProblemKind::kZeroRecordSize:
      return "zero_record_size";
    case ProblemKind::kRecordSizeBelowHeader:
      return "record_size_below_header";
    case ProblemKind::kTooManyPixels:
      return "too_many_pixels";
    case ProblemKind::kIdentityTooLong:
      return "identity_too_long";
    case ProblemKind::kInputIsTempFile:
      return "input_is_temp_file";
    case ProblemKind::kCannotRemoveStaleTemp:
      return "cannot_remove_stale_temp";
    case ProblemKind::kCannotCreateOutput:
      return "cannot_create_output";
    case ProblemKind::kCannotWriteOutput:
      return "cannot_write_output";
    case ProblemKind::kCannotRename:
      return "cannot_rename";
    case ProblemKind::kTargetOnOtherDrive:
      return "target_on_other_drive";
    case ProblemKind::kOldFileKept:
      return "old_file_kept";
  }
  return "unknown";
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A whole UTF-8 sequence passes as it is.
    size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    if (c >= 0x80 && n > 1 && i + n <= text.size()) {
      bool whole = true;
      for (size_t k = 1; k < n; ++k)
        whole = whole && (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
      if (whole) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[7];
      std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + '"';
}

std::string tool_facts_json() {
  RunSettings defaults;
  const GrfIdentity& id = defaults.identity;
  std::string grfid;
  for (uint8_t b : id.grfid) {
    if (!grfid.empty()) grfid += ',';
    grfid += std::to_string(b);
  }
  return std::string("{\"version\":") + json_string(DIFFWELD_VERSION) +
         ",\"temp_name\":" + json_string(kTempName) + ",\"grfid\":[" + grfid +
         "],\"name\":" + json_string(id.name) + ",\"description\":" + json_string(id.description) +
         "}";
}

void EventReport::problem(const Problem& p) {
  Event e("problem");
  e.text("kind", problem_kind_name(p.kind)).text("text", problem_text(p));
  if (!p.path.empty()) e.text("input", p.path);
  if (p.block >= 0) e.number("block", p.block);
  if (p.sprite >= 0) e.number("sprite", p.sprite);
  if (p.offset >= 0) e.number("offset", p.offset);
  if (p.error != 0) e.number("error", p.error).text("error_text", os::error_text(p.error));
  if (p.kind == ProblemKind::kUnknownVersion || p.kind == ProblemKind::kIdentityTooLong)
    e.number("value", p.value);
  if (p.limit != 0) e.number("limit", p.limit);
  if (!p.file.empty()) e.text("file", p.file);
  if (!p.target.empty()) e.text("target", p.target);
  e.number("rejects_block", rejects_block(p.kind) ? 1 : 0);
  sink_(e.done());
}

void EventReport::opening_input(std::string_view path) {
  sink_(Event("opening").text("input", path).done());
}

void EventReport::generated_from(std::string_view base_name) {
  sink_(Event("generated_from").text("base_name", base_name).done());
}

void EventReport::reading_sprites(int count) {
  sink_(Event("reading").number("sprites", count).done());
}

void EventReport::using_climate_map(std::string_view map_name) {
  sink_(Event("climate_map").text("name", map_name).done());
}

void EventReport::block_ready(const BlockSummary& block) {
  sink_(Event("block")
            .text("input", block.input)
            .number("index", block.index)
            .text("base_name", block.base_name)
            .number("climate", block.climate)
            .number("sprites", block.sprites)
            .text("output", block.output_name)
            .text("grfid", block.grfid ? hex_grfid(*block.grfid) : "")
            .done());
}

void EventReport::block_sprites(const BlockSprites& block) {
  // [number, target number, offset of the record in the input, its length]
  // for each sprite: entries lie one after the other, a 16-bit number then
  // the record.
  std::string list = "[";
  int64_t at = block.sprites_offset;
  for (const SpriteEntry& e : block.sprites) {
    if (list.size() > 1) list += ',';
    list += '[' + std::to_string(e.grd_number) + ',' + std::to_string(e.target_number) + ',' +
            std::to_string(at + 2) + ',' + std::to_string(e.stored_length) + ']';
    at += 2 + int64_t{e.stored_length};
  }
  list += ']';
  sink_(Event("sprites")
            .text("input", block.input)
            .number("index", block.index)
            .raw("sprites", list)
            .done());
}

void EventReport::block_released() {
  sink_(Event("released").done());
}

void EventReport::progress(int percent) {
  if (last_percent_ >= 0 && percent < last_percent_ + 10) return;
  last_percent_ = percent;
  sink_(Event("progress").number("percent", percent).done());
}

void EventReport::items_done() {
  last_percent_ = -1;
  sink_(Event("items_done").done());
}

void EventReport::grfid_is_reserved() {
  sink_(Event("reserved_grfid").done());
}

void EventReport::waiting_for_temp_file(std::string_view temp_name) {
  sink_(Event("waiting").text("temp_name", temp_name).done());
}

void EventReport::renaming(std::string_view from, std::string_view to) {
  sink_(Event("renaming").text("from", from).text("to", to).done());
}

namespace {

const char* palette_name(MarkedPalette palette) {
  switch (palette) {
    case MarkedPalette::kNone:
      return "none";
    case MarkedPalette::kDos:
      return "dos";
    case MarkedPalette::kWindows:
      return "windows";
  }
  return "none";
}

std::string json_strings(const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& t : texts) {
    if (!list.empty()) list += ',';
    list += json_string(t);
  }
  return "[" + list + "]";
}

std::string json_blocks(const std::vector<BlockRef>& blocks) {
  std::string list;
  for (const BlockRef& b : blocks) {
    if (!list.empty()) list += ',';
    list += "{\"input\":" + json_string(b.input) + ",\"index\":" + std::to_string(b.index) + "}";
  }
  return "[" + list + "]";
}

}  // namespace

void EventReport::file_written(std::string_view name, const std::array<uint8_t, 4>& grfid,
                               MarkedPalette palette) {
  sink_(Event("written")
            .text("file", name)
            .text("grfid", hex_grfid(grfid))
            .text("palette", palette_name(palette))
            .done());
}

void EventReport::dos_palette_unmarked(const std::vector<std::string>& files) {
  sink_(Event("dos_palette_unmarked").raw("files", json_strings(files)).done());
}

void EventReport::palettes_mixed(const MixedPalettes& mixed) {
  sink_(Event("palettes_mixed")
            .text("file", mixed.file)
            .raw("dos", json_blocks(mixed.dos))
            .raw("windows", json_blocks(mixed.windows))
            .done());
}

void EventReport::grfids_shared(const std::vector<SharedGrfid>& shared) {
  for (const SharedGrfid& s : shared) {
    std::string files;
    for (const std::string& f : s.files) {
      if (!files.empty()) files += ',';
      files += json_string(f);
    }
    sink_(Event("grfid_shared")
              .text("grfid", hex_grfid(s.grfid))
              .raw("files", "[" + files + "]")
              .done());
  }
}

void EventReport::run_ended(RunOutcome outcome) {
  sink_(Event("ended").text("outcome", outcome_name(outcome)).done());
}
