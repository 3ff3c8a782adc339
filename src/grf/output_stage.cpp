#include "grf/output_stage.h"

#include <algorithm>

#include "grf/commit.h"
#include "grf/layout.h"
#include "grf/output_file.h"

namespace {

// What both converting stages share: the checks that refuse a conversion
// before anything is created, the lock on the temporary file, and the file.
class FileStage : public OutputStage {
 public:
  explicit FileStage(const OutputOptions& options) : options_(options) {}

  bool needs_records() const override { return true; }

  Outcome begin(Report& report) override {
    Outcome safe = conversion_is_safe();
    if (!safe.goes_on()) return safe;
    // OpenTTD takes every GRFID whose first byte is FF for one of its own
    // files and neither lists nor loads such a file, yet FF FF FF FF is the
    // format's default: a user who kept it must hear why the game ignores
    // the files.
    if (grfid_is_reserved(options_.identity)) report.grfid_is_reserved();
    lock_temp_output(&lock_, report);
    return Outcome::go_on();
  }

  void abandon() override { abandon_output(&file_); }

 protected:
  // Commits the file under `name`, telling what it now holds.
  Outcome commit(const std::string& name, int block_index, Report& report) {
    Outcome committed = commit_output(&file_, name, options_.replace, report);
    if (!committed.goes_on()) return committed;
    std::array<uint8_t, 4> grfid = block_grfid(options_.identity, block_index);
    report.file_written(name, grfid);
    // A file replaced by a later one of its name counts once, with the
    // later GRFID.
    std::erase_if(written_, [&](const auto& w) { return w.first == name; });
    written_.emplace_back(name, grfid);
    return committed;
  }

  OutputOptions options_;
  // Every file written so far, in order, with its GRFID.
  std::vector<std::pair<std::string, std::array<uint8_t, 4>>> written_;
  TempLock lock_;  // declared before the file, so that it is let go after it
  OutputFile file_;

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

  std::string file_for(const std::string& input, int index) const override {
    return make_output_name(input, options_.output_name, index);
  }

  std::optional<std::array<uint8_t, 4>> grfid_for(int index) const override {
    return block_grfid(options_.identity, index);
  }

  Outcome add_block(const OutputBlock& block, Report& report) override {
    // Committed right after its block: nothing to write it behind.
    Outcome opened = open_temp_output(&file_, Writing::kInPlace, report);
    if (!opened.goes_on()) return opened;
    uint32_t total = write_grf_header(&file_, block.climate, block.index, options_.identity);
    total += write_grf_body(&file_, block.sprites, block.records, 0, report);
    finish_grf(&file_, total);
    return commit(file_for(block.input, block.index), block.index, report);
  }

  Outcome end(Report& report) override {
    // The game takes one file of each GRFID: files of several inputs (their
    // block indices start again at 0 each), or of a patch of more than 256
    // blocks, that share one must be told, as they cannot be used together.
    std::vector<SharedGrfid> shared;
    for (const auto& file : written_) {
      auto same = std::find_if(shared.begin(), shared.end(),
                               [&](const SharedGrfid& s) { return s.grfid == file.second; });
      if (same == shared.end()) {
        shared.push_back({file.second, {file.first}});
      } else {
        same->files.push_back(file.first);
      }
    }
    std::erase_if(shared, [](const SharedGrfid& s) { return s.files.size() < 2; });
    // A reserved GRFID (FF first) keeps every file out of the game, and the
    // note on it already says how to choose another.
    if (!shared.empty() && !grfid_is_reserved(options_.identity)) report.grfids_shared(shared);
    return Outcome::go_on();
  }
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
    Outcome opened = open_temp_output(&file_, Writing::kBehind, report);
    if (!opened.goes_on()) return opened;
    total_ = write_grf_header(&file_, 0, 0, options_.identity);
    return Outcome::go_on();
  }

  std::string file_for(const std::string&, int) const override {
    return make_output_name(options_.inputs.front(), options_.output_name, 0);
  }

  std::optional<std::array<uint8_t, 4>> grfid_for(int) const override {
    return block_grfid(options_.identity, 0);
  }

  Outcome add_block(const OutputBlock& block, Report& report) override {
    total_ += write_grf_body(&file_, block.sprites, block.records, block.climate, report);
    return Outcome::go_on();
  }

  Outcome end(Report& report) override {
    finish_grf(&file_, total_);
    return commit(file_for({}, 0), 0, report);
  }

 private:
  uint32_t total_ = 0;  // records written so far
};

}  // namespace

std::unique_ptr<OutputStage> make_output_stage(const OutputOptions& options) {
  if (options.one_grf) return std::make_unique<OneFile>(options);
  return std::make_unique<FilePerBlock>(options);
}
