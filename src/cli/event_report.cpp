/*
 * Turns the events of a run into JSON text: each object starts with an "event" name and goes to
 * the report's sink_ as one string. tell() passes an event to Write, whose specialisation for that
 * kind fills a JsonEvent and hands over the finished text. Most kinds give one object, but a
 * listing for the console gives none, progress is thinned out, and shared GRFIDs and left-out
 * sprites give one object per entry. Progress depends on two fields kept between calls, reached_
 * and last_percent_, so events must be told in the order they happen.
 */
#include "cli/event_report.h"

#include <cstdio>
#include <variant>

#include "cli/console_report.h"
#include "cli/problem_kinds.h"
#include "common/os.h"
#include "common/utf8.h"
#include "driver/run_settings.h"
#include "grf/commit.h"

namespace {

// Builds one event: {"event":"name", "key":value, ...}.
class JsonEvent {
 public:
  // The name is put in unescaped, so it must hold no quote or backslash. The object stays open
  // until done() adds the brace.
  explicit JsonEvent(const char* name) { text_ = std::string("{\"event\":\"") + name + '"'; }
  JsonEvent& text(const char* key, std::string_view value) { return raw(key, json_string(value)); }
  JsonEvent& number(const char* key, int64_t value) { return raw(key, std::to_string(value)); }
  // A value that is JSON already.
  JsonEvent& raw(const char* key, const std::string& value) {
    // The "event" member is already in text_, so a leading comma is right even for the first key
    // added. Keys are not escaped; only text() escapes, and only its value.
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

std::string json_string(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A whole UTF-8 sequence passes as it is.
    size_t n = utf8_sequence(text.substr(i));
    if (n != 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // Room for the backslash, the u, four hex digits and the closing zero; c is one byte, so
      // four digits are enough.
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

// The values come from a default-built RunSettings, so they follow the tool's defaults without a
// second copy here. The GRFID is a list of decimal numbers, not the hex text the events carry.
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

// One specialisation per kind of event below: a kind without one is a
// link error, so that none goes unsaid.
struct EventReport::Write {
  // A reference, so the const call operators can still change the report's progress fields.
  EventReport& r;
  template <typename E>
  void operator()(const E& e) const;
};

template <>
void EventReport::Write::operator()(const ProblemFound& found) const {
  const Problem& p = found.problem;
  JsonEvent e("problem");
  e.text("kind", kind_info(p.kind).name).text("text", problem_text(p));
  if (!p.path.empty()) e.text("input", p.path);
  // Block, sprite and offset count from 0, so a negative number marks them as absent; for error
  // and limit below it is 0 that does.
  if (p.block >= 0) e.number("block", p.block);
  if (p.sprite >= 0) e.number("sprite", p.sprite);
  if (p.offset >= 0) e.number("offset", p.offset);
  if (p.error != 0) e.number("error", p.error).text("error_text", os::error_text(p.error));
  // A value of 0 can be meant, so the problem's wording decides: the value is told exactly when
  // the sentence has a place for it.
  if (std::string_view(kind_info(p.kind).words).find("{value}") != std::string_view::npos)
    e.number("value", p.value);
  if (p.limit != 0) e.number("limit", p.limit);
  if (!p.file.empty()) e.text("file", p.file);
  if (!p.target.empty()) e.text("target", p.target);
  e.number("rejects_block", rejects_block(p.kind) ? 1 : 0);
  e.text("reach", found.reach == Reach::kRun     ? "run"
                  : found.reach == Reach::kInput ? "input"
                                                 : "none");
  r.sink_(e.done());
}

template <>
void EventReport::Write::operator()(const OpeningInput& e) const {
  r.sink_(JsonEvent("opening").text("input", e.path).done());
}

template <>
void EventReport::Write::operator()(const GeneratedFrom& e) const {
  r.sink_(JsonEvent("generated_from").text("base_name", e.base_name).done());
}

template <>
void EventReport::Write::operator()(const ReadingSprites& e) const {
  r.sink_(JsonEvent("reading").number("sprites", e.count).done());
}

template <>
void EventReport::Write::operator()(const UsingClimateMap& e) const {
  r.sink_(JsonEvent("climate_map").text("name", e.map_name).done());
}

template <>
void EventReport::Write::operator()(const BlockSummary& block) const {
  // "grfid" is present even when the block has none, as an empty string.
  r.sink_(JsonEvent("block")
              .text("input", block.input)
              .number("index", block.index)
              .text("base_name", block.base_name)
              .number("climate", block.climate)
              .number("sprites", block.sprites)
              .text("output", block.output_name)
              .text("grfid", block.grfid ? hex_grfid(*block.grfid) : "")
              .done());
}

template <>
void EventReport::Write::operator()(const BlockSprites& block) const {
  // [number, target number, offset of the record in the input, its length]
  // for each sprite: entries lie one after the other, a 16-bit number then
  // the record.
  std::string list = "[";
  // Position of the current entry's 16-bit number; the record starts 2 bytes later. With
  // sprites_offset 100 and stored lengths 50 and 30, the records are told at 102 and 154.
  int64_t at = block.sprites_offset;
  for (const SpriteEntry& e : block.sprites) {
    if (list.size() > 1) list += ',';
    // A sprite the game has no place for replaces none: null.
    list += '[' + std::to_string(e.grd_number) + ',' +
            (e.left_out ? std::string("null") : std::to_string(e.target_number)) + ',' +
            std::to_string(at + 2) + ',' + std::to_string(e.stored_length) + ']';
    // Left-out sprites advance the position too, since their records still take up room in the
    // input.
    at += 2 + int64_t{e.stored_length};
  }
  list += ']';
  r.sink_(JsonEvent("sprites")
              .text("input", block.input)
              .number("index", block.index)
              .raw("sprites", list)
              .done());
}

// Show mode is the console's: the page asks for the sprites of a preview.
template <>
void EventReport::Write::operator()(const SpritesListed&) const {}

template <>
void EventReport::Write::operator()(const BlockReleased&) const {
  r.sink_(JsonEvent("released").done());
}

// Each figure the console's bar takes, told when it is 10 points or more
// past the last one told.
template <>
void EventReport::Write::operator()(const ItemsReached& e) const {
  // percent_before divides by count - 1, so a loop of one item must not get there.
  if (e.count > 1) {
    for (uint32_t i = r.reached_; i < e.reached;) {
      int percent = percent_before(i, e.count);
      // Moves on before the test below, or its continue would repeat the same item for ever. The
      // jump goes straight to the next figure: 12 items stand at 0, 9, 18, 27 and so on, of which
      // 0, 18, 36, 54, 72, 90 and 100 are told.
      i = first_item_above(percent, e.count);
      if (r.last_percent_ >= 0 && percent < r.last_percent_ + 10) continue;
      r.last_percent_ = percent;
      r.sink_(JsonEvent("progress").number("percent", percent).done());
    }
  }
  // The jump may have passed e.reached. Starting again from there only meets the same figure once
  // more, which the 10-point test drops.
  r.reached_ = e.reached;
}

template <>
void EventReport::Write::operator()(const ItemsDone&) const {
  // Lets the next loop tell its first figure, however low; -1 means nothing told yet.
  r.last_percent_ = -1;
  r.sink_(JsonEvent("items_done").done());
}

template <>
void EventReport::Write::operator()(const GrfidReserved&) const {
  r.sink_(JsonEvent("reserved_grfid").done());
}

template <>
void EventReport::Write::operator()(const WaitingForTempFile& e) const {
  r.sink_(JsonEvent("waiting").text("temp_name", e.temp_name).done());
}

template <>
void EventReport::Write::operator()(const Renaming& e) const {
  r.sink_(JsonEvent("renaming").text("from", e.from).text("to", e.to).done());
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

// The result is JSON already and goes in through raw(); text() would quote it a second time.
std::string json_strings(const std::vector<std::string>& texts) {
  std::string list;
  for (const std::string& t : texts) {
    // An empty list means no item yet, because even an empty text adds its two quotes.
    if (!list.empty()) list += ',';
    list += json_string(t);
  }
  return "[" + list + "]";
}

std::string json_block(const BlockRef& b) {
  return "{\"input\":" + json_string(b.input) + ",\"index\":" + std::to_string(b.index) + "}";
}

std::string json_blocks(const std::vector<BlockRef>& blocks) {
  std::string list;
  for (const BlockRef& b : blocks) {
    if (!list.empty()) list += ',';
    list += json_block(b);
  }
  return "[" + list + "]";
}

}  // namespace

template <>
void EventReport::Write::operator()(const FileWritten& e) const {
  r.sink_(JsonEvent("written")
              .text("file", e.name)
              .text("grfid", hex_grfid(e.grfid))
              .text("palette", palette_name(e.palette))
              .done());
}

template <>
void EventReport::Write::operator()(const DosPaletteUnmarked& e) const {
  r.sink_(JsonEvent("dos_palette_unmarked").raw("files", json_strings(e.files)).done());
}

template <>
void EventReport::Write::operator()(const PalettesMixed& e) const {
  const MixedPalettes& mixed = e.mixed;
  r.sink_(JsonEvent("palettes_mixed")
              .text("file", mixed.file)
              .raw("dos", json_blocks(mixed.dos))
              .raw("windows", json_blocks(mixed.windows))
              .done());
}

template <>
void EventReport::Write::operator()(const PalettesParted& e) const {
  r.sink_(JsonEvent("palettes_parted")
              .text("input", e.input)
              .text("dos_file", e.dos_file)
              .text("windows_file", e.windows_file)
              .done());
}

template <>
void EventReport::Write::operator()(const GrfidsShared& e) const {
  // One event for each shared GRFID, with the files that carry it; an empty list tells nothing.
  for (const SharedGrfid& s : e.shared) {
    std::string files;
    for (const std::string& f : s.files) {
      if (!files.empty()) files += ',';
      files += json_string(f);
    }
    r.sink_(JsonEvent("grfid_shared")
                .text("grfid", hex_grfid(s.grfid))
                .raw("files", "[" + files + "]")
                .done());
  }
}

template <>
void EventReport::Write::operator()(const SpritesLeftOut& e) const {
  for (const LeftOutSprites& f : e.files) {
    std::string indices;
    for (uint16_t n : f.indices) {
      if (!indices.empty()) indices += ',';
      indices += std::to_string(n);
    }
    // "text" is the console's own sentence, closing newline included.
    r.sink_(JsonEvent("sprites_left_out")
                .text("base_name", f.base_name)
                .number("count", f.count)
                .raw("indices", "[" + indices + "]")
                .text("text", left_out_text(f))
                .done());
  }
}

template <>
void EventReport::Write::operator()(const BlockNotWritten& e) const {
  r.sink_(JsonEvent("block_not_written")
              .text("input", e.input)
              .number("index", e.index)
              .text("base_name", e.base_name)
              .text("text", block_not_written_text(e))
              .done());
}

template <>
void EventReport::Write::operator()(const NameTaken& e) const {
  r.sink_(JsonEvent("name_taken")
              .text("input", e.input)
              .number("index", e.index)
              .text("taken", e.taken)
              .text("name", e.name)
              .raw("holder", json_block(e.holder))
              .text("text", name_taken_text(e))
              .done());
}

template <>
void EventReport::Write::operator()(const RunEnded& e) const {
  JsonEvent ended("ended");
  ended.text("outcome", outcome_name(e.outcome));
  // The key is left out altogether when there is no next GRFID, unlike the empty "grfid" of a
  // block.
  if (e.next_grfid) ended.text("next_grfid", hex_grfid(*e.next_grfid));
  r.sink_(ended.done());
}

void EventReport::tell(const Event& event) {
  // Another kind of event ends the count, so the next loop starts from item 0. last_percent_ is
  // kept: if a problem is told in mid-loop after 40 percent, the figures are walked again from 0
  // but those below 50 stay untold.
  if (!std::holds_alternative<ItemsReached>(event)) reached_ = 0;
  std::visit(Write{*this}, event);
}
