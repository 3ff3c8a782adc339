#!/usr/bin/env bash
# Re-encodes the OpenGFX base set's GRF files (Debian's openttd-opengfx) as
# format-1 GRF files with grfcodec (Debian's grfcodec), the container whose
# records the record length benchmark scans as real sprite data: the same
# files the real-data checks cut their inputs from.
#
#   bench/make_real_records.sh [OUTDIR]   default /tmp/diffweld-bench/opengfx
#
# Then: DIFFWELD_BENCH_GRFS=OUTDIR build-bench/bench/record_length_bench
set -euo pipefail
out=${1:-/tmp/diffweld-bench/opengfx}
src=${OPENGFX_DIR:-/usr/share/games/openttd/baseset/opengfx}
command -v grfcodec >/dev/null || { echo "needs grfcodec (scripts/install-deps realdata)" >&2; exit 2; }
mkdir -p "$out"
out=$(realpath "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in ogfx1_base ogfxc_arctic ogfxh_tropical ogfxt_toyland ogfxi_logos; do
  [ -f "$src/$name.grf" ] || { echo "missing $src/$name.grf (package openttd-opengfx)" >&2; exit 2; }
  mkdir -p "$work/$name"
  cp "$src/$name.grf" "$work/$name/"
  # grfcodec names the re-encoded file after the listing it decoded.
  (cd "$work/$name" && grfcodec -d "$name.grf" sprites >/dev/null && rm "$name.grf" &&
    grfcodec -e -g 1 "$name.grf" sprites >/dev/null)
  cp "$work/$name/$name.grf" "$out/"
done
ls -l "$out"/*.grf
