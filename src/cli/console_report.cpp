#include "cli/console_report.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <variant>

#include "cli/problem_kinds.h"
#include "cli/sprite_listing.h"
#include "common/os.h"

namespace {

// string_view arguments are printed with "%.*s".
int width(std::string_view s) {
  return static_cast<int>(s.size());
}

// A name read from an input, made safe to print: GRD patches come from the
// internet, and a control sequence in a base name could retitle or clear
// the terminal, or write to the clipboard, of whoever lists the patch. Every
// byte that is not printable ASCII is shown as \xHH.
std::string printable(std::string_view name) {
  std::string s;
  s.reserve(name.size());
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F) {
      s.push_back(static_cast<char>(c));
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      s += "\\x";
      s.push_back(kHex[c >> 4]);
      s.push_back(kHex[c & 15]);
    }
  }
  return s;
}

}  // namespace

// One specialisation per kind of event below: a kind without one is a
// link error, so that none goes unsaid.
struct ConsoleReport::Say {
  ConsoleReport& r;
  template <typename E>
  void operator()(const E& e) const;
};

template <>
void ConsoleReport::Say::operator()(const OpeningInput& e) const {
  std::printf("\nOpening %.*s \n", width(e.path), e.path.data());
}

template <>
void ConsoleReport::Say::operator()(const GeneratedFrom& e) const {
  std::string name = printable(e.base_name);
  std::printf("Generated from: %s.grf\n", name.c_str());
}

template <>
void ConsoleReport::Say::operator()(const ReadingSprites& e) const {
  std::printf("Reading %d Sprite(s) ...\n", e.count);
}

template <>
void ConsoleReport::Say::operator()(const BlockReleased&) const {
  std::puts("Flushing Sprite Data");
}

namespace {

constexpr size_t kBarBytes = 34;  // " NNN% [" + 25 bar characters + "]\r"

// Formatted by hand: the bar is drawn twice per sprite, and printf's cost
// showed up in the figures for large inputs.
void format_bar(int percent, char* line) {
  assert(percent >= 0 && percent <= 100);
  int filled = percent / 4;
  line[0] = ' ';
  line[1] = percent >= 100 ? static_cast<char>('0' + percent / 100) : ' ';
  line[2] = percent >= 10 ? static_cast<char>('0' + percent / 10 % 10) : ' ';
  line[3] = static_cast<char>('0' + percent % 10);
  std::memcpy(line + 4, "% [", 3);
  std::memset(line + 7, '=', static_cast<size_t>(filled));
  std::memset(line + 7 + filled, ' ', static_cast<size_t>(25 - filled));
  line[32] = ']';
  line[33] = '\r';
}

}  // namespace

// A bar per item, each standing at the item's percentage: most items repeat
// the figure before them, and a run of them is drawn in one go.
template <>
void ConsoleReport::Say::operator()(const ItemsReached& e) const {
  if (e.count > 1) {
    for (uint32_t i = r.drawn_; i < e.reached;) {
      int percent = percent_before(i, e.count);
      uint32_t end = std::min(first_item_above(percent, e.count), e.reached);
      r.draw_bars(percent, end - i);
      i = end;
    }
  }
  r.drawn_ = e.reached;
}

void ConsoleReport::draw_bars(int percent, uint32_t times) {
  // Handed over a few thousand bytes at a time: a call per bar cost more
  // than the bar itself.
  constexpr uint32_t kBarsAtOnce = 120;
  char bars[kBarBytes * kBarsAtOnce];
  format_bar(percent, bars);
  uint32_t made = std::min(times, kBarsAtOnce);
  for (uint32_t i = 1; i < made; ++i) std::memcpy(bars + i * kBarBytes, bars, kBarBytes);
  while (times > 0) {
    uint32_t now = std::min(times, made);
    os::write_stdout(bars, now * kBarBytes);
    times -= now;
  }
  // A terminal shows the bar as it moves, so it is pushed out whenever the
  // figure changes. Into a file or a pipe, flushing would cost a write per
  // figure; the bytes are the same either way.
  if (os::stdout_is_terminal() && percent != last_flushed_percent_) {
    std::fflush(stdout);
    last_flushed_percent_ = percent;
  }
}

template <>
void ConsoleReport::Say::operator()(const ItemsDone&) const {
  std::putchar('\n');
}

template <>
void ConsoleReport::Say::operator()(const UsingClimateMap& e) const {
  std::printf("Using mapdata for: %.*s\n", width(e.map_name), e.map_name.data());
}

template <>
void ConsoleReport::Say::operator()(const GrfidReserved&) const {
  std::puts(
      "Note: a GRFID that starts with FF is reserved, and OpenTTD will not load these files; "
      "choose another with -g <initials> <firstbyte> <secondbyte>.");
}

namespace {

// Names in a line: "a", "a and b", "a, b and c"; beyond `named`, "and N more".
std::string listed(const std::vector<std::string>& names, size_t named = 4) {
  std::string line;
  size_t shown = std::min(names.size(), named);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) line += i + 1 == shown && names.size() <= named ? " and " : ", ";
    line += names[i];
  }
  if (names.size() > named) line += " and " + std::to_string(names.size() - named) + " more";
  return line;
}

std::string listed(const std::vector<BlockRef>& blocks) {
  std::vector<std::string> names;
  for (const BlockRef& b : blocks) names.push_back(b.input + " block " + std::to_string(b.index));
  return listed(names);
}

}  // namespace

std::string hex_grfid(const std::array<uint8_t, 4>& grfid) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", grfid[0], grfid[1], grfid[2], grfid[3]);
  return hex;
}

template <>
void ConsoleReport::Say::operator()(const GrfidsShared& e) const {
  const std::vector<SharedGrfid>& shared = e.shared;
  // One line, like the note on a reserved GRFID; a long run names a few.
  constexpr size_t kNamed = 4;
  std::string line =
      "Note: files of this run share a GRFID, and OpenTTD loads only one file of each GRFID: ";
  for (size_t i = 0; i < shared.size() && i < kNamed; ++i) {
    const SharedGrfid& s = shared[i];
    if (i > 0) line += "; ";
    line += listed(s.files, s.files.size());
    line += " (" + hex_grfid(s.grfid) + ")";
  }
  if (shared.size() > kNamed) line += "; and " + std::to_string(shared.size() - kNamed) + " more";
  line +=
      ". To use them together, convert each patch on its own, each with a GRFID of its own: "
      "-g <initials> <firstbyte> <secondbyte>.\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

template <>
void ConsoleReport::Say::operator()(const DosPaletteUnmarked& e) const {
  const std::vector<std::string>& files = e.files;
  bool one = files.size() == 1;
  std::string line = "Note: OpenTTD will draw " + listed(files) + " in the Windows palette, but " +
                     (one ? "its" : "their") +
                     " sprites were drawn in the DOS palette, so some colours will be wrong "
                     "(water turns pink). Convert with -p to mark the palette, or in OpenTTD's "
                     "NewGRF Settings select " +
                     (one ? "the file" : "each file") +
                     " and press \"Toggle palette\" until it reads \"Default (D)\", before each "
                     "new game.\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

namespace {

// A note made whole elsewhere (its text goes to the page as well).
void say(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
}

// Rising numbers as stretches: "343-344, 400 and 1000-1199".
std::string stretches(const std::vector<uint16_t>& numbers) {
  std::vector<std::string> parts;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    std::string part = std::to_string(numbers[i]);
    if (j > i) {
      part += '-';
      part += std::to_string(numbers[j]);
    }
    parts.push_back(std::move(part));
    i = j + 1;
  }
  return listed(parts, parts.size());
}

}  // namespace

std::string left_out_text(const LeftOutSprites& f) {
  bool one = f.count == 1;
  return "Note: " + std::to_string(f.count) + (one ? " sprite of " : " sprites of ") + f.base_name +
         (one ? ".grf is" : ".grf are") + " left out, " +
         (f.indices.size() == 1 ? "number " : "numbers ") + stretches(f.indices) +
         ": OpenTTD loads no sprite of that base file from there, so " +
         (one ? "it would only replace an unrelated picture"
              : "they would only replace unrelated pictures") +
         ". Nothing to do; the rest of the patch is not affected.\n";
}

std::string block_not_written_text(const BlockNotWritten& b) {
  return "Note: " + std::string(b.input) + " block " + std::to_string(b.index) +
         " makes no file: OpenTTD has no place for any of its sprites of " +
         printable(b.base_name) + ".grf (see the note at the end). Nothing to do.\n";
}

std::string name_taken_text(const NameTaken& t) {
  return "Note: " + std::string(t.taken) + " already holds " + t.holder.input + " block " +
         std::to_string(t.holder.index) + " of this run, so " + std::string(t.input) + " block " +
         std::to_string(t.index) + " goes into " + std::string(t.name) +
         " instead; a run never writes over its own files. Nothing to do; for names of your own, "
         "convert each patch on its own and name its file: diffweld <patch> <name>.grf.\n";
}

template <>
void ConsoleReport::Say::operator()(const NameTaken& e) const {
  say(name_taken_text(e));
}

template <>
void ConsoleReport::Say::operator()(const SpritesLeftOut& e) const {
  for (const LeftOutSprites& f : e.files) say(left_out_text(f));
}

template <>
void ConsoleReport::Say::operator()(const BlockNotWritten& e) const {
  say(block_not_written_text(e));
}

template <>
void ConsoleReport::Say::operator()(const PalettesMixed& e) const {
  const MixedPalettes& mixed = e.mixed;
  std::string line = "Note: " + mixed.file + " holds blocks drawn in the DOS palette (" +
                     listed(mixed.dos) + ") and in the Windows palette (" + listed(mixed.windows) +
                     "), and OpenTTD draws a file in one palette, so it marks none: some colours "
                     "will be wrong. Convert without -1 to keep each block's colours right.\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

template <>
void ConsoleReport::Say::operator()(const PalettesParted& e) const {
  std::string line = "Note: " + std::string(e.input) +
                     " has blocks drawn in the DOS palette and blocks drawn in the Windows "
                     "palette, and OpenTTD draws each file in one palette, so they went into " +
                     std::string(e.dos_file) + " and " + std::string(e.windows_file) +
                     " to keep their colours right. Add both to OpenTTD.\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
}

template <>
void ConsoleReport::Say::operator()(const FileWritten& e) const {
  if (!r.for_players_) return;
  // A patch dropped twice is written twice under one name: one file.
  std::erase_if(r.made_, [&](const Made& m) { return m.name == e.name; });
  r.made_.push_back({std::string(e.name), e.grfid, e.palette});
}

template <>
void ConsoleReport::Say::operator()(const RunEnded&) const {
  if (!r.made_held_) r.tell_made();
}

void ConsoleReport::tell_made() const {
  if (!for_players_ || made_.empty()) return;
  std::string text =
      made_.size() == 1 ? "\nMade for OpenTTD:\n" : "\nMade for OpenTTD, one file each:\n";
  for (const Made& m : made_) {
    std::string id = hex_grfid(m.grfid);
    text += "  " + m.name + ": ID " + id.substr(0, 2) + " " + id.substr(2, 2) + " " +
            id.substr(4, 2) + " " + id.substr(6, 2) + ", " +
            (m.palette == MarkedPalette::kDos       ? "DOS palette"
             : m.palette == MarkedPalette::kWindows ? "Windows palette"
                                                    : "palette not marked") +
            "\n";
  }
  text += made_.size() == 1 ? "To use it:\n" : "To use them:\n";
  text +=
      "  1. Copy the .grf files into OpenTTD's newgrf folder (Documents\\OpenTTD\\newgrf).\n"
      "  2. In OpenTTD, open NewGRF Settings, add them to the active list and apply.\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

template <>
void ConsoleReport::Say::operator()(const WaitingForTempFile& e) const {
  std::printf("Waiting for another diffweld run to finish with %.*s ...\n", width(e.temp_name),
              e.temp_name.data());
  // Said before a wait of unknown length, so it must be seen now.
  std::fflush(stdout);
}

template <>
void ConsoleReport::Say::operator()(const Renaming& e) const {
  std::printf("Renaming %.*s to %.*s\n", width(e.from), e.from.data(), width(e.to), e.to.data());
}

template <>
void ConsoleReport::Say::operator()(const ProblemFound& e) const {
  std::string line = problem_text(e.problem);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

void print_banner() {
  std::fputs(
      "\n"
      "DIFFWELD version " DIFFWELD_VERSION
      "\n"
      "Turns GRD sprite-difference data into GRF replacement files.\n"
      "The diffweld project, under the MIT licence.\n"
      "====================================\n",
      stdout);
}

void print_usage() {
  std::fputs(
      "\nUsage:\n  \tDIFFWELD [options] <GRD-File> [<GRF-File>]\n"
      "\tWill create a GRF-File from a GRD or grfdiff EXE file.\n\n"
      "Options:\n\t-h  Show this help\n\t-s -v -l Show Sprites in GRD-File\n"
      "\t-1  convert file to one grf\n\t-D  Don't map sprite numbers\n"
      "\t-f  Forced delete of the grf file\n"
      "\t-p  Mark each file's palette (DOS or Windows) for OpenTTD\n -- GRFID -- \n"
      "\t-g <initials> <firstbyte> <secondbyte>\n"
      "\t-i <name/short description> <description>\n\n"
      "GRD-File: grd or exe file(s) including the difference Data\n"
      "GRF-File: a output file name with the extension .grf\n"
      "\n",
      stdout);
}

// Started without a patch in a window of its own, the program was
// double-clicked: the player sees no usage text and may never have seen a
// command line, and must read how a patch is given.
void print_how_to_give_a_patch() {
  std::fputs(
      "To convert a patch, close this window and drop the patch's .grd file, or the\n"
      ".exe it came in, onto diffweld.exe in Explorer: its .grf file is written\n"
      "beside it. Or drop the patch on the diffweld page in a web browser.\n"
      "To give options, run diffweld in a Command Prompt (\"diffweld -h\" lists them).\n",
      stdout);
}

void print_press_enter() {
  std::fputs("\nPress Enter to close this window.", stdout);
}

void print_file_argument(std::string_view argument) {
  std::printf("option_str: %.*s\n", width(argument), argument.data());
}

void print_name(std::string_view name) {
  std::printf("Name: %.*s\n", width(name), name.data());
}

void print_description(std::string_view description) {
  std::printf("Description: %.*s\n", width(description), description.data());
}

void print_maps_off_warning() {
  std::puts("WARNING, disableing climate sprite maps is a very bad idea!");
}

void print_no_input() {
  std::puts("No GRD file specified!");
}

void print_panic_out_of_memory() {
  std::fputs("Panic out of memory", stdout);
}

template <>
void ConsoleReport::Say::operator()(const BlockSummary&) const {}

template <>
void ConsoleReport::Say::operator()(const BlockSprites&) const {}

template <>
void ConsoleReport::Say::operator()(const SpritesListed& e) const {
  list_sprites(e.sprites);
}

void ConsoleReport::tell(const Event& event) {
  // Anything else said ends the loop whose bars were being drawn.
  if (!std::holds_alternative<ItemsReached>(event)) drawn_ = 0;
  std::visit(Say{*this}, event);
}
