#!/usr/bin/env bash
# Compares the record length scan of two revisions in one process (see
# scan_ab.cpp): each revision's scan is compiled into a namespace of its own,
# and both take turns over the real OpenGFX records, on every path this CPU
# can take.
#
#   bench/scan_ab.sh REV_A [REV_B]      REV_B defaults to the working tree
#
# Settings, from the environment: PASSES (default 31), CPU (default 1, the
# CPU the comparison is pinned to), DIFFWELD_BENCH_GRFS (default
# /tmp/diffweld-bench/opengfx; bench/make_real_records.sh makes the files).
# Revisions from 6f85053 on (the first with a choice of scan paths).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
rev_a="${1:?usage: bench/scan_ab.sh REV_A [REV_B]}"
rev_b="${2:-}"
passes="${PASSES:-31}"
cpu="${CPU:-1}"
grfs="${DIFFWELD_BENCH_GRFS:-/tmp/diffweld-bench/opengfx}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

files=(grd/record_length.cpp grd/record_length.h grd/record_scan.h grd/record_scan_avx2.cpp
       grd/record_scan_avx512.cpp common/coding.h)

# The scan's sources of one revision into $work/$side.
take() {
  local side=$1 rev=$2 f
  mkdir -p "$work/$side/grd" "$work/$side/common"
  for f in "${files[@]}"; do
    if [ -z "$rev" ]; then
      [ -f "$root/src/$f" ] && cp "$root/src/$f" "$work/$side/$f"
    else
      git -C "$root" show "$rev:src/$f" > "$work/$side/$f" 2>/dev/null || rm -f "$work/$side/$f"
    fi
  done
  return 0
}
take a "$rev_a"
take b "$rev_b"
# The interface once for each side: without its #pragma once, which GCC may
# take for one file when the two copies are alike.
for side in a b; do
  sed '/#pragma once/d' "$work/$side/grd/record_length.h" > "$work/${side}_record_length.h"
done

# The standard headers the scan includes, taken in before a namespace opens,
# so that their include guards keep them out of it.
cat > "$work/scan_ab_std.h" <<'HEADERS'
#include <atomic>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
HEADERS

flags=(-O3 -DNDEBUG -std=c++20)
objects=()
for side in a b; do
  for source in "$work/$side"/grd/*.cpp; do
    unit="$work/${side}_$(basename "$source")"
    printf '#include "scan_ab_std.h"\nnamespace scan_%s {\n#include "%s"\n}\n' "$side" "$source" > "$unit"
    g++ "${flags[@]}" -I"$work" -I"$work/$side" -c "$unit" -o "$unit.o"
    objects+=("$unit.o")
  done
done
g++ "${flags[@]}" -I"$work" -I"$root/tests" "$root/bench/scan_ab.cpp" "${objects[@]}" -o "$work/scan_ab"

shopt -s nullglob
grf_files=("$grfs"/*.grf)
if [ ${#grf_files[@]} -eq 0 ]; then
  echo "no GRF files in $grfs (bench/make_real_records.sh makes them)" >&2
  exit 1
fi
echo "A = ${rev_a}, B = ${rev_b:-the working tree}; real records of ${#grf_files[@]} files, pinned to CPU $cpu"
for path in 0 1 2; do
  taskset -c "$cpu" "$work/scan_ab" "$path" "$passes" "${grf_files[@]}" || true
done
