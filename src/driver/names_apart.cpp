/*
 * Goes through the claims in an order set by their paths alone and records in one map which input
 * holds each name. A claim that meets a name held by another input gets a new stem, and all its
 * files are named again from it. Results go back at each claim's own index, whatever the sorted
 * order.
 */
#include "driver/names_apart.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string_view>

#include "common/os.h"
#include "grf/commit.h"
#include "grf/output_plan.h"

namespace {

std::string_view file_part(const std::string& path) {
  size_t slash = path.find_last_of(os::kPathSeparators);
  return slash == std::string::npos ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
}

// The extension of the file a path names, without its dot; empty when none.
std::string_view extension_of(const std::string& path) {
  std::string_view name = file_part(path);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

void name_files(ClaimedNames* names, const NameClaim& claim, const std::string& stem) {
  names->files.clear();
  for (const std::string& ending : claim.endings) names->files.push_back(stem + ending + ".grf");
}

}  // namespace

std::vector<ClaimedNames> keep_names_apart(const std::vector<NameClaim>& claims) {
  std::vector<ClaimedNames> names(claims.size());
  std::vector<size_t> order(claims.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Equal file names fall back to the whole path, so only identical paths tie.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const std::string& x = claims[a].input;
    const std::string& y = claims[b].input;
    std::string_view fx = file_part(x), fy = file_part(y);
    return fx != fy ? fx < fy : x < y;
  });
  std::map<std::string, std::string> held;  // a name's key: the input whose file it is
  for (size_t i : order) {
    const NameClaim& claim = claims[i];
    ClaimedNames& own = names[i];
    std::string made = make_output_name(claim.input, std::nullopt, 0);
    // Drops the four characters of ".grf", which name_files puts back after each ending.
    std::string stem = made.substr(0, made.size() - 4);
    name_files(&own, claim, stem);
    auto holder = [&]() -> const std::string* {
      for (const std::string& f : own.files) {
        auto h = held.find(name_key(f));
        // A name held by the same input is no clash, so an input given twice keeps its names both
        // times.
        if (h != held.end() && name_key(h->second) != name_key(claim.input)) return &h->second;
      }
      return nullptr;
    };
    if (const std::string* other = holder()) {
      own.taken = own.files[0];
      own.holder = *other;
      std::string_view extension = extension_of(claim.input);
      if (!extension.empty()) {
        stem += '_';
        stem += extension;
      }
      int k = 2;
      // With an extension, arctic_exe is tried first and arctic_exe_2 next; without one, the first
      // try is already "_2". The loop ends because the held names are finite and k keeps rising.
      name_files(&own, claim, extension.empty() ? stem + "_" + std::to_string(k++) : stem);
      while (holder()) name_files(&own, claim, stem + "_" + std::to_string(k++));
    }
    // emplace leaves a name with its first holder when the same input comes again.
    for (const std::string& f : own.files) held.emplace(name_key(f), claim.input);
  }
  return names;
}
