/*
 * Derives a four-byte ID from the contents of a set of files. Each file is hashed by itself, then
 * those hashes are folded into one in file-name order, so differently named files give the same ID
 * in whatever order they are passed.
 */
#include "driver/patch_id.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

#include "common/os.h"
#include "common/system.h"

namespace {

constexpr uint32_t kFnvOffset = 0x811c9dc5;
constexpr uint32_t kFnvPrime = 0x01000193;

uint32_t fnv_step(uint32_t h, uint8_t byte) {
  return (h ^ byte) * kFnvPrime;
}

uint32_t file_hash(const std::string& path) {
  uint32_t h = kFnvOffset;
  os::File file = os::system().open_for_reading(path.c_str());
  // A pipe's bytes, read here, would be gone for the conversion.
  if (!file.is_open() || !os::system().is_regular_file(file)) return h;
  constexpr size_t kPiece = 1 << 20;
  std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kPiece]);
  if (!piece) return h;
  // The hash carries over between reads, so the size of each piece does not change it.
  for (int64_t got; (got = os::system().read_some(file, piece.get(), kPiece)) > 0;)
    for (int64_t i = 0; i < got; ++i) h = fnv_step(h, piece[static_cast<size_t>(i)]);
  return h;
}

// The view points into the path and must not outlive it.
std::string_view file_name(const std::string& path) {
  size_t slash = path.find_last_of(os::kPathSeparators);
  return slash == std::string::npos ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
}

}  // namespace

std::array<uint8_t, 4> patch_grfid(const std::vector<std::string>& paths) {
  std::vector<const std::string*> sorted;
  for (const std::string& p : paths) sorted.push_back(&p);
  // Files of equal name keep the order given, which then affects the ID.
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string* a, const std::string* b) {
    return file_name(*a) < file_name(*b);
  });
  uint32_t h = kFnvOffset;
  for (const std::string* path : sorted) {
    uint32_t f = file_hash(*path);
    for (int k = 0; k < 4; ++k) h = fnv_step(h, static_cast<uint8_t>(f >> (8 * k)));
  }
  // A hash ending in ABCD gives the last two bytes AB, CD.
  return {'D', 'W', static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)};
}
