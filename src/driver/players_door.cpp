#include "driver/players_door.h"

#include "driver/convert.h"
#include "driver/names_apart.h"
#include "driver/patch_id.h"
#include "grf/commit.h"
#include "grf/output_stage.h"

namespace {

constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

uint64_t file_hash(const std::string& path) {
  uint64_t h = kFnvOffset;
  read_patch_bytes(path, [&](const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * kFnvPrime;
  });
  return h;
}

// Takes note of the palettes of the blocks a look at the patch meets, and
// says nothing: the conversion that follows says what there is to say. The
// blocks count as a file would count them (count_palette): one of nothing
// but left-out sprites would make a file of its palette with no sprite in it.
class PaletteScan : public Report {
 public:
  MixedPalettes seen;
  void tell(const Event& event) override {
    if (const BlockSummary* block = std::get_if<BlockSummary>(&event)) {
      base_name_ = block->base_name;  // its sprites are told next
      return;
    }
    if (const BlockSprites* block = std::get_if<BlockSprites>(&event))
      count_palette(&seen, base_name_, block->sprites, {std::string(block->input), block->index});
  }

 private:
  std::string base_name_;  // of the block last summed up
};

void name_runs(DoorPatch* patch) {
  for (size_t i = 0; i < patch->runs.size(); ++i) patch->runs[i].output_name = patch->files[i];
}

}  // namespace

RunOutcome convert_at_door(const RunSettings& given, Report& report,
                           void (*before_patch)(const std::string& input)) {
  RunOutcome worst = RunOutcome::kCompleted;
  for (const DoorPatch& patch : door_patches(given)) {
    if (before_patch) before_patch(patch.input);
    if (!patch.taken.empty()) {
      BlockRef holder{patch.holder, 0};
      report.tell(NameTaken{patch.input, 0, patch.taken, patch.files[0], holder});
    }
    for (const RunSettings& run : patch.runs) {
      RunOutcome outcome = convert_inputs(run, report);
      if (outcome == RunOutcome::kFailed || worst == RunOutcome::kCompleted) worst = outcome;
    }
    if (patch.runs.size() == 2)
      report.tell(PalettesParted{patch.input, patch.files[0], patch.files[1]});
  }
  return worst;
}

std::array<uint8_t, 4> door_grfid(const std::string& path) {
  uint64_t h = file_hash(path);
  // FNV's low bits mix least: every bit of the hash goes into the 24 kept.
  uint32_t folded = static_cast<uint32_t>(h ^ (h >> 24) ^ (h >> 48));
  return {'D', static_cast<uint8_t>(folded >> 16), static_cast<uint8_t>(folded >> 8),
          static_cast<uint8_t>(folded)};
}

std::vector<DoorPatch> door_patches(const RunSettings& given) {
  std::vector<DoorPatch> patches;
  // The names each patch's files would have; a patch with no block to
  // write claims none.
  std::vector<NameClaim> claims;
  for (const std::string& input : given.inputs) {
    RunSettings run = given;
    run.inputs = {input};
    run.one_grf = true;
    run.mark_palette = true;
    run.replace = true;
    run.ids_per_input = false;
    run.output_name.reset();
    if (!given.grfid_given) run.identity.grfid = door_grfid(input);

    RunSettings look;
    look.preview = true;
    look.no_map = given.no_map;
    look.inputs = {input};
    PaletteScan scan;
    convert_inputs(look, scan);
    bool has_dos = !scan.seen.dos.empty(), has_windows = !scan.seen.windows.empty();

    std::string name = make_output_name(input, std::nullopt, 0);
    DoorPatch patch{input, {run}, {name}, {}, {}};
    if (has_dos && has_windows) {
      RunSettings windows = run;
      patch.runs[0].only_palette = MarkedPalette::kDos;
      windows.only_palette = MarkedPalette::kWindows;
      windows.output_name = name.substr(0, name.size() - 4) + "-windows.grf";
      patch.files.push_back(*windows.output_name);
      // A given ID is the user's to step; a derived one says its palette.
      if (given.grfid_given)
        windows.identity.grfid = block_grfid(run.identity, 1);
      else
        windows.identity.grfid[0] = 'W';
      patch.runs.push_back(std::move(windows));
    }
    NameClaim claim{input, {}};
    if (has_dos) claim.endings.push_back("");
    if (has_windows) claim.endings.push_back(has_dos ? "-windows" : "");
    claims.push_back(std::move(claim));
    patches.push_back(std::move(patch));
  }
  std::vector<ClaimedNames> names = keep_names_apart(claims);
  for (size_t i = 0; i < patches.size(); ++i) {
    if (names[i].taken.empty()) continue;
    patches[i].files = names[i].files;
    patches[i].taken = names[i].taken;
    patches[i].holder = names[i].holder;
    name_runs(&patches[i]);
  }
  return patches;
}
