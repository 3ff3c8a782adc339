// What a run tells its user, as facts: events as they happen and problems
// as values. The layers below the top call these and never print; the
// console reporter (src/cli) is the one place that puts them into words,
// and the page's build hands them to the page as they are.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/problem.h"
#include "common/sprite_entry.h"

// A block read whole, before the stage takes it (to list, preview or
// commit it): where it came from and where its sprites go.
struct BlockSummary {
  std::string_view input;
  int index = 0;               // within its input, counted from 0
  std::string_view base_name;  // the base GRF file it was generated from, without ".grf"
  uint8_t climate = 0;         // 0: no climate condition guards its sprites
  uint32_t sprites = 0;
  std::string_view output_name;  // the file it goes into; empty when it is only listed
  std::optional<std::array<uint8_t, 4>> grfid;  // that file's GRFID
};

// A block's sprites as a preview tells them: their numbers, and where each
// record lies in the input, so that it can be read again to be drawn.
struct BlockSprites {
  std::string_view input;
  int index = 0;
  int64_t sprites_offset = 0;  // where the first sprite entry starts
  const SpriteTable& sprites;
};

// A block's sprites as show mode lists them: their numbers, target numbers
// and run lengths, nothing written.
struct SpritesListed {
  const SpriteTable& sprites;
};

// What a file says of the palette its sprites were drawn in.
enum class MarkedPalette : uint8_t { kNone, kDos, kWindows };

// A block named for a person: the input it was read from and its index there.
struct BlockRef {
  std::string input;
  int index = 0;
};

// A file asked to say its palette whose blocks were drawn in both: it says
// none.
struct MixedPalettes {
  std::string file;
  std::vector<BlockRef> dos, windows;
};

// Files of one run that carry one GRFID: the game loads only one of them.
struct SharedGrfid {
  std::array<uint8_t, 4> grfid;
  std::vector<std::string> files;  // in the order they were written
};

// Sprites of one base file that the game has no place for, so that no file
// holds them.
struct LeftOutSprites {
  std::string base_name;          // as the climate maps write it, without ".grf"
  uint32_t count = 0;             // sprites left out
  std::vector<uint16_t> indices;  // their numbers in the base file, rising, each once
};

// The events, one record each. A run tells them in the order they happen;
// every view and reference in them lasts only as long as the call.
struct ProblemFound {  // something went wrong; the driver tells what the layers below hand it
  const Problem& problem;
  Reach reach = Reach::kNone;  // what it ended: nothing, its input, or the run
};
struct OpeningInput {
  std::string_view path;
};
struct GeneratedFrom {  // a block's base file, without ".grf"
  std::string_view base_name;
};
struct ReadingSprites {
  int count;
};
struct UsingClimateMap {
  std::string_view map_name;
};
struct BlockReleased {};
// Items of a long loop: items 0 to reached - 1 of `count` have begun. Told
// now and then while the loop runs and once more where it ends, with
// ItemsDone after it when it ended whole; what a reader makes of the counts
// (a bar, a percentage) is its own affair.
struct ItemsReached {
  uint32_t reached;
  uint32_t count;
};
struct ItemsDone {};
// Said once the checks before converting passed, before any file is made:
// the GRFID starts with FF, which the game keeps for its own files.
struct GrfidReserved {};
struct WaitingForTempFile {
  std::string_view temp_name;
};
struct Renaming {
  std::string_view from, to;
};
// A GRF file now stands under its final name, saying its palette or not.
struct FileWritten {
  std::string_view name;
  std::array<uint8_t, 4> grfid;
  MarkedPalette palette;
};
// Said once, after the last file, when files this run wrote share GRFIDs.
struct GrfidsShared {
  const std::vector<SharedGrfid>& shared;
};
// Said once, after the last file: files of sprites drawn in the DOS palette
// that do not say so, which OpenTTD draws in the Windows palette.
struct DosPaletteUnmarked {
  const std::vector<std::string>& files;
};
// Said once a one-file run's file, asked to say its palette, is written
// saying none, as its blocks were drawn in both.
struct PalettesMixed {
  const MixedPalettes& mixed;
};
// A patch converted at a players' door whose blocks were drawn in both
// palettes went into two files, one per palette. Said after both.
struct PalettesParted {
  std::string_view input;
  std::string_view dos_file, windows_file;
};
// A block of a file of its own none of whose sprites the game loads: it
// makes no file.
struct BlockNotWritten {
  std::string_view input;
  int index = 0;
  std::string_view base_name;
};
// The file a block would go into by its name holds another block of this
// run: the block goes into a file of another name, so that the run writes
// over none of its own files. Said before the block's file is written.
struct NameTaken {
  std::string_view input;
  int index = 0;
  std::string_view taken;  // the name the block would have had
  std::string_view name;   // the one it goes into instead
  const BlockRef& holder;  // the block that the file of the taken name holds
};
// Said once, after the last file, when sprites were left out.
struct SpritesLeftOut {
  const std::vector<LeftOutSprites>& files;
};
struct RunEnded {
  RunOutcome outcome;
  // Where the GRFIDs of an input after this run's would start, each input
  // taking a range of its own; none when the run makes no file.
  std::optional<std::array<uint8_t, 4>> next_grfid = std::nullopt;
};

using Event =
    std::variant<ProblemFound, OpeningInput, GeneratedFrom, ReadingSprites, UsingClimateMap,
                 BlockSummary, BlockSprites, SpritesListed, BlockReleased, ItemsReached, ItemsDone,
                 GrfidReserved, WaitingForTempFile, Renaming, FileWritten, GrfidsShared,
                 DosPaletteUnmarked, PalettesMixed, PalettesParted, BlockNotWritten, NameTaken,
                 SpritesLeftOut, RunEnded>;

// Whoever is told a run: the console, the page's events, a test's record.
class Report {
 public:
  virtual ~Report() = default;
  virtual void tell(const Event& event) = 0;
};

// Tells every event to two reporters in turn.
class BothReports : public Report {
 public:
  BothReports(Report& first, Report& second) : first_(first), second_(second) {}
  void tell(const Event& event) override {
    first_.tell(event);
    second_.tell(event);
  }

 private:
  Report& first_;
  Report& second_;
};

// Tells a loop of `count` items how far it got, as ItemsReached: a few
// times while it runs (an event per item cost more than the item) and once
// where it stops, whether it ended or broke off. A loop that says anything
// else in between must call flush first.
class CountTeller {
 public:
  CountTeller(Report& report, uint32_t count) : report_(report), count_(count) {}
  CountTeller(const CountTeller&) = delete;
  CountTeller& operator=(const CountTeller&) = delete;
  ~CountTeller() { flush(); }

  // Before item i (counted from 0).
  void item(uint32_t i) {
    reached_ = i + 1;
    if (reached_ - told_ >= kItemsPerTell) flush();
  }

  void flush() {
    if (reached_ == told_) return;
    report_.tell(ItemsReached{reached_, count_});
    told_ = reached_;
  }

 private:
  static constexpr uint32_t kItemsPerTell = 4096;
  Report& report_;
  uint32_t count_;
  uint32_t reached_ = 0;
  uint32_t told_ = 0;
};
