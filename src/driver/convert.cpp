#include "driver/convert.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/coding.h"
#include "driver/listing.h"
#include "grd/input_file.h"
#include "grd/locate.h"
#include "grd/reader.h"
#include "grf/commit.h"
#include "grf/layout.h"
#include "grf/output_stage.h"
#include "grf/pseudo.h"
#include "renumber/climate_maps.h"
#include "renumber/runs.h"

namespace {

// What the run carries from one input to the next.
struct RunState {
  OutputState output;
  GrdBlock block;
  bool block_held = false;  // a block's table is held and not yet released
  bool faulted = false;     // something went wrong that the exit status must show
};

enum class InputEnd { kDone, kFailRun };

// Reads and handles the blocks of one input, block index j counting from 0.
InputEnd convert_input(const std::string& path, const RunSettings& settings, RunState* run) {
  std::printf("\nOpening %s \n", path.c_str());
  int32_t offset = locate_grd_data(path.c_str());
  InputFile in;
  if (!open_input(path.c_str(), &in)) {
    std::printf("Can't open %s: %s\n", path.c_str(), std::strerror(errno));
    return InputEnd::kFailRun;
  }
  bool reachable = seek_input(&in, offset);
  InputEnd end = InputEnd::kDone;
  for (int j = 0;; ++j) {
    uint8_t magic[4];
    if (!reachable || !read_exact(&in, magic, 4) || decode_u32(magic) != kGrdMagic) {
      if (in.read_error) {
        std::printf("Can't read %s: %s\n", path.c_str(), std::strerror(in.read_error));
        run->faulted = true;
        if (j == 0) end = InputEnd::kFailRun;
      } else if (j == 0) {
        std::puts("Not a valid GRD file.");
        end = InputEnd::kFailRun;
      }
      break;  // after the last good block, anything else ends the input quietly
    }
    RecordData records = settings.show_sprites ? RecordData::kSkip : RecordData::kKeep;
    BlockRead read = read_block(&in, BlockPlace{path.c_str(), j}, &run->block, records);
    if (read == BlockRead::kRejected) {
      run->faulted = true;
      break;
    }
    run->block_held = true;
    if (read == BlockRead::kEmpty) break;
    uint8_t climate = apply_climate_map(&run->block.sprites, run->block.base_name, settings);
    find_runs(&run->block.sprites);
    if (settings.show_sprites) {
      list_sprites(run->block.sprites);
    } else {
      OutputStep step = output_block(&run->output, run->block.sprites, climate, path, j, settings);
      if (step == OutputStep::kFailRun) {
        end = InputEnd::kFailRun;
        break;
      }
      if (step == OutputStep::kStopInput) {
        // The table stays held until a later block replaces it or the run ends.
        run->faulted = true;
        break;
      }
    }
    free_sprites(&run->block);
    run->block_held = false;
  }
  close_input(&in);
  return end;
}

// Whether path names the file that the temporary output is written to (also
// through a symbolic link): converting it would remove it before it is read.
bool is_temp_file(const std::string& path) {
  struct stat input, temp;
  return stat(path.c_str(), &input) == 0 && stat(kTempName, &temp) == 0 &&
         input.st_dev == temp.st_dev && input.st_ino == temp.st_ino;
}

// Refuses, before anything is created, a conversion that could not be
// written or that would destroy one of its own inputs.
bool conversion_is_safe(const RunSettings& settings) {
  if (identity_payload_size(settings) > kMaxPseudoPayload) {
    std::printf(
        "Name and description are too long: the identity record would hold %u bytes, "
        "at most %u fit\n",
        identity_payload_size(settings), kMaxPseudoPayload);
    return false;
  }
  for (const std::string& path : settings.inputs) {
    if (is_temp_file(path)) {
      std::printf(
          "Can't convert %s: it is the temporary file %s, which every conversion "
          "overwrites\n",
          path.c_str(), kTempName);
      return false;
    }
  }
  return true;
}

}  // namespace

int convert_inputs(const RunSettings& settings) {
  bool converting = !settings.show_sprites;
  if (converting && !conversion_is_safe(settings)) return 0;
  RunState run;
  bool shared = converting && settings.one_grf;
  if (shared && !begin_shared_output(&run.output, settings)) return 0;
  for (size_t i = settings.inputs.size(); i-- > 0;) {
    if (convert_input(settings.inputs[i], settings, &run) == InputEnd::kFailRun) {
      // The run ends on the spot and its unfinished temporary file stays as
      // it is, with what was written so far; only the file is let go.
      if (run.output.file.file) close_output(&run.output.file, false);
      return 0;
    }
  }
  if (shared && !finish_shared_output(&run.output, settings)) run.faulted = true;
  if (run.block_held) free_sprites(&run.block);
  if (run.output.file.file) close_output(&run.output.file, false);
  return run.faulted ? 0 : 1;
}
