/*
 * Turns the index of a GRF file into one JSON object by appending to a string: the container and
 * fault first, then entries and variants as short arrays, then the facts and the palette. Enum
 * values become fixed words through small switches, and texts from the file go through
 * `json_string` for quoting and escaping. A faulty index is written like any other, with whatever
 * entries it holds.
 */
#include "cli/grf_json.h"

#include "cli/console_report.h"
#include "cli/event_report.h"
#include "grf/sprite_image.h"
#include "renumber/base_set.h"

namespace {

// The words are part of the JSON's format. A kind without a case falls through to the last line
// and reads as "unknown", the same as kUnknown.
const char* kind_name(EntryKind kind) {
  switch (kind) {
    case EntryKind::kPseudo:
      return "pseudo";
    case EntryKind::kCount:
      return "count";
    case EntryKind::kSprite:
      return "sprite";
    case EntryKind::kSound:
      return "sound";
    case EntryKind::kMissing:
      return "missing";
    case EntryKind::kUnknown:
      return "unknown";
  }
  return "unknown";
}

const char* fault_name(GrfFault fault) {
  switch (fault) {
    case GrfFault::kNone:
      return "none";
    case GrfFault::kNotGrf:
      return "not_grf";
    case GrfFault::kUnknownContainer:
      return "unknown_container";
    case GrfFault::kUnknownCompression:
      return "unknown_compression";
    case GrfFault::kCutShort:
      return "cut_short";
    case GrfFault::kBadSpriteSize:
      return "bad_sprite_size";
    case GrfFault::kBadPixelStream:
      return "bad_pixel_stream";
    case GrfFault::kBadSectionOffset:
      return "bad_section_offset";
    case GrfFault::kReadFailed:
      return "read_failed";
  }
  return "unknown";
}

const char* info_fault_name(InfoFault fault) {
  switch (fault) {
    case InfoFault::kNone:
      return "none";
    case InfoFault::kCutShort:
      return "cut_short";
    case InfoFault::kUnknownNode:
      return "unknown_node";
    case InfoFault::kTooDeep:
      return "too_deep";
  }
  return "unknown";
}

// A text as the game shows it: behind the mark, UTF-8 (the mark left out).
std::string shown(const std::string& text) {
  // The mark is the two bytes C3 9E. Plain char may be signed, which would make C3 negative and
  // never equal, so the bytes are compared as unsigned. The mark followed by "Grün" gives "Grün",
  // and the mark alone gives an empty string.
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xC3 &&
      static_cast<unsigned char>(text[1]) == 0x9E)
    return json_string(std::string_view(text).substr(2));
  return json_string(text);
}

// Numbers as a JSON array, appended to `out`.
void numbers(std::string* out, std::initializer_list<int64_t> values) {
  // The first separator is the opening bracket and later ones are commas, so 5 and 6 give [5,6].
  // The list must hold at least one value, or no bracket is opened.
  char sep = '[';
  for (int64_t v : values) {
    *out += sep;
    *out += std::to_string(v);
    sep = ',';
  }
  *out += ']';
}

std::string texts(const std::vector<InfoText>& list) {
  std::string out = "[";
  for (const InfoText& t : list) {
    if (out.size() > 1) out += ',';
    out += '[';
    out += std::to_string(t.language);
    out += ',';
    out += shown(t.text);
    out += ']';
  }
  out += ']';
  return out;
}

std::string facts_json(const GrfFacts& f) {
  std::string out = "{\"has_identity\":" + std::string(f.has_identity ? "true" : "false");
  // Without an identity its keys are left out rather than written empty, so a reader has to look
  // at the flag first.
  if (f.has_identity) {
    out += ",\"identity_sprite\":" + std::to_string(f.identity_sprite) +
           ",\"identity_records\":" + std::to_string(f.identity_records) +
           ",\"grf_version\":" + std::to_string(f.grf_version) + ",\"grfid\":\"" +
           hex_grfid(f.grfid) + "\",\"name\":" + shown(f.name) +
           ",\"description\":" + shown(f.description) + ",\"identity_fault\":\"" +
           info_fault_name(f.identity_fault) + "\"";
  }
  out += ",\"has_info\":" + std::string(f.has_info ? "true" : "false");
  // A palette or blitter of zero is told as "", not as a string holding a NUL. The two versions
  // and the parameter count have flags of their own within the info.
  if (f.has_info) {
    out += ",\"names\":" + texts(f.names) + ",\"descriptions\":" + texts(f.descriptions) +
           ",\"urls\":" + texts(f.urls) +
           ",\"palette\":" + json_string(f.palette ? std::string(1, f.palette) : std::string()) +
           ",\"palette_bytes\":" + json_string(f.palette_bytes) +
           ",\"blitter\":" + json_string(f.blitter ? std::string(1, f.blitter) : std::string()) +
           ",\"info_fault\":\"" + info_fault_name(f.info_fault) + "\"";
    if (f.has_version) out += ",\"version\":" + std::to_string(f.version);
    if (f.has_min_version) out += ",\"min_version\":" + std::to_string(f.min_version);
    if (f.has_parameter_count) out += ",\"parameters\":" + std::to_string(f.parameter_count);
  }
  if (f.has_count) out += ",\"declared_count\":" + std::to_string(f.declared_count);
  return out + "}";
}

Palette file_palette(const std::string& file_name, const GrfFacts& facts) {
  // A base set's file is known by its name, which outweighs its palette record: trgtr.grf gives 3
  // whatever the record says. For other files 'D' means DOS, and any other value, zero included,
  // means Windows.
  std::optional<BaseFile> base = base_file_of(file_name);
  if (!base) return facts.palette == 'D' ? Palette::kDos : Palette::kWindows;
  bool toyland = base->role == BaseRole::kToyland;
  if (base->set == BaseSetKind::kOriginalWindows)
    return toyland ? Palette::kWindowsToyland : Palette::kWindows;
  return toyland ? Palette::kDosToyland : Palette::kDos;
}

}  // namespace

std::string grf_index_json(const GrfIndex& index, const std::string& file_name) {
  std::string out = "{\"container\":" + std::to_string(index.container) + ",\"fault\":\"" +
                    fault_name(index.fault) +
                    "\",\"fault_offset\":" + std::to_string(index.fault_offset);
  if (index.fault == GrfFault::kUnknownContainer)
    out += ",\"signature_version\":" + std::to_string(index.signature_version);
  out += ",\"entries\":[";
  bool first = true;
  for (const GrfEntry& e : index.entries) {
    if (!first) out += ',';
    first = false;
    out += '[';
    out += std::to_string(e.number);
    out += ",\"";
    out += kind_name(e.kind);
    out += '"';
    for (int64_t v : {int64_t{e.action}, static_cast<int64_t>(e.offset), int64_t{e.length},
                      int64_t{e.first_variant}, int64_t{e.variant_count}}) {
      out += ',';
      out += std::to_string(v);
    }
    out += ']';
  }
  out += "],\"variants\":[";
  // Set again for the second list, which would otherwise open with a comma.
  first = true;
  for (const GrfVariant& v : index.variants) {
    if (!first) out += ',';
    first = false;
    numbers(&out, {static_cast<int64_t>(v.offset), v.length, v.width, v.height, v.x_offset,
                   v.y_offset, v.zoom, v.colour});
  }
  // The palette goes out as the enum's number, so the values of `Palette` are part of the format
  // and cannot be reordered freely.
  return out + "],\"facts\":" + facts_json(index.facts) +
         ",\"palette\":" + std::to_string(static_cast<int>(file_palette(file_name, index.facts))) +
         "}";
}
