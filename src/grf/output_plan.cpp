/*
 * Answers which file and GRFID each block gets from two pieces of state: the GRFID base of the
 * current input and a map of the names already written. A caller announces an input, then each
 * block before asking for its GRFID, since the base moves on only when a new input's first block
 * arrives. Names depend on wrote() being called after each file, as place() itself records
 * nothing.
 */
#include "grf/output_plan.h"

#include <algorithm>
#include <string_view>

#include "common/os.h"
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
  // The sum is cut to 16 bits, so it carries from byte 4 into byte 3 but never into the first two:
  // 01 FE plus 3 gives 02 01, and FF FF plus 1 gives 00 00.
  uint16_t counter = static_cast<uint16_t>((grfid[2] << 8 | grfid[3]) + std::max(1, blocks));
  grfid[2] = static_cast<uint8_t>(counter >> 8);
  grfid[3] = static_cast<uint8_t>(counter);
  return grfid;
}

}  // namespace

void OutputPlan::start_input(int input) {
  reading_ = input;
}

void OutputPlan::start_block(int index) {
  // An input takes its range at its first block met: one that shows no
  // block with sprites takes none.
  if (reading_ != met_) {
    // Must run before blocks_ is reset: it still counts the previous input's blocks here.
    if (met_ >= 0 && ids_per_input_ && !one_grf_)
      input_identity_.grfid = stepped(input_identity_.grfid, blocks_);
    met_ = reading_;
    blocks_ = 0;
  }
  // Highest index plus one, not a count of calls, so a skipped index still uses up its ID.
  blocks_ = std::max(blocks_, index + 1);
}

std::string name_key(const std::string& name) {
  std::string key;
  // A leading separator stays: /x.grf is not x.grf.
  if (!name.empty() && os::kPathSeparators.find(name[0]) != std::string_view::npos)
    key.push_back('/');
  // "./dir//X.grf" gives the parts ".", "dir", "" and "X.grf", and so the key "dir/x.grf".
  for (size_t at = 0; at <= name.size();) {
    size_t end = std::min(name.find_first_of(os::kPathSeparators, at), name.size());
    std::string_view part = std::string_view(name).substr(at, end - at);
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != '/') key.push_back('/');
      key.append(part);
    }
    at = end + 1;
  }
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

BlockFile OutputPlan::place(const std::string& input, int index) const {
  if (!makes_files_) return {};
  if (one_grf_) return {make_output_name(first_input_, output_name_, 0), {}, {}};
  BlockFile file{make_output_name(input, output_name_, index), {}, {}};
  auto holder = written_.find(name_key(file.name));
  if (holder == written_.end()) return file;
  file.taken = file.name;
  file.holder = holder->second;
  // Every name the plan gives ends in ".grf".
  std::string_view stem(file.taken.data(), file.taken.size() - 4);
  // Ends because written_ is finite.
  for (int k = 2;; ++k) {
    file.name.assign(stem);
    file.name += '_';
    file.name += std::to_string(k);
    file.name += ".grf";
    if (!written_.count(name_key(file.name))) return file;
  }
}

void OutputPlan::wrote(const std::string& name, const std::string& input, int index) {
  written_[name_key(name)] = BlockRef{input, index};
}

std::optional<std::array<uint8_t, 4>> OutputPlan::next_input_grfid() const {
  if (!makes_files_) return std::nullopt;
  // Before any block is met no ID is used up, so the base is returned unstepped.
  if (one_grf_ || met_ < 0) return input_identity_.grfid;
  return stepped(input_identity_.grfid, blocks_);
}

std::optional<std::array<uint8_t, 4>> OutputPlan::grfid_for(int index) const {
  if (!makes_files_) return std::nullopt;
  return block_grfid(input_identity_, one_grf_ ? 0 : index);
}
