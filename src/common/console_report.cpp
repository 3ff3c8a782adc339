#include "common/console_report.h"

#include <cassert>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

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

// "65535 ->65535 (65535), " and a newline.
constexpr ptrdiff_t kLongestEntry = 25;

char* put_decimal(char* p, uint16_t v) {
  char digits[5];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v = static_cast<uint16_t>(v / 10);
  } while (v != 0);
  while (n > 0) *p++ = digits[--n];
  return p;
}

template <size_t N>
char* put_text(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

}  // namespace

void ConsoleReport::opening_input(std::string_view path) {
  std::printf("\nOpening %.*s \n", width(path), path.data());
}

void ConsoleReport::cannot_open(std::string_view path, int error) {
  std::printf("Can't open %.*s: %s\n", width(path), path.data(), os::error_text(error));
}

void ConsoleReport::cannot_read(std::string_view path, int error) {
  std::printf("Can't read %.*s: %s\n", width(path), path.data(), os::error_text(error));
}

void ConsoleReport::not_grd_data() {
  std::puts("Not a valid GRD file.");
}

void ConsoleReport::unknown_version(int version) {
  std::printf("Unknown GRD file version %d, \n", version);
}

void ConsoleReport::no_memory_for_base_name() {
  std::puts("Can't alloc space for grfname");
}

void ConsoleReport::out_of_memory() {
  std::puts("Out of memory.");
}

void ConsoleReport::generated_from(std::string_view base_name) {
  std::string name = printable(base_name);
  std::printf("Generated from: %s.grf\n", name.c_str());
}

void ConsoleReport::reading_sprites(int count) {
  std::printf("Reading %d Sprite(s) ...\n", count);
}

void ConsoleReport::block_rejected(std::string_view input, int block_index,
                                   std::string_view fault) {
  std::printf("Rejected block %d of %.*s: %.*s\n", block_index, width(input), input.data(),
              width(fault), fault.data());
}

void ConsoleReport::sprite_rejected(std::string_view input, int block_index, int sprite,
                                    std::string_view fault) {
  std::printf("Rejected block %d of %.*s, sprite %d: %.*s\n", block_index, width(input),
              input.data(), sprite, width(fault), fault.data());
}

void ConsoleReport::block_released() {
  std::puts("Flushing Sprite Data");
}

void ConsoleReport::progress(int percent) {
  // Formatted by hand: the bar is drawn twice per sprite, and printf's cost
  // showed up in the figures for large inputs.
  assert(percent >= 0 && percent <= 100);
  char line[34];  // " NNN% [" + 25 bar characters + "]\r"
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
  os::write_stdout(line, sizeof line);
  // A terminal shows the bar as it moves, so it is pushed out whenever the
  // figure changes. Into a file or a pipe, flushing would cost one write per
  // sprite; the bytes are the same either way.
  if (os::stdout_is_terminal() && percent != last_flushed_percent_) {
    std::fflush(stdout);
    last_flushed_percent_ = percent;
  }
}

void ConsoleReport::items_done() {
  std::putchar('\n');
}

void ConsoleReport::using_climate_map(std::string_view map_name) {
  std::printf("Using mapdata for: %.*s\n", width(map_name), map_name.data());
}

void ConsoleReport::sprite_listing(const SpriteTable& sprites) {
  std::puts("Sprites:");
  // "%d ->%d (%d), " per entry, and a newline after every fourth, formatted
  // by hand: printf took a quarter of show mode's time.
  char chunk[4096];
  char* p = chunk;
  for (size_t i = 0; i < sprites.size(); ++i) {
    const SpriteEntry& e = sprites[i];
    p = put_decimal(p, e.grd_number);
    p = put_text(p, " ->");
    p = put_decimal(p, e.target_number);
    p = put_text(p, " (");
    p = put_decimal(p, e.run_length);
    p = put_text(p, "), ");
    if ((i + 1) % 4 == 0) *p++ = '\n';
    if (p - chunk > static_cast<ptrdiff_t>(sizeof chunk) - kLongestEntry) {
      os::write_stdout(chunk, static_cast<size_t>(p - chunk));
      p = chunk;
    }
  }
  *p++ = '\n';
  os::write_stdout(chunk, static_cast<size_t>(p - chunk));
}

void ConsoleReport::identity_too_long(uint32_t size, uint32_t limit) {
  std::printf(
      "Name and description are too long: the identity record would hold %u bytes, "
      "at most %u fit\n",
      size, limit);
}

void ConsoleReport::input_is_temp_file(std::string_view path, std::string_view temp_name) {
  std::printf(
      "Can't convert %.*s: it is the temporary file %.*s, which every conversion "
      "overwrites\n",
      width(path), path.data(), width(temp_name), temp_name.data());
}

void ConsoleReport::grfid_is_reserved() {
  std::puts(
      "Note: a GRFID that starts with FF is reserved, and OpenTTD will not load these files; "
      "choose another with -g <initials> <firstbyte> <secondbyte>.");
}

void ConsoleReport::waiting_for_temp_file(std::string_view temp_name) {
  std::printf("Waiting for another diffweld run to finish with %.*s ...\n", width(temp_name),
              temp_name.data());
  // Said before a wait of unknown length, so it must be seen now.
  std::fflush(stdout);
}

void ConsoleReport::cannot_remove_stale_temp(int error) {
  std::printf("Error while removing old tempfile: %s\n", os::error_text(error));
}

void ConsoleReport::cannot_write(std::string_view path, int error) {
  std::printf("Error while writing %.*s: %s\n", width(path), path.data(), os::error_text(error));
}

void ConsoleReport::renaming(std::string_view from, std::string_view to) {
  std::printf("Renaming %.*s to %.*s\n", width(from), from.data(), width(to), to.data());
}

void ConsoleReport::rename_failed(int error) {
  std::printf("Error while renaming: %s\n", os::error_text(error));
}
