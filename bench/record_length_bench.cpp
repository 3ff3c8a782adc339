// Throughput of the record length scan alone: measure_record walked over a
// buffer of back-to-back records, as the reader does with its input buffer.
// Reports bytes of scanned records per second.
#include <benchmark/benchmark.h>

#include <cstdio>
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

// A proposed faster scan, timed beside measure_record and checked against it
// record by record. Two changes: a token never takes more than two bytes per
// pixel it yields, so when 10 + 2 * pixels bytes are at hand (always, but
// near the end of an input) the stream cannot run past them and the bounds
// checks leave the loop; and the token is decoded without branches, since
// whether a token is a literal run or a back-reference is a coin toss that
// the branch predictor loses about half the time.
RecordFault candidate_measure_record(const uint8_t* p, size_t avail, uint32_t* length) {
  if (avail < 10) return measure_record(p, avail, length);
  uint32_t size = static_cast<uint32_t>(p[0] | (p[1] << 8));
  uint8_t info = p[2];
  if (size < 8 || info == 0xFF || (info & 0x02) || avail - 10 < 2 * (size_t{size} - 8))
    return measure_record(p, avail, length);
  uint32_t pixels = size - 8;
  size_t pos = 10;
  while (pixels != 0) {
    uint32_t t = p[pos];
    uint32_t back = 0u - (t >> 7);           // all ones for a back-reference
    uint32_t run = ((t - 1) & 0x7F) + 1;     // a literal's pixels: 1..128, 0 meaning 128
    uint32_t refs = 16 - ((t >> 3) & 0x0F);  // a back-reference's pixels: 1..16
    uint32_t yield = (refs & back) | (run & ~back);
    uint32_t step = (2 & back) | ((run + 1) & ~back);
    if (yield > pixels) return RecordFault::kTooManyPixels;
    pos += step;
    pixels -= yield;
  }
  *length = static_cast<uint32_t>(pos);
  return RecordFault::kNone;
}

template <RecordFault (*Measure)(const uint8_t*, size_t, uint32_t*)>
void scan(benchmark::State& state, const Bytes& records) {
  size_t records_seen = 0;
  for (auto _ : state) {
    const uint8_t* p = records.data();
    size_t left = records.size();
    while (left != 0) {
      uint32_t length = 0;
      if (Measure(p, left, &length) != RecordFault::kNone) {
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

// The mix of the generated inputs: 80% compressed, 10% info bit 1, 10% pseudo.
void BM_MeasureMixedRecords(benchmark::State& state) {
  static const Bytes records = make_records(kMixed, 0);
  scan<measure_record>(state, records);
}
BENCHMARK(BM_MeasureMixedRecords);

// Compressed sprites only, by the share of back-reference tokens in percent:
// literal runs are skipped whole, back-references cost a token per 1-16
// pixels, so the scan is slowest where back-references dominate.
void BM_MeasureCompressed(benchmark::State& state) {
  static Bytes by_share[101];
  Bytes& records = by_share[state.range(0)];
  if (records.empty()) records = make_records(kCompressedOnly, state.range(0) / 100.0);
  scan<measure_record>(state, records);
}
BENCHMARK(BM_MeasureCompressed)->Arg(0)->Arg(45)->Arg(90)->Arg(100);

// Records whose length follows from the size field alone.
void BM_MeasurePseudoAndSized(benchmark::State& state) {
  static const Bytes records = make_records(kPseudoAndSized, 0);
  scan<measure_record>(state, records);
}
BENCHMARK(BM_MeasurePseudoAndSized);

void BM_CandidateMixedRecords(benchmark::State& state) {
  static const Bytes records = make_records(kMixed, 0);
  scan<candidate_measure_record>(state, records);
}
BENCHMARK(BM_CandidateMixedRecords);

void BM_CandidateCompressed(benchmark::State& state) {
  static Bytes by_share[101];
  Bytes& records = by_share[state.range(0)];
  if (records.empty()) records = make_records(kCompressedOnly, state.range(0) / 100.0);
  scan<candidate_measure_record>(state, records);
}
BENCHMARK(BM_CandidateCompressed)->Arg(0)->Arg(45)->Arg(90)->Arg(100);

// The candidate must agree with measure_record on every record and every
// prefix length tried, faults included; the benchmark refuses to time it
// otherwise.
bool candidate_agrees() {
  Bytes records = make_records(kMixed, 0);
  Rng rng(11);
  const uint8_t* p = records.data();
  size_t left = records.size();
  while (left != 0) {
    uint32_t a = 0, b = 0;
    RecordFault fa = measure_record(p, left, &a);
    RecordFault fb = candidate_measure_record(p, left, &b);
    if (fa != fb || a != b) return false;
    // Cut short and corrupted copies of the same record.
    size_t cut = rng.range(0, static_cast<uint32_t>(a));
    fa = measure_record(p, cut, &a);
    fb = candidate_measure_record(p, cut, &b);
    if (fa != fb || (fa == RecordFault::kNone && a != b)) return false;
    Bytes bad(p, p + (a < 4096 ? a : 4096));
    for (int k = 0; k < 4; ++k)
      bad[rng.range(0, static_cast<uint32_t>(bad.size() - 1))] = static_cast<uint8_t>(rng.next());
    bad.resize(kMaxRecordLength, 0x80);
    fa = measure_record(bad.data(), bad.size(), &a);
    fb = candidate_measure_record(bad.data(), bad.size(), &b);
    if (fa != fb || (fa == RecordFault::kNone && a != b)) return false;
    uint32_t whole = 0;
    measure_record(p, left, &whole);
    p += whole;
    left -= whole;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!candidate_agrees()) {
    std::fprintf(stderr, "candidate_measure_record disagrees with measure_record\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
