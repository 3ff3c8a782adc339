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
#include <vector>

#include "common/problem.h"
#include "common/sprite_entry.h"

// A block about to be listed or written: where it came from and where its
// sprites go.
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

class Report {
 public:
  virtual ~Report() = default;

  // Something went wrong; the driver reports what the layers below hand it.
  virtual void problem(const Problem& problem) = 0;

  // Inputs and blocks as they are read.
  virtual void opening_input(std::string_view path) = 0;
  virtual void generated_from(std::string_view base_name) = 0;
  virtual void reading_sprites(int count) = 0;
  virtual void using_climate_map(std::string_view map_name) = 0;
  virtual void block_ready(const BlockSummary&) {}
  virtual void block_sprites(const BlockSprites&) {}
  virtual void block_released() = 0;

  // Items of a long loop: percent (0 to 100) before each item, when there
  // are at least two; items_done once after the loop, always.
  virtual void progress(int percent) = 0;
  // The same figure told `times` more times in a row, as that many calls of
  // progress would: most items of a long loop repeat the figure before them
  // (see ProgressTeller).
  virtual void progress_again(int percent, uint32_t times) {
    for (uint32_t i = 0; i < times; ++i) progress(percent);
  }
  virtual void items_done() = 0;

  // Said once the checks before converting passed, before any file is made:
  // the GRFID starts with FF, which the game keeps for its own files.
  virtual void grfid_is_reserved() = 0;

  // Output files.
  virtual void waiting_for_temp_file(std::string_view temp_name) = 0;
  virtual void renaming(std::string_view from, std::string_view to) = 0;
  // A GRF file now stands under its final name, saying its palette or not.
  virtual void file_written(std::string_view, const std::array<uint8_t, 4>& /*grfid*/,
                            MarkedPalette) {}
  // Said once, after the last file, when files this run wrote share GRFIDs.
  virtual void grfids_shared(const std::vector<SharedGrfid>& shared) = 0;
  // Said once, after the last file: files of sprites drawn in the DOS
  // palette that do not say so, which OpenTTD draws in the Windows palette.
  virtual void dos_palette_unmarked(const std::vector<std::string>& files) = 0;
  // Said once a one-file run's file, asked to say its palette, is written
  // saying none, as its blocks were drawn in both.
  virtual void palettes_mixed(const MixedPalettes& mixed) = 0;

  // The run is over.
  virtual void run_ended(RunOutcome) {}
};

// Tells a loop of `count` items its progress, item by item, as the loop
// calls Report::progress: a figure repeated by the items after the first
// that shows it is told in one progress_again call, when the figure changes
// or the teller goes. A loop that says anything else in between must call
// flush first.
class ProgressTeller {
 public:
  ProgressTeller(Report& report, uint32_t count) : report_(report), count_(count) {}
  ProgressTeller(const ProgressTeller&) = delete;
  ProgressTeller& operator=(const ProgressTeller&) = delete;
  ~ProgressTeller() { flush(); }

  // Before item i (counted from 0).
  void item(uint32_t i) {
    if (count_ <= 1) return;
    int percent = static_cast<int>(static_cast<uint64_t>(i) * 100 / (count_ - 1));
    if (percent == shown_) {
      ++repeats_;
      return;
    }
    flush();
    report_.progress(percent);
    shown_ = percent;
  }

  void flush() {
    if (repeats_ == 0) return;
    report_.progress_again(shown_, repeats_);
    repeats_ = 0;
  }

 private:
  Report& report_;
  uint32_t count_;
  int shown_ = -1;
  uint32_t repeats_ = 0;
};
