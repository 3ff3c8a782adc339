/*
 * Derives a patch's ID by hashing each file on its own, then hashing those results in file name
 * order. Files are read through one piecewise reader, which gives its caller no bytes when it
 * cannot start.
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
  read_patch_bytes(path, [&](const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) h = fnv_step(h, bytes[i]);
  });
  return h;
}

std::string_view file_name(const std::string& path) {
  size_t slash = path.find_last_of(os::kPathSeparators);
  return slash == std::string::npos ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);
}

}  // namespace

void read_patch_bytes(const std::string& path,
                      const std::function<void(const uint8_t* bytes, size_t size)>& take) {
  os::File file = os::system().open_for_reading(path.c_str());
  // Tests the file already opened, so the check and the reads concern the same one.
  if (!file.is_open() || !os::system().is_regular_file(file)) return;
  constexpr size_t kPiece = 1 << 20;
  std::unique_ptr<uint8_t[]> piece(new (std::nothrow) uint8_t[kPiece]);
  if (!piece) return;
  // Zero or a negative result ends the reading; pieces already handed to `take` still count.
  for (int64_t got; (got = os::system().read_some(file, piece.get(), kPiece)) > 0;)
    take(piece.get(), static_cast<size_t>(got));
}

std::array<uint8_t, 4> patch_grfid(const std::vector<std::string>& paths) {
  std::vector<const std::string*> sorted;
  for (const std::string& p : paths) sorted.push_back(&p);
  // Paths with equal file names keep the order they were given in, which then counts towards the
  // hash.
  std::stable_sort(sorted.begin(), sorted.end(), [](const std::string* a, const std::string* b) {
    return file_name(*a) < file_name(*b);
  });
  uint32_t h = kFnvOffset;
  for (const std::string* path : sorted) {
    uint32_t f = file_hash(*path);
    // A hash of 0x11223344 goes in as 44, 33, 22, 11, whatever the machine's byte order.
    for (int k = 0; k < 4; ++k) h = fnv_step(h, static_cast<uint8_t>(f >> (8 * k)));
  }
  // For example, h = 0x12345678 gives 'D', 'W', 0x56, 0x78.
  return {'D', 'W', static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)};
}
