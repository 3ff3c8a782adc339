// The tool as the page's worker runs it: the console tool's run, whose
// standard output becomes the page's log, with every event also handed to
// the page as JSON (Module.onEvent); the tool's facts for the page, a
// preview of a run, and the sprite decoder.
#include <emscripten.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_report.h"
#include "cli/event_report.h"
#include "cli/grf_json.h"
#include "cli/run.h"
#include "cli/typed_grfid.h"
#include "common/coding.h"
#include "driver/convert.h"
#include "driver/names_apart.h"
#include "driver/patch_id.h"
#include "driver/players_door.h"
#include "grf/grf_file.h"
#include "grf/palette_animation.h"
#include "grf/png_image.h"
#include "grf/sprite_image.h"
#include "renumber/base_set.h"

EM_JS(void, hand_event_to_page, (const char* json, size_t size), {
  if (Module['onEvent']) Module['onEvent'](UTF8ToString(json, size));
});

int main(int argc, char** argv) {
  EventReport events([](std::string_view json) { hand_event_to_page(json.data(), json.size()); });
  return run_tool(argc, argv, &events);
}

namespace {

// The words of a list the page hands over, each ended by the byte 0x1F.
std::vector<std::string> split_words(const char* list) {
  std::vector<std::string> words;
  for (const char* p = list; *p;) {
    const char* end = p;
    while (*end && *end != '\x1F') ++end;
    words.emplace_back(p, end);
    p = *end ? end + 1 : end;
  }
  return words;
}

// The argument vector of the arguments the page hands over (each ended by
// the byte 0x1F), after the program's name.
struct CommandLine {
  explicit CommandLine(const char* args) {
    words.push_back("diffweld");
    for (std::string& w : split_words(args)) words.push_back(std::move(w));
    for (const std::string& w : words) argv.push_back(w.c_str());
  }
  std::vector<std::string> words;
  std::vector<const char*> argv;
};

// Looks at the conversion that `convert` would make of the command line
// `args` (its arguments each ended by the byte 0x1F), telling its events to
// the page: every block with its file and GRFID, and where each sprite's
// record lies. Returns the exit status such a run would have, or the
// command line's own (1 after the usage text, 2 without an input).
template <typename Convert>
int preview_with(const char* args, Convert convert) {
  CommandLine line(args);
  int argc = static_cast<int>(line.argv.size());
  const char* const* argv = line.argv.data();
  RunSettings settings;
  CommandLineResult parsed = parse_command_line(argc, argv, &settings);
  if (parsed != CommandLineResult::kRun) return exit_status_for(parsed);
  settings.preview = true;
  EventReport events([](std::string_view json) { hand_event_to_page(json.data(), json.size()); });
  return exit_status_for(convert(settings, events));
}

}  // namespace

extern "C" {

// The version, the temporary file's name and the identity's defaults, as JSON.
EMSCRIPTEN_KEEPALIVE const char* diffweld_facts() {
  static const std::string facts = tool_facts_json();
  return facts.c_str();
}

// The conversion a command line makes, looked at.
EMSCRIPTEN_KEEPALIVE int diffweld_preview(const char* args) {
  return preview_with(args, [](const RunSettings& s, Report& r) { return convert_inputs(s, r); });
}

// Converts the patches of `args` (a command line's arguments, each ended by
// the byte 0x1F) as files dropped on diffweld.exe are (players_door.h),
// telling its events to the page. Returns the run's exit status.
EMSCRIPTEN_KEEPALIVE int diffweld_door(const char* args) {
  CommandLine line(args);
  int argc = static_cast<int>(line.argv.size());
  const char* const* argv = line.argv.data();
  EventReport events([](std::string_view json) { hand_event_to_page(json.data(), json.size()); });
  int status = run_at_door(argc, argv, &events);
  std::fflush(stdout);
  return status;
}

// The conversion diffweld_door would make, looked at.
EMSCRIPTEN_KEEPALIVE int diffweld_door_preview(const char* args) {
  return preview_with(args, [](const RunSettings& s, Report& r) { return convert_at_door(s, r); });
}

// Names for patch files converted one file per part, each in a run of its
// own (names_apart.h). `list`: for each input (each ended by 0x1F) its
// name, then the indices of its parts, each after a byte 0x1E. The answer
// (in the tool's memory until the next call), for each input in turn
// ended by 0x1F: the output name to give its run, empty when its own name
// does, then after 0x1E each part's file in the order of the indices.
EMSCRIPTEN_KEEPALIVE const char* diffweld_part_names(const char* list) {
  static std::string answer;
  std::vector<NameClaim> claims;
  for (const std::string& input : split_words(list)) {
    NameClaim claim;
    size_t at = input.find('\x1E');
    claim.input = input.substr(0, at);
    while (at != std::string::npos) {
      size_t next = input.find('\x1E', at + 1);
      std::string index = input.substr(at + 1, next == std::string::npos ? next : next - at - 1);
      claim.endings.push_back(index == "0" ? "" : index);
      at = next;
    }
    claims.push_back(std::move(claim));
  }
  std::vector<ClaimedNames> names = keep_names_apart(claims);
  answer.clear();
  for (size_t i = 0; i < claims.size(); ++i) {
    if (!names[i].taken.empty()) {
      // The run's own name for part 0: the stem the tool numbers the rest after.
      const std::string& first = names[i].files[0];
      const std::string& ending = claims[i].endings[0];
      answer += first.substr(0, first.size() - 4 - ending.size()) + ".grf";
    }
    for (const std::string& f : names[i].files) answer += "\x1E" + f;
    answer += '\x1F';
  }
  return answer.c_str();
}

// The GRFID a patch gets before the player edits it (see patch_id.h), for
// the files at `paths` (each ended by the byte 0x1F), as eight hex digits.
EMSCRIPTEN_KEEPALIVE const char* diffweld_patch_grfid(const char* paths) {
  static std::string answer;
  answer = hex_grfid(patch_grfid(split_words(paths)));
  return answer.c_str();
}

// The tool's reading of the ID a player typed (typed_grfid.h), as JSON.
EMSCRIPTEN_KEEPALIVE const char* diffweld_typed_grfid(const char* initials, const char* first,
                                                      const char* second) {
  static std::string answer;
  answer = typed_grfid_json(read_typed_grfid(initials, first, second));
  return answer.c_str();
}

// The room each of `count` sprite records takes on the page before it is
// decoded: `places` holds each record's offset in `bytes` and its length;
// the answer, in the tool's memory until the next call, is for each a
// 16-bit fault (0, or that it is no picture or cut short), width and height.
EMSCRIPTEN_KEEPALIVE const uint16_t* diffweld_sprite_sizes(const uint8_t* bytes, size_t size,
                                                           const uint32_t* places, int count) {
  static std::vector<uint16_t> answer;
  answer.clear();
  for (int i = 0; i < count; ++i) {
    uint32_t at = places[2 * i];
    uint32_t length = places[2 * i + 1];
    SpriteImage image;
    ImageFault fault = at <= size && length <= size - at
                           ? read_sprite_header(bytes + at, length, &image)
                           : ImageFault::kTooShort;
    answer.push_back(static_cast<uint16_t>(fault));
    answer.push_back(image.width);
    answer.push_back(image.height);
  }
  return answer.data();
}

// The palette a base file's sprites are drawn in: 0 DOS, 1 Windows, 2 DOS
// toyland, 3 Windows toyland (the order of palettes.bin).
EMSCRIPTEN_KEEPALIVE int diffweld_palette_for(const char* base_name) {
  return static_cast<int>(palette_for(base_name));
}

// The game's palette animation for a file drawn in `palette` (0 to 3, as
// palettes.bin orders them) whose still colours are `base` (768 bytes):
// how many ticks make a turn and how long a tick lasts in ms (16 bits
// each), each tick's 768 bytes, then for each index whether it cycles. In
// the tool's memory until the next call.
EMSCRIPTEN_KEEPALIVE const uint8_t* diffweld_palette_frames(int palette, const uint8_t* base) {
  static std::vector<uint8_t> answer;
  PaletteColours still;
  std::copy_n(base, still.size(), still.begin());
  Palette p = static_cast<Palette>(palette & 3);
  answer.clear();
  put_u16(&answer, kPaletteTicksPerTurn);
  put_u16(&answer, kPaletteTickMs);
  for (uint32_t tick = 0; tick < kPaletteTicksPerTurn; ++tick) {
    PaletteColours at = palette_at(p, still, tick);
    answer.insert(answer.end(), at.begin(), at.end());
  }
  for (int i = 0; i < 256; ++i) answer.push_back(colour_cycles(p, static_cast<uint8_t>(i)) ? 1 : 0);
  return answer.data();
}

// The index of the GRF file at `path` (grf_json.h), read a window at a time
// from the file the worker mounted there: JSON, in the tool's memory until
// the next call.
EMSCRIPTEN_KEEPALIVE const char* diffweld_grf_index(const char* path) {
  static std::string answer;
  std::FILE* file = std::fopen(path, "rb");
  // 64-bit offsets (off_t), so that a file past 2 GiB is read, not misread.
  off_t size = file && fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
  GrfIndex index;
  if (size < 0) {
    index.fault = GrfFault::kReadFailed;
  } else {
    GrfSource source;
    source.size = static_cast<uint64_t>(size);
    source.read = [file](uint64_t offset, uint8_t* dst, size_t n) {
      return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 &&
             std::fread(dst, 1, n, file) == n;
    };
    index = index_grf(source);
  }
  answer = grf_index_json(index, path);
  if (file) std::fclose(file);
  return answer.c_str();
}

// Decodes one picture of a GRF file of `container` from its bytes (a
// variant's, as the index gives them). The answer, in the tool's memory
// until the next call: 16-bit fault, width, height, x and y offsets
// (signed), then a byte each for its zoom, its colour bits, whether palette
// indices follow and whether RGBA follows; then width * height indices
// and width * height * 4 bytes of RGBA, as it has them.
EMSCRIPTEN_KEEPALIVE const uint8_t* diffweld_grf_decode(int container, const uint8_t* bytes,
                                                        size_t size) {
  static std::vector<uint8_t> answer;
  DecodedSprite sprite;
  ImageFault fault = decode_variant(container, bytes, size, &sprite);
  answer.clear();
  put_u16(&answer, static_cast<uint16_t>(fault));
  put_u16(&answer, sprite.width);
  put_u16(&answer, sprite.height);
  put_u16(&answer, static_cast<uint16_t>(sprite.x_offset));
  put_u16(&answer, static_cast<uint16_t>(sprite.y_offset));
  answer.push_back(sprite.zoom);
  answer.push_back(sprite.colour);
  answer.push_back(sprite.indices.empty() ? 0 : 1);
  answer.push_back(sprite.rgba.empty() ? 0 : 1);
  answer.insert(answer.end(), sprite.indices.begin(), sprite.indices.end());
  answer.insert(answer.end(), sprite.rgba.begin(), sprite.rgba.end());
  return answer.data();
}

// One picture of a GRF file as a PNG file, its offsets kept: RGBA when it
// has colours of its own, else its indices in the colours of `palette`.
// The answer lies in the tool's memory until the next call, its length (32
// bits) first; no bytes when the record is no picture. A patch's records
// are those of container 1.
EMSCRIPTEN_KEEPALIVE const uint8_t* diffweld_grf_png(int container, const uint8_t* bytes,
                                                     size_t size, const uint8_t* palette) {
  static std::vector<uint8_t> answer;
  DecodedSprite sprite;
  std::vector<uint8_t> png;
  if (decode_variant(container, bytes, size, &sprite) == ImageFault::kNone) {
    if (!sprite.rgba.empty()) {
      png = rgba_png(sprite.width, sprite.height, sprite.x_offset, sprite.y_offset,
                     sprite.rgba.data());
    } else {
      SpriteImage image{sprite.width, sprite.height, sprite.x_offset, sprite.y_offset,
                        std::move(sprite.indices)};
      png = indexed_png(image, palette);
    }
  }
  answer.clear();
  put_u32(&answer, static_cast<uint32_t>(png.size()));
  answer.insert(answer.end(), png.begin(), png.end());
  return answer.data();
}

// The part a file of a base set plays (BaseRole, from 0), or -1 for a file
// of none.
EMSCRIPTEN_KEEPALIVE int diffweld_base_role(const char* file_name) {
  std::optional<BaseFile> base = base_file_of(file_name);
  return base ? static_cast<int>(base->role) : -1;
}

// Where the game in `climate` takes its sprite `sprite` from: the base
// set's file (BaseRole) times 65536 plus the index in it, or -1.
EMSCRIPTEN_KEEPALIVE int diffweld_base_sprite(int climate, int sprite) {
  if (climate < 0 || climate > 3 || sprite < 0 || sprite > 0xFFFF) return -1;
  std::optional<BaseSprite> found =
      base_sprite_for(static_cast<uint8_t>(climate), static_cast<uint16_t>(sprite));
  return found ? static_cast<int>(found->role) * 65536 + found->index : -1;
}

}  // extern "C"
