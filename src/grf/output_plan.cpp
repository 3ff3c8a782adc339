/*
 * Keeps a small running state: the input being read, its block count and its starting GRFID.
 * start_block advances it and the queries only read it. Call start_block first, or grfid_for still
 * counts from the previous input.
 */
#include "grf/output_plan.h"

#include <algorithm>

#include "grf/commit.h"

OutputPlan::OutputPlan(const OutputOptions& options)
    : makes_files_(true),
      one_grf_(options.one_grf),
      ids_per_input_(options.ids_per_input),
      output_name_(options.output_name),
      first_input_(options.inputs.empty() ? std::string() : options.inputs.front()),
      input_identity_(options.identity) {}

namespace {

// The GRFID whose bytes 3 and 4 are `blocks` (at least one) past those of
// `grfid`'s.
std::array<uint8_t, 4> stepped(std::array<uint8_t, 4> grfid, int blocks) {
  // 01 FE stepped by 3 gives 02 01; past FF FF the cast wraps to 00 00.
  uint16_t counter = static_cast<uint16_t>((grfid[2] << 8 | grfid[3]) + std::max(1, blocks));
  grfid[2] = static_cast<uint8_t>(counter >> 8);
  grfid[3] = static_cast<uint8_t>(counter);
  return grfid;
}

}  // namespace

void OutputPlan::start_block(const std::string& input, int index) {
  // Compared by address, not text: all blocks of an input must pass the same string object.
  if (&input != input_) {
    // Must come before the reset below, while blocks_ still counts the previous input.
    if (input_ && ids_per_input_ && !one_grf_)
      input_identity_.grfid = stepped(input_identity_.grfid, blocks_);
    input_ = &input;
    blocks_ = 0;
  }
  // Index 4 met first counts as five blocks.
  blocks_ = std::max(blocks_, index + 1);
}

std::string OutputPlan::file_for(const std::string& input, int index) const {
  if (!makes_files_) return {};
  if (one_grf_) return make_output_name(first_input_, output_name_, 0);
  return make_output_name(input, output_name_, index);
}

std::optional<std::array<uint8_t, 4>> OutputPlan::next_input_grfid() const {
  if (!makes_files_) return std::nullopt;
  if (one_grf_ || !input_) return input_identity_.grfid;
  return stepped(input_identity_.grfid, blocks_);
}

std::optional<std::array<uint8_t, 4>> OutputPlan::grfid_for(int index) const {
  if (!makes_files_) return std::nullopt;
  return block_grfid(input_identity_, one_grf_ ? 0 : index);
}
