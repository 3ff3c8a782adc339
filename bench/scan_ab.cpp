// Two builds of the record length scan in one process, taking turns over the
// same records: on a machine whose speed drifts by a third between runs of
// the same binary, this is what shows a change of 5 or 10%. scan_ab.sh
// compiles the scan of each revision into its own namespace (scan_a,
// scan_b) and links them with this file.
//
//   scan_ab PATH PASSES GRF...
//
// PATH is a scan path's number (0 plain, 1 AVX2, 2 AVX-512 VBMI); the
// records are those of the format-1 GRF files named, repeated to 16 MiB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "realdata/grf_records.h"
#include "scan_ab_std.h"

namespace scan_a {
#include "a_record_length.h"
#include "scan_ab_adapt.h"
}  // namespace scan_a
namespace scan_b {
#include "b_record_length.h"
#include "scan_ab_adapt.h"
}  // namespace scan_b

namespace {

// GB/s of one pass over the records, or 0 when a record did not measure.
template <typename Measure>
double pass(const std::vector<uint8_t>& records, Measure measure) {
  auto start = std::chrono::steady_clock::now();
  const uint8_t* p = records.data();
  size_t left = records.size();
  while (left != 0) {
    uint32_t length = 0;
    if (!measure(p, left, &length)) return 0;
    p += length;
    left -= length;
  }
  std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return static_cast<double>(records.size()) / took.count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: scan_ab PATH PASSES GRF...\n");
    return 2;
  }
  int path = std::atoi(argv[1]);
  int passes = std::atoi(argv[2]);
  std::vector<uint8_t> once, records;
  for (int i = 3; i < argc; ++i) {
    realdata::SplitGrf split = realdata::split_format1(grdtest::read_file(argv[i]));
    if (!split.error.empty()) {
      std::fprintf(stderr, "%s: %s\n", argv[i], split.error.c_str());
      return 1;
    }
    for (const auto& r : split.records) once.insert(once.end(), r.begin(), r.end());
  }
  if (once.empty()) return 1;
  while (records.size() < (16u << 20)) records.insert(records.end(), once.begin(), once.end());
  const auto a_path = static_cast<scan_a::ScanPath>(path);
  const auto b_path = static_cast<scan_b::ScanPath>(path);
  if (!scan_a::take_path(a_path) || !scan_b::take_path(b_path)) {
    std::fprintf(stderr, "this CPU cannot take path %d\n", path);
    return 1;
  }
  std::vector<double> a, b;
  for (int i = 0; i < passes; ++i) {
    a.push_back(pass(records, [a_path](const uint8_t* p, size_t n, uint32_t* length) {
      return scan_a::measure_on(p, n, length, a_path) == scan_a::RecordFault::kNone;
    }));
    b.push_back(pass(records, [b_path](const uint8_t* p, size_t n, uint32_t* length) {
      return scan_b::measure_on(p, n, length, b_path) == scan_b::RecordFault::kNone;
    }));
  }
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  if (a.front() == 0 || b.front() == 0) {
    std::fprintf(stderr, "a record did not measure\n");
    return 1;
  }
  double a_median = a[a.size() / 2], b_median = b[b.size() / 2];
  std::printf(
      "path %d, %d passes each, GB/s: A median %.2f best %.2f | B median %.2f best %.2f | B/A "
      "%.3f\n",
      path, passes, a_median, a.back(), b_median, b.back(), b_median / a_median);
  return 0;
}
