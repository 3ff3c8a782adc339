/*
 * Turns a reported problem into the console's words by way of one constant table. The table is
 * indexed directly by the enum's value, and compile-time checks on its length and order make that
 * indexing sound. To build a line, the lookup finds the problem's row, one of the row's templates
 * is chosen, and each braced field in it is replaced from the problem's own data or from the row.
 */
#include "cli/problem_kinds.h"

#include <iterator>

#include "common/os.h"

namespace {

using enum ProblemKind;
using enum ProblemScope;

// Rows that use this template or the sprite one below must also give a fault text, since {fault}
// falls back to it.
constexpr const char* kRejectedBlock = "Rejected block {block} of {path}: {fault}";
constexpr const char* kRejectedSprite =
    "Rejected block {block} of {path}, sprite {sprite}: {fault}";

// Rows are filled by position: kind, name, scope, words, fault, words_on_error. The scope matters
// beyond the text, as rejects_block decides by it. A row with words_on_error but no fault needs a
// nullptr between them, as kTargetOnOtherDrive has.
constexpr ProblemKindInfo kKinds[] = {
    {kCannotOpenInput, "cannot_open_input", kInput, "Can't open {path}: {error}"},
    {kCannotReadInput, "cannot_read_input", kInput, "Can't read {path}: {error}"},
    {kNotGrdData, "not_grd_data", kInput, "Not a valid GRD file."},
    {kUnknownVersion, "unknown_version", kBlock, "Unknown GRD file version {value}, "},
    {kNoMemoryForBaseName, "no_memory_for_base_name", kBlock, "Can't alloc space for grfname"},
    {kOutOfMemory, "out_of_memory", kBlock, "Out of memory."},
    {kEndsInVersion, "ends_in_version", kBlock, kRejectedBlock,
     "the input ends inside the block's version"},
    {kEndsInBlockHeader, "ends_in_block_header", kBlock, kRejectedBlock,
     "the input ends inside the block's header"},
    {kEndsInBaseName, "ends_in_base_name", kBlock, kRejectedBlock,
     "the input ends inside the block's base name"},
    {kEndsInSpriteNumber, "ends_in_sprite_number", kSprite, kRejectedSprite,
     "the input ends inside the sprite's number"},
    {kEndsInRecordSize, "ends_in_record_size", kSprite, kRejectedSprite,
     "the input ends inside the record's size"},
    {kEndsBeforeRecordInfo, "ends_before_record_info", kSprite, kRejectedSprite,
     "the input ends before the record's info byte"},
    {kEndsInRecordHeader, "ends_in_record_header", kSprite, kRejectedSprite,
     "the input ends inside the record's header"},
    {kEndsInPixelStream, "ends_in_pixel_stream", kSprite, kRejectedSprite,
     "the input ends inside the record's pixel stream"},
    {kEndsInRecordData, "ends_in_record_data", kSprite, kRejectedSprite,
     "the input ends inside the record's data"},
    {kZeroRecordSize, "zero_record_size", kSprite, kRejectedSprite, "the record's size is 0"},
    {kRecordSizeBelowHeader, "record_size_below_header", kSprite, kRejectedSprite,
     "the compressed record's size is below 8"},
    {kTooManyPixels, "too_many_pixels", kSprite, kRejectedSprite,
     "a pixel token yields more pixels than remain"},
    {kIdentityTooLong, "identity_too_long", kRefusal,
     "Name and description are too long: the identity record would hold {value} bytes, at most "
     "{limit} fit"},
    {kInputIsTempFile, "input_is_temp_file", kRefusal,
     "Can't convert {path}: it is the temporary file {file}, which every conversion overwrites"},
    {kCannotRemoveStaleTemp, "cannot_remove_stale_temp", kOutput,
     "Error while removing old tempfile: {error}"},
    {kCannotCreateOutput, "cannot_create_output", kOutput, "Can't open {file}: {error}"},
    {kCannotWriteOutput, "cannot_write_output", kOutput, "Error while writing {file}: {error}"},
    {kCannotRename, "cannot_rename", kOutput, "Error while renaming: {error}"},
    {kTargetExists, "target_exists", kOutput,
     "Error while renaming: {error}\nTo replace {target}, run again with -f; to keep it, name "
     "another .grf file."},
    {kTargetOnOtherDrive, "target_on_other_drive", kOutput,
     "Error while renaming: {target} is on another drive than the current folder, where {file} is "
     "written; run diffweld in the folder of {target}, or name an output on this drive",
     nullptr,
     "Error while renaming: can't write in the folder of {target}: {error}; name an output in a "
     "folder you can write to"},
    {kOldFileKept, "old_file_kept", kOutput,
     "Kept the old {target} as it was: a block of this run was rejected, and the new file would "
     "lack its sprites. Get the damaged input again, or name another .grf file to keep what could "
     "be converted."},
};

// Needed besides the length check: a row listed twice in place of another leaves the length right,
// but some row then sits at an index other than its kind's value.
constexpr bool in_kind_order() {
  for (size_t i = 0; i < std::size(kKinds); ++i)
    if (static_cast<size_t>(kKinds[i].kind) != i) return false;
  return true;
}
// Catches a row missing at the end, which the order check alone would pass.
static_assert(std::size(kKinds) == static_cast<size_t>(kCount),
              "every problem kind needs its line in the table");
static_assert(in_kind_order(), "the table lists the kinds in the enum's order");

// The text a field stands for in a line.
std::string field(std::string_view name, const Problem& p, const ProblemKindInfo& info) {
  if (name == "path") return p.path;
  if (name == "block") return std::to_string(p.block);
  if (name == "sprite") return std::to_string(p.sprite);
  if (name == "value") return std::to_string(p.value);
  if (name == "limit") return std::to_string(p.limit);
  if (name == "file") return p.file;
  if (name == "target") return p.target;
  if (name == "error") return os::error_text(p.error);
  // Reached for {fault}, and for a misspelt field name too, as nothing here rejects one. A nonzero
  // error means that a read failed, so the system's reason replaces the row's claim that the input
  // ended.
  if (p.error != 0) return std::string("can't read: ") + os::error_text(p.error);
  return info.fault;  // {fault}
}

}  // namespace

const ProblemKindInfo& kind_info(ProblemKind kind) {
  // No check at run time: kCount itself would index one past the last row.
  return kKinds[static_cast<size_t>(kind)];
}

std::string problem_text(const Problem& p) {
  const ProblemKindInfo& info = kind_info(p.kind);
  // For kTargetOnOtherDrive, error 0 gives the advice about drives, while EROFS gives the line
  // about a folder that can't be written.
  std::string_view words = p.error != 0 && info.words_on_error ? info.words_on_error : info.words;
  std::string line;
  for (size_t at = 0; at < words.size();) {
    size_t open = words.find('{', at);
    // With no opening brace left, close becomes npos as well, so the one test below covers both
    // plain tail text and an unclosed brace, which is copied as it stands.
    size_t close = open == std::string_view::npos ? open : words.find('}', open);
    if (close == std::string_view::npos) {
      line.append(words.substr(at));
      break;
    }
    line.append(words.substr(at, open - at));
    // In "Can't open {path}: {error}", open is 11 and close 16, so the name is the 4 characters
    // from 12 and the scan resumes at 17. Only the template is scanned, so braces inside a path
    // are left alone.
    line += field(words.substr(open + 1, close - open - 1), p, info);
    at = close + 1;
  }
  return line;
}
