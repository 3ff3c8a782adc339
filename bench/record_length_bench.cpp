// Throughput of the record length scan alone: measure_record walked over a
// buffer of back-to-back records, as the reader does with its input buffer,
// on every path of the scan that this CPU can take (BM_MeasureMixed/plain,
// BM_MeasureMixed/avx2, ...). Reports bytes of scanned records per second.
//
// Besides the generated records, the real sprite records of the OpenGFX base
// set are scanned when format-1 GRF files of it are found in the folder named
// by DIFFWELD_BENCH_GRFS (default /tmp/diffweld-bench/opengfx; see
// bench/make_real_records.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "grd/record_length.h"
#include "realdata/grf_records.h"
#include "sprite_records.h"

namespace {

using namespace bench;

constexpr size_t kBufferBytes = 16u << 20;  // well past the caches, like a real input

enum Mix { kMixed, kCompressedOnly, kPseudoAndSized };

Bytes make_records(Mix mix, double backref_share) {
  Rng rng(7);
  Stats st;
  Bytes out;
  out.reserve(kBufferBytes + (1 << 20));
  while (out.size() < kBufferBytes) {
    switch (mix) {
      case kMixed:
        mixed_record(&rng, &st, &out);
        break;
      case kCompressedOnly:
        compressed_sprite(&rng, &st, &out, backref_share);
        break;
      case kPseudoAndSized:
        if (rng.chance(0.5)) {
          pseudo_sprite(&rng, &st, &out);
        } else {
          sized_sprite(&rng, &st, &out);
        }
        break;
    }
  }
  return out;
}

// The real records, repeated back to back up to the size of the generated
// sets; empty when no GRF file was found or one did not split.
struct RealRecords {
  Bytes records;
  size_t count = 0;  // records in one pass over the files
  size_t files = 0;
};

RealRecords load_real_records() {
  namespace fs = std::filesystem;
  RealRecords real;
  const char* env = std::getenv("DIFFWELD_BENCH_GRFS");
  fs::path dir = env ? env : "/tmp/diffweld-bench/opengfx";
  std::error_code ec;
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".grf") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  Bytes once;
  for (const fs::path& f : files) {
    realdata::SplitGrf split = realdata::split_format1(grdtest::read_file(f.string()));
    if (!split.error.empty()) {
      std::fprintf(stderr, "%s: %s; real records left out\n", f.c_str(), split.error.c_str());
      return {};
    }
    for (const Bytes& r : split.records) once.insert(once.end(), r.begin(), r.end());
    real.count += split.records.size();
    ++real.files;
  }
  if (once.empty()) {
    std::fprintf(stderr,
                 "no format-1 GRF files in %s (bench/make_real_records.sh makes them); "
                 "real records left out\n",
                 dir.c_str());
    return {};
  }
  while (real.records.size() < kBufferBytes)
    real.records.insert(real.records.end(), once.begin(), once.end());
  return real;
}

void scan(benchmark::State& state, const Bytes& records, ScanPath path) {
  size_t records_seen = 0;
  for (auto _ : state) {
    const uint8_t* p = records.data();
    size_t left = records.size();
    while (left != 0) {
      uint32_t length = 0;
      if (measure_record(p, left, &length, path) != RecordFault::kNone) {
        state.SkipWithError("a record did not measure");
        return;
      }
      p += length;
      left -= length;
      ++records_seen;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records.size()));
  // In GB of 10^9 bytes; bytes_per_second counts in 2^30.
  state.counters["GB/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * records.size()) / 1e9, benchmark::Counter::kIsRate);
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records_seen), benchmark::Counter::kIsRate);
}

// A set of records to scan, made on first use.
struct DataSet {
  std::string name;
  std::function<Bytes()> make;
  std::string label;
  Bytes records;

  const Bytes& get() {
    if (records.empty()) records = make();
    return records;
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  static std::vector<DataSet> sets;
  // The mix of the generated inputs: 90% compressed, 5% info bit 1, 5% pseudo.
  sets.push_back({"Mixed", [] { return make_records(kMixed, 0); }, "", {}});
  // Compressed sprites only, by the share of back-reference tokens in
  // percent (76 is what real sprite data shows).
  for (int share : {0, 45, 76, 100})
    sets.push_back({"Compressed/" + std::to_string(share),
                    [share] { return make_records(kCompressedOnly, share / 100.0); },
                    "",
                    {}});
  // Records whose length follows from the size field alone.
  sets.push_back({"PseudoAndSized", [] { return make_records(kPseudoAndSized, 0); }, "", {}});
  // The sprites of the OpenGFX base set (6,992 records in its five files).
  RealRecords real = load_real_records();
  if (!real.records.empty()) {
    std::string label =
        std::to_string(real.count) + " records of " + std::to_string(real.files) + " files";
    sets.push_back({"Real", [] { return Bytes(); }, label, std::move(real.records)});
  }
  // Every set on every path this CPU can take, each forced in turn.
  for (DataSet& set : sets) {
    for (ScanPath path : available_scan_paths()) {
      benchmark::RegisterBenchmark(("BM_Measure" + set.name + "/" + scan_path_name(path)).c_str(),
                                   [&set, path](benchmark::State& state) {
                                     if (!set.label.empty()) state.SetLabel(set.label);
                                     scan(state, set.get(), path);
                                   });
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
