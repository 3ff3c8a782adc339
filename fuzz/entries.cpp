/*
 * Feeds arbitrary bytes to one part of the tool at a time and returns the first broken promise as
 * text. The reader check compares record lengths with a plain walk, then pulls blocks through a
 * checking sink into the renumbering and inspects the resulting table. The whole-run check
 * compares the scratch directory before and after a conversion and measures each new or changed
 * file. Trouble in setting up the scratch directory or the reader's input file aborts instead, so
 * it is never mistaken for a finding. The input file and the process's current directory are
 * shared between calls, so calls must not overlap.
 */
#include "entries.h"

#include <strings.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "cli/command_line.h"
#include "cli/console_report.h"
#include "common/coding.h"
#include "driver/convert.h"
#include "driver/run_settings.h"
#include "grd/record_length.h"
#include "grd/source.h"
#include "grf/commit.h"
#include "grf/grf_file.h"
#include "grf/identity.h"
#include "renumber/climate_maps.h"
#include "renumber/renumber_stage.h"
#include "support/record_walk.h"

namespace fuzz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The end of a chain that only renumbers: the runs are checked on the table.
class Nowhere : public SpriteSink {
 public:
  // By the SpriteSink contract a sink that answers false is handed no records, so the two bodies
  // below can stay empty.
  bool takes_records() const override { return false; }
  void start_block(const BlockStart&) override {}
  void take_sprite(const SpriteEntry&, const uint8_t*, bool, const io::Lease&) override {}
};

// Checks what the reader promises about each sprite it hands over: the
// record is whole, measures to the length it was stored with, and the
// entry keeps its number. Then hands it on to the renumbering, as a run does.
class CheckingSink : public BlockSink {
 public:
  void begin_sprites(const BlockHead& head) override { renumber_.begin_sprites(head); }
  void take(SpriteTable* sprites, const uint8_t* record, const io::Lease& buffer) override {
    // The check has to come first: the renumbering may set the numbers of this entry and of those
    // before it, after which an untouched entry could no longer be told from a changed one.
    check(&sprites->back(), record, buffer);
    renumber_.take(sprites, record, buffer);
  }
  std::string fault;

 private:
  void check(const SpriteEntry* e, const uint8_t* record, const io::Lease& buffer) {
    // The first fault sticks. Later sprites still go on to the renumbering, so the block is read
    // to its end as in a run.
    if (!fault.empty()) return;
    uint32_t length = 0;
    if (!buffer)
      fault = "a record lies in no pooled buffer";
    else if (measure_record(record, e->stored_length, &length) != RecordFault::kNone)
      fault = "a record does not measure";
    else if (length != e->stored_length)
      fault = "a record measures to another length";
    else if (e->target_number != e->grd_number || e->run_length != 0)
      fault = "an entry arrived renumbered";
  }
  // Declared before renumber_, which is constructed from it: members are built in declaration
  // order and destroyed in reverse, so this sink outlives the stage.
  Nowhere nowhere_;
  RenumberStage renumber_{Mapping::kUse, nowhere_};
};

// Every run head covers followers whose targets go on without a gap, and no
// run is longer than a replacement record can announce.
std::string check_runs(const SpriteTable& table) {
  // Left-out entries stand in no run.
  std::vector<const SpriteEntry*> sprites;
  // Dropping left-out entries first lets a run continue across them: a head, a left-out entry and
  // a follower become neighbours here. The pointers hold because the table does not change during
  // the check.
  for (const SpriteEntry& e : table) {
    if (!e.left_out) {
      sprites.push_back(&e);
    } else if (e.run_length != 0) {
      return "a left-out entry is marked as a run head";
    }
  }
  for (size_t i = 0; i < sprites.size();) {
    const SpriteEntry& head = *sprites[i];
    // run_length counts the followers without the head, hence the extra one.
    if (head.run_length + 1 > kMaxRunEntries) return "a run is longer than a record can announce";
    // Guards the indexing below. With 5 sprites and a head at 3, one follower ends at index 4 and
    // passes; two would need index 5.
    if (i + head.run_length >= sprites.size()) return "a run reaches past the block's end";
    for (size_t k = 1; k <= head.run_length; ++k) {
      // The cast keeps the sum in 16 bits, so after a head with target 65535 the first follower is
      // expected at 0.
      if (sprites[i + k]->target_number != static_cast<uint16_t>(head.target_number + k))
        return "a run's targets have a gap";
      if (sprites[i + k]->run_length != 0) return "a follower is marked as a run head";
    }
    // Steps over the followers to the next head: from 0 with a run_length of 2 to 3.
    i += head.run_length + 1u;
  }
  return {};
}

// Ignores case, so "OUT.GRF" passes. The size test comes first because the subtraction would wrap
// on a shorter name.
bool ends_with_grf(const std::string& s) {
  return s.size() >= 4 && strcasecmp(s.c_str() + s.size() - 4, ".grf") == 0;
}

// Keeps the slash: "nodir/out.grf" gives "nodir/", and a bare name gives an empty string.
std::string directory_part(const std::string& s) {
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? std::string() : s.substr(0, slash + 1);
}

// A file that cannot be opened reads as empty.
Bytes read_all(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The stream closes on return, so a snapshot or a run that follows finds the bytes in the file.
void write_all(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A GRF file as the tool writes it: a count record, records that each
// measure, then the four-byte end marker as the last bytes; the count record
// holds the number of records.
std::string check_grf(const Bytes& b) {
  // The count record takes 7 bytes (a two-byte length, the type byte 0xFF and a four-byte count)
  // and the end marker 4. This test also covers the fixed-offset reads below.
  if (b.size() < 11) return "a GRF file is too short for a count record and an end marker";
  if (decode_u16(b.data()) != 4 || b[2] != 0xFF)
    return "a GRF file does not open with a count record";
  uint32_t total = decode_u32(b.data() + 3);
  // Starts at 1 because the count record counts itself: with two records after it, total must be
  // 3.
  uint32_t records = 1;
  size_t pos = 7;
  for (;;) {
    // Cannot wrap as long as measure_record never reports more than the bytes it was given, a
    // promise reader_input checks.
    size_t rest = b.size() - pos;
    // Four zero bytes are the marker only when nothing follows them; anywhere earlier they go to
    // measure_record like the start of any record.
    if (rest == 4 && decode_u32(b.data() + pos) == 0) break;
    uint32_t length = 0;
    if (measure_record(b.data() + pos, rest, &length) != RecordFault::kNone)
      return "a GRF file holds a record that does not measure, or lacks its end marker";
    pos += length;
    ++records;
  }
  if (records != total) return "a GRF file's count record disagrees with its records";
  return {};
}

// The private directory the whole-run target works in; entered once.
const std::string& scratch_dir() {
  // The initializer runs on the first call only. It also changes the current directory, which is
  // what makes the relative file names in whole_run_input land here.
  static const std::string dir = [] {
#ifdef _WIN32
    // The Windows build replays the regressions only (no libFuzzer there).
    std::error_code ec;
    fs::path made;
    // create_directory returns false for a name that already exists, so the loop moves on to the
    // next number.
    for (int n = 0; made.empty() && n < 1000; ++n) {
      fs::path candidate =
          fs::temp_directory_path(ec) /
          ("diffweld-fuzz-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n));
      if (fs::create_directory(candidate, ec)) made = candidate;
    }
    // Sets ec afresh, so an error left by a rejected candidate does not count against the one that
    // was made.
    fs::current_path(made, ec);
    if (made.empty() || ec) {
      std::perror("diffweld fuzz: scratch directory");
      std::abort();
    }
    std::string tmpl = made.string();
#else
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X's in place, so it
    // needs the string's own buffer.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/diffweld-fuzz-XXXXXX";
    if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) {
      std::perror("diffweld fuzz: scratch directory");
      std::abort();
    }
#endif
    // Static because the exit handler is a plain function and can capture nothing. Being
    // constructed before the handler is registered, it is destroyed only after the handler has
    // run.
    static std::string removed_at_exit = tmpl;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(removed_at_exit, ec);
    });
    return tmpl;
  }();
  return dir;
}

// Deletes whatever the current directory holds, so scratch_dir() must have been called before it.
void empty_current_dir() {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(".", ec)) fs::remove_all(e.path(), ec);
}

// Maps names to contents, for the top level only; a pair taken around a run shows what it created,
// changed or lost.
std::map<std::string, Bytes> snapshot() {
  std::map<std::string, Bytes> files;
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(".", ec))
    files[e.path().filename().string()] = read_all(e.path());
  return files;
}

}  // namespace

std::string reader_input(const uint8_t* data, size_t size) {
  // The input itself, and its tail from a few places on, read as one record
  // by every path of the scan that this CPU can take.
  static const std::vector<ScanPath> paths = available_scan_paths();
  std::string disagreement;
  // Both loops stop at the first disagreement, so the path named after the inner loop is the one
  // that caused it.
  for (size_t k = 0; k < paths.size() && disagreement.empty(); ++k) {
    // Starting at up to 16 neighbouring addresses gives the scan different alignments and
    // different record heads. The tail may be empty: 3 bytes are tried from 0, 1, 2 and 3.
    for (size_t from = 0; from < 16 && from <= size && disagreement.empty(); ++from) {
      uint32_t length = 0, plain_length = 0;
      RecordFault fault = measure_record(data + from, size - from, &length, paths[k]);
      bool whole = fault == RecordFault::kNone;
      if (fault != grdtest::walk_record(data + from, size - from, &plain_length))
        disagreement = "the record length scan and a plain walk disagree on a fault";
      else if (whole && length != plain_length)
        disagreement = "the record length scan and a plain walk disagree";
      else if (whole && (length < 3 || length > size - from))
        disagreement = "a record measured beyond the bytes at hand";
    }
    if (!disagreement.empty())
      disagreement += std::string(" on the ") + scan_path_name(paths[k]) + " path";
  }
  if (!disagreement.empty()) return disagreement;

#ifdef _WIN32
  // No in-memory files there: a file in the scratch directory instead.
  static const std::string path = scratch_dir() + "\\reader-input.grd";
  {
    // The enclosing scope closes the stream, so the bytes are on file before the source is opened.
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) {
      std::perror("diffweld fuzz: input file");
      std::abort();
    }
  }
#else
  // One in-memory file serves every call. It is cut to nothing before each write, or a shorter
  // input would keep the tail of a longer one before it. The /proc path gives it a name that
  // open_grd_source can open.
  static const int fd = memfd_create("fuzz.grd", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 ||
      (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) {
    std::perror("diffweld fuzz: in-memory file");
    std::abort();
  }
#endif

  GrdSource source;
  if (!open_grd_source(path, &source).goes_on()) return "an in-memory input could not be opened";
  ConsoleReport report;
  std::string fault;
  size_t taken = 0;
  GrdBlock block;
  while (fault.empty()) {
    bool handed_over = false;
    // A new sink for each block, so neither a fault nor renumbering state carries over.
    CheckingSink sink;
    Outcome next = read_next_block(&source, &block, &handed_over, report, {}, &sink);
    if (!sink.fault.empty()) fault = sink.fault;
    // Every problem goes through the console's wording, as in a run.
    if (next.faulted) report.tell(ProblemFound{next.problem});
    // Without a hand-over the reading has to be finished: no sprites may remain and the outcome
    // must not go on.
    if (!handed_over) {
      if (!block.sprites.empty()) fault = "a block that was not handed over left sprites";
      if (next.goes_on()) fault = "a read that handed no block over goes on";
      break;
    }
    if (next.faulted) fault = "a faulty block was handed over";
    bool empty = !next.goes_on();
    // blocks_read already includes this block, so the first one has index 0 when the count is 1.
    if (block.index != source.blocks_read - 1) fault = "a block has the wrong index";
    if (empty && !block.sprites.empty()) fault = "a block that ends its input has sprites";
    // taken adds up over all blocks, so bytes handed out twice push it past the input's size.
    for (const SpriteEntry& e : block.sprites) taken += e.stored_length;
    if (taken > size) fault = "the sprites read hold more bytes than the input";
    if (!fault.empty() || empty) break;
    fault = check_runs(block.sprites);
    // Only after check_runs has read the sprites, and before the same block object is filled
    // again.
    release_block(&block);
  }
  return fault;
}

std::string command_line_input(const uint8_t* data, size_t size) {
  std::vector<std::string> args = {"diffweld"};
  std::string current;
  // The limit of 64 includes the program name. Two zero bytes in a row give an empty argument.
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  // Text after the last zero byte counts as an argument too.
  if (!current.empty() && args.size() < 64) args.push_back(current);
  std::vector<const char*> argv;
  // Pointers are taken only once args is complete, since a growing vector moves its strings. The
  // closing null matches what main receives.
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);

  RunSettings settings;
  CommandLineResult result =
      parse_command_line(static_cast<int>(args.size()), argv.data(), &settings);
  int status = exit_status_for(result);
  // Only a run goes on to the checks of names and identity below; the other results return here.
  switch (result) {
    case CommandLineResult::kRun:
      if (settings.inputs.empty()) return "a run was asked for without inputs";
      if (status != 1) return "a run has an exit status other than 1";
      break;
    case CommandLineResult::kUsage:
      if (status != 1) return "the usage text has an exit status other than 1";
      return {};
    case CommandLineResult::kNoInput:
    case CommandLineResult::kOutOfMemory:
      if (status != 2) return "a missing input has an exit status other than 2";
      return {};
  }
  if (settings.output_name && !ends_with_grf(*settings.output_name))
    return "an output name does not end in .grf";
  for (const std::string& input : settings.inputs) {
    if (input.find('.') == std::string::npos) return "an input without a dot was taken";
    if (ends_with_grf(input)) return "a .grf name was taken as an input";
    const std::string& base = settings.output_name ? *settings.output_name : input;
    for (int j : {0, 1, 17}) {
      std::string name = make_output_name(input, settings.output_name, j);
      // Unlike ends_with_grf this comparison is case-sensitive, so even an output given as
      // "OUT.GRF" must yield a lower-case extension.
      if (name.size() < 4 || name.compare(name.size() - 4, 4, ".grf") != 0)
        return "an output file name does not end in .grf";
      if (directory_part(name) != directory_part(base))
        return "an output file name moved into another directory";
    }
  }
  uint32_t identity = identity_payload_size(settings.identity);
  // Each text counts as the record holds it, with its UTF-8 mark if it takes one.
  if (identity != 8 + game_text(settings.identity.name).size() +
                      game_text(settings.identity.description).size())
    return "the identity record's size is miscounted";
  return {};
}

std::string whole_run_input(const uint8_t* data, size_t size) {
  // Entering the directory must precede emptying it. Both happen even for an empty input, so
  // nothing is left from the call before.
  scratch_dir();
  empty_current_dir();
  if (size == 0) return {};
  // Bits 0-1 are the mode, bit 2 no_map, bit 3 replace, bits 4-5 the output name, bit 6 an
  // existing target and bit 7 two inputs. 0x2A thus asks for one GRF, with replacing, into
  // "nodir/out.grf".
  uint8_t flags = data[0];
  ++data;
  --size;

  RunSettings settings;
  int mode = flags & 3;
  settings.show_sprites = mode == 0;
  settings.one_grf = mode == 2;
  settings.no_map = flags & 4;
  settings.replace = flags & 8;
  static const char* const kOutputNames[] = {nullptr, "out.grf", "nodir/out.grf", "OUT.GRF"};
  if (const char* out = kOutputNames[(flags >> 4) & 3]) settings.output_name = out;
  if (flags & 0x80) {
    // Two inputs: the next byte says where the bytes split between them.
    size_t split = size == 0 ? 0 : data[0] * (size - 1) / 255;
    // The split byte itself goes into neither file. With 101 bytes left and a split byte of 128,
    // a.grd gets 128 * 100 / 255 = 50 bytes and b.grd the other 50.
    const uint8_t* rest = size == 0 ? data : data + 1;
    size_t rest_size = size == 0 ? 0 : size - 1;
    if (split > rest_size) split = rest_size;
    write_all("a.grd", rest, split);
    write_all("b.grd", rest + split, rest_size - split);
    settings.inputs = {"a.grd", "b.grd"};
  } else {
    write_all("in.grd", data, size);
    settings.inputs = {"in.grd"};
  }
  if (flags & 0x40) {
    // A file already stands where the first output goes.
    const std::string& owner = settings.one_grf ? settings.inputs.front() : settings.inputs.back();
    // For "nodir/out.grf" no file appears, since the emptied directory has no nodir.
    std::string target = make_output_name(owner, settings.output_name, 0);
    static const uint8_t kKeep[] = {'k', 'e', 'e', 'p'};
    write_all(target, kKeep, sizeof kKeep);
  }

  // Taken once the inputs and any existing target are in place, so the comparison covers them too.
  std::map<std::string, Bytes> before = snapshot();
  ConsoleReport report;
  int status = exit_status_for(convert_inputs(settings, report));
  std::map<std::string, Bytes> after = snapshot();

  // Status 1 is the normal end here and 0 a failed run, the reverse of the shell's habit.
  if (status != 0 && status != 1) return "the run returned a status other than 0 or 1";
  // A failed run ends on the spot and may leave its unfinished temporary
  // file (the next run removes it); a run that ends normally never does.
  if (status == 1 && after.count(kTempName)) return "the temporary file was left behind";
  after.erase(kTempName);
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end()) return "an existing file was lost: " + name;
    bool replaceable = settings.replace && ends_with_grf(name);
    if (it->second != bytes && !replaceable) return "an existing file was changed: " + name;
  }
  // The loop above has found every earlier file again, so equal counts mean that none was added.
  if (settings.show_sprites && after.size() != before.size()) return "show mode created a file";
  for (const auto& [name, bytes] : after) {
    auto it = before.find(name);
    // Unchanged files are passed over, since the inputs and the "keep" file are no GRF files.
    if (it != before.end() && it->second == bytes) continue;
    std::string fault = check_grf(bytes);
    if (!fault.empty()) return fault + ": " + name;
  }
  return {};
}

std::string grf_view_input(const uint8_t* data, size_t size) {
  GrfSource source = memory_source(data, size);
  GrfIndex index = index_grf(source);
  for (size_t i = 0; i < index.entries.size(); ++i) {
    const GrfEntry& e = index.entries[i];
    if (e.number != i) return "an entry out of its number";
    // Subtracting instead of adding avoids a wrap on huge values. In a file of 100 bytes, offset
    // 90 with length 10 passes and 11 fails.
    if (e.kind != EntryKind::kSprite && e.kind != EntryKind::kSound &&
        (e.offset > size || e.length > size - e.offset))
      return "an entry's bytes lie past the file";
    if (e.variant_count > index.variants.size() ||
        e.first_variant > index.variants.size() - e.variant_count)
      return "an entry's variants lie past the list";
  }
  for (const GrfVariant& v : index.variants) {
    if (v.offset > size || v.length > size - v.offset) return "a variant's bytes lie past the file";
    DecodedSprite s;
    // A picture that fails to decode is no fault, as the input may be damaged; only a successful
    // decode has to keep its promises.
    if (read_variant(source, index.container, v, &s) != ImageFault::kNone) continue;
    // Widened before multiplying, so the product is computed in size_t. A 3 by 2 picture needs 6
    // indices or 24 RGBA bytes; either buffer may be empty.
    size_t area = size_t{s.width} * s.height;
    if (s.width != v.width || s.height != v.height) return "a picture decodes to another size";
    if (!s.indices.empty() && s.indices.size() != area) return "indices of another size";
    if (!s.rgba.empty() && s.rgba.size() != 4 * area) return "RGBA of another size";
  }
  return {};
}

}  // namespace fuzz
