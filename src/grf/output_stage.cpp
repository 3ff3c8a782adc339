#include "grf/output_stage.h"

#include <algorithm>
#include <utility>

#include "common/system.h"
#include "grf/commit.h"
#include "grf/layout.h"
#include "grf/sprite_image.h"
#include "io/output_file.h"

namespace {

// The sprites a block has shown before the rest of its file is written
// behind its reading.
constexpr uint32_t kWriteBehindSprites = 2000;

// What both converting stages share: the checks that refuse a conversion
// before anything is created, the lock on the temporary file, and the file.
class FileStage : public OutputStage {
 public:
  FileStage(const OutputOptions& options, OutputPlan& plan) : options_(options), plan_(plan) {}

  bool takes_records() const override { return true; }

  // The plan hears of the block first: the block's file and GRFID follow
  // from it.
  void start_block(const BlockStart& block) override { plan_.start_block(block.index); }

  void take_sprite(const SpriteEntry& entry, const uint8_t* record, bool starts_run,
                   const io::Lease& buffer) override {
    if (writing_) add_to_body(&body_, entry, record, starts_run, buffer);
  }

  Outcome begin(Report& report) override {
    Outcome safe = conversion_is_safe();
    if (!safe.goes_on()) return safe;
    // OpenTTD takes every GRFID whose first byte is FF for one of its own
    // files and neither lists nor loads such a file, yet FF FF FF FF is the
    // format's default: a user who kept it must hear why the game ignores
    // the files.
    if (grfid_is_reserved(options_.identity)) report.tell(GrfidReserved{});
    lock_temp_output(&lock_, report);
    return Outcome::go_on();
  }

  void abandon() override { discard_output(&file_); }

  std::vector<Problem> take_problems() override { return std::exchange(met_, {}); }

 protected:
  struct Written {
    std::string name;
    std::array<uint8_t, 4> grfid;
    bool dos_sprites;  // some of its sprites were drawn in the DOS palette
  };

  // Commits the file under `name`, telling what it now holds.
  Outcome commit(const std::string& name, const std::array<uint8_t, 4>& grfid, MarkedPalette marked,
                 bool dos_sprites, Report& report) {
    Outcome committed = commit_output(&file_, name, options_.replace, report);
    if (!committed.goes_on()) return committed;
    report.tell(FileWritten{name, grfid, marked});
    written_.push_back({name, grfid, dos_sprites});
    return committed;
  }

  // A file that could not be written so far ends the run at the block
  // being read: every block after it would meet the same full disk, and
  // reading on would only put off the news.
  Outcome write_fault() const {
    if (!file_.error()) return Outcome::go_on();
    Problem problem;
    problem.kind = ProblemKind::kCannotWriteOutput;
    problem.file = kTempName;
    problem.error = file_.error();
    return Outcome::fault(Reach::kRun, std::move(problem));
  }

  // OpenTTD draws a file that does not say its palette in the Windows one:
  // files of DOS sprites written so must be told, with what to do.
  void tell_unmarked_dos_files(Report& report) const {
    if (options_.mark_palette) return;
    std::vector<std::string> files;
    for (const Written& w : written_)
      if (w.dos_sprites) files.push_back(w.name);
    if (!files.empty()) report.tell(DosPaletteUnmarked{files});
  }

  // The palette record a file's head gets: none unless asked for.
  std::optional<MarkedPalette> head_palette(MarkedPalette palette) const {
    if (!options_.mark_palette) return std::nullopt;
    return palette;
  }

  OutputOptions options_;
  OutputPlan& plan_;
  std::vector<Problem> met_;  // see take_problems
  // Every file written so far, in order (the plan never names two alike).
  std::vector<Written> written_;
  TempLock lock_;  // declared before the file, so that it is let go after it
  OutputFile file_;
  BodyWriter body_;       // the block being read; declared after the file, so that it goes first
  bool writing_ = false;  // whether the block being read goes into file_

 private:
  // Refuses a conversion that could not be written or that would destroy
  // one of its own inputs.
  Outcome conversion_is_safe() const {
    Problem problem;
    if (!identity_fits(options_.identity)) {
      problem.kind = ProblemKind::kIdentityTooLong;
      problem.value = identity_payload_size(options_.identity);
      problem.limit = kMaxIdentityPayload;
      return Outcome::fault(Reach::kRun, std::move(problem));
    }
    for (const std::string& path : options_.inputs) {
      if (is_temp_output(path.c_str())) {
        problem.kind = ProblemKind::kInputIsTempFile;
        problem.path = path;
        problem.file = kTempName;
        return Outcome::fault(Reach::kRun, std::move(problem));
      }
    }
    return Outcome::go_on();
  }
};

// Every block a GRF file of its own, committed right after its block, with
// its climate condition over the whole file.
class FilePerBlock : public FileStage {
 public:
  using FileStage::FileStage;

  void start_block(const BlockStart& block) override {
    FileStage::start_block(block);
    // Written while the block is read; what goes wrong is told once the
    // block is read whole.
    std::optional<Problem> stale;
    opened_ = open_temp_output(&file_, Writing::kInPlace, &stale);
    if (stale) met_.push_back(std::move(*stale));
    writing_ = opened_.goes_on();
    taken_ = 0;
    if (!writing_) return;
    palette_ = palette_of(block.base_name);
    header_records_ = write_grf_header(&file_, block.climate, block.index, plan_.input_identity(),
                                       head_palette(palette_));
    start_body(&body_, &file_, 0);
  }

  void take_sprite(const SpriteEntry& entry, const uint8_t* record, bool starts_run,
                   const io::Lease& buffer) override {
    // Behind the reading only once the block has shown itself large (its
    // header's count is not trusted): for a small block the waking of the
    // writer costs more than it saves (on many small blocks 20 % more
    // time; on blocks of 20,000 sprites 25 % less).
    if (++taken_ == kWriteBehindSprites && writing_) file_.set_writing(Writing::kBehind);
    FileStage::take_sprite(entry, record, starts_run, buffer);
  }

  Outcome add_block(const OutputBlock& block, Report& report) override {
    if (!opened_.goes_on()) return opened_;
    writing_ = false;
    // A file that replaced nothing would only stand in the player's list.
    // Left-out sprites never reach take_sprite.
    if (!block.sprites.empty() && taken_ == 0) {
      drop_body(&body_);
      discard_output(&file_);
      report.tell(BlockNotWritten{block.input, block.index, block.base_name});
      return write_fault();
    }
    BlockFile file = plan_.place(block.input, block.index);
    if (!file.taken.empty())
      report.tell(NameTaken{block.input, block.index, file.taken, file.name, file.holder});
    report_writing(static_cast<uint32_t>(block.sprites.size()), report);
    finish_grf(&file_, header_records_ + finish_body(&body_));
    Outcome committed = commit(file.name, *plan_.grfid_for(block.index),
                               options_.mark_palette ? palette_ : MarkedPalette::kNone,
                               palette_ == MarkedPalette::kDos, report);
    if (committed.goes_on()) plan_.wrote(file.name, block.input, block.index);
    return committed;
  }

  // Nothing of a rejected block stays, not even its temporary file.
  Outcome drop_block() override {
    met_.clear();
    drop_body(&body_);
    bool was_writing = writing_;
    writing_ = false;
    if (!was_writing) return Outcome::go_on();
    discard_output(&file_);
    return write_fault();
  }

  Outcome end(Report& report, bool) override {
    // The game takes one file of each GRFID: files of several inputs (their
    // block indices start again at 0 each), or of a patch of more than 256
    // blocks, that share one must be told, as they cannot be used together.
    std::vector<SharedGrfid> shared;
    for (const Written& file : written_) {
      auto same = std::find_if(shared.begin(), shared.end(),
                               [&](const SharedGrfid& s) { return s.grfid == file.grfid; });
      if (same == shared.end()) {
        shared.push_back({file.grfid, {file.name}});
      } else {
        same->files.push_back(file.name);
      }
    }
    std::erase_if(shared, [](const SharedGrfid& s) { return s.files.size() < 2; });
    // A reserved GRFID (FF first) keeps every file out of the game, and the
    // note on it already says how to choose another.
    if (!shared.empty() && !grfid_is_reserved(options_.identity)) report.tell(GrfidsShared{shared});
    tell_unmarked_dos_files(report);
    return Outcome::go_on();
  }

 private:
  Outcome opened_;                                // how the block's temporary file was opened
  MarkedPalette palette_ = MarkedPalette::kNone;  // the block's
  uint32_t header_records_ = 0;
  uint32_t taken_ = 0;  // sprites of the block handed over so far (none left out)
};

// Every block of every input in one GRF file, named after the first input,
// with a climate condition on each run, since blocks of several climates
// share the file.
class OneFile : public FileStage {
 public:
  using FileStage::FileStage;

  Outcome begin(Report& report) override {
    Outcome begun = FileStage::begin(report);
    if (!begun.goes_on()) return begun;
    // The blocks of every input follow: written behind their reading.
    std::optional<Problem> stale;
    Outcome opened = open_temp_output(&file_, Writing::kBehind, &stale);
    if (stale) met_.push_back(std::move(*stale));
    if (!opened.goes_on()) return opened;
    writing_ = true;
    // Its palette is known once every block is read: a stand-in until then.
    total_ = write_grf_header(&file_, 0, 0, options_.identity, head_palette(MarkedPalette::kNone));
    return Outcome::go_on();
  }

  void start_block(const BlockStart& block) override {
    FileStage::start_block(block);
    started_ = true;
    block_at_ = file_.position();
    start_body(&body_, &file_, block.climate);
  }

  Outcome add_block(const OutputBlock& block, Report& report) override {
    started_ = false;
    report_writing(static_cast<uint32_t>(block.sprites.size()), report);
    total_ += finish_body(&body_);
    count_palette(&mixed_, block.base_name, block.sprites, {block.input, block.index});
    return write_fault();
  }

  // A rejected block's sprites are written over by the blocks after it,
  // and what is left of them cut off at the end.
  Outcome drop_block() override {
    if (!started_) return Outcome::go_on();
    started_ = false;
    drop_body(&body_);
    file_.seek(block_at_);
    cut_ = true;
    return write_fault();
  }

  Outcome end(Report& report, bool faulted) override {
    std::string name = plan_.file_for({}, 0);
    // A file of its name made before is complete; the new one lacks what
    // was rejected. Where none stood, what could be converted is committed
    // (the run still fails), as callers may rely on having it.
    if (faulted && options_.replace && os::system().exists(name.c_str())) {
      discard_output(&file_);
      Problem kept;
      kept.kind = ProblemKind::kOldFileKept;
      kept.target = name;
      met_.push_back(std::move(kept));
      return Outcome::go_on();
    }
    bool has_dos = !mixed_.dos.empty(), has_windows = !mixed_.windows.empty();
    MarkedPalette shared = has_dos && !has_windows   ? MarkedPalette::kDos
                           : has_windows && !has_dos ? MarkedPalette::kWindows
                                                     : MarkedPalette::kNone;
    if (options_.mark_palette) {
      // The head again, in place of the stand-in: its palette record and
      // the GRF version that goes with it.
      int64_t end = file_.position();
      file_.seek(0);
      write_grf_header(&file_, 0, 0, options_.identity, shared);
      file_.seek(end);
    }
    int64_t length = finish_grf(&file_, total_);
    if (cut_) file_.truncate(length);
    Outcome committed =
        commit(name, *plan_.grfid_for(0), options_.mark_palette ? shared : MarkedPalette::kNone,
               has_dos, report);
    if (!committed.goes_on()) {
      // With -f this run would keep the old file all the same, as a block
      // was rejected: saying to run again with -f would mislead.
      if (faulted && committed.problem.kind == ProblemKind::kTargetExists)
        committed.problem.kind = ProblemKind::kCannotRename;
      return committed;
    }
    if (options_.mark_palette && has_dos && has_windows) {
      mixed_.file = name;
      report.tell(PalettesMixed{mixed_});
    }
    tell_unmarked_dos_files(report);
    return committed;
  }

 private:
  uint32_t total_ = 0;    // records written so far
  bool started_ = false;  // a block is being read into the file
  int64_t block_at_ = 0;  // where the block being read starts in the file
  bool cut_ = false;      // a block was dropped: the file may run on past its end
  MixedPalettes mixed_;   // the blocks written with a sprite kept, by palette
};

}  // namespace

void count_palette(MixedPalettes* seen, std::string_view base_name, const SpriteTable& sprites,
                   BlockRef block) {
  for (const SpriteEntry& e : sprites) {
    if (e.left_out) continue;
    (palette_of(base_name) == MarkedPalette::kDos ? seen->dos : seen->windows)
        .push_back(std::move(block));
    return;
  }
}

MarkedPalette palette_of(std::string_view base_name) {
  Palette p = palette_for(base_name);
  return p == Palette::kWindows || p == Palette::kWindowsToyland ? MarkedPalette::kWindows
                                                                 : MarkedPalette::kDos;
}

std::unique_ptr<OutputStage> make_output_stage(const OutputOptions& options, OutputPlan& plan) {
  if (options.one_grf) return std::make_unique<OneFile>(options, plan);
  return std::make_unique<FilePerBlock>(options, plan);
}
