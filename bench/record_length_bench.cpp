// Throughput of the record length scan alone: measure_record walked over a
// buffer of back-to-back records, as the reader does with its input buffer.
// Reports bytes of scanned records per second.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "grd/record_length.h"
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

void scan(benchmark::State& state, const Bytes& records) {
  size_t records_seen = 0;
  for (auto _ : state) {
    const uint8_t* p = records.data();
    size_t left = records.size();
    while (left != 0) {
      uint32_t length = 0;
      if (measure_record(p, left, &length) != RecordFault::kNone) {
        state.SkipWithError("a generated record did not measure");
        return;
      }
      p += length;
      left -= length;
      ++records_seen;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * records.size()));
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(records_seen), benchmark::Counter::kIsRate);
}

// The mix of the generated inputs: 90% compressed, 5% info bit 1, 5% pseudo.
void BM_MeasureMixedRecords(benchmark::State& state) {
  static const Bytes records = make_records(kMixed, 0);
  scan(state, records);
}
BENCHMARK(BM_MeasureMixedRecords);

// Compressed sprites only, by the share of back-reference tokens in percent
// (76 is what real sprite data shows). The scan steps over a run of up to
// eight back-references and the literal run after it at a time, so it is
// fastest where runs of back-references are long and slowest where literal
// runs follow each other (one step per literal run).
void BM_MeasureCompressed(benchmark::State& state) {
  static Bytes by_share[101];
  Bytes& records = by_share[state.range(0)];
  if (records.empty()) records = make_records(kCompressedOnly, state.range(0) / 100.0);
  scan(state, records);
}
BENCHMARK(BM_MeasureCompressed)->Arg(0)->Arg(45)->Arg(76)->Arg(100);

// Records whose length follows from the size field alone.
void BM_MeasurePseudoAndSized(benchmark::State& state) {
  static const Bytes records = make_records(kPseudoAndSized, 0);
  scan(state, records);
}
BENCHMARK(BM_MeasurePseudoAndSized);

}  // namespace

BENCHMARK_MAIN();
