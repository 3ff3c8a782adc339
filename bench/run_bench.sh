#!/usr/bin/env bash
# Times diffweld on large generated GRD inputs against a plain copy of the
# same bytes, and prints a table of medians.
#
#   bench/run_bench.sh BUILD_DIR
#
# BUILD_DIR is a build configured with -DDIFFWELD_BENCH=ON (it holds
# diffweld, bench/make_big_grd and bench/timerun). Settings, from the
# environment:
#   SET      small: many blocks of generated sprites (make_big_grd, up to
#            6 MB a block); large: blocks of 20,000 real sprites each, tens
#            of MiB (make_large_blocks, from the OpenGFX records that
#            bench/make_real_records.sh re-encodes into $GRFS)   default small
#   GRFS     the format-1 GRFs of the large set   default /tmp/diffweld-bench/opengfx
#   SIZES    input sizes in MB (10^6 bytes)           default "10 100 500"
#            (large set: "200 500")
#   REPS     timed runs of every command per size     default 5
#   SCRATCH  where inputs and outputs go              default /tmp/diffweld-bench
#   CPU      pins every timed command to these CPUs    default: none
#            (taskset -c syntax, "0" or "0,1"); unpinned, diffweld
#            may write on one CPU while it reads on another
#   KEEP     0: remove each run's outputs once it is timed; 1: keep every
#            output until the end, when the disk has room (see below)
#                                                     default 0
#   DIFFWELD the binary to time                       default BUILD_DIR/diffweld
#   BASELINE a second diffweld binary (an older build, say); when set, its
#            three modes are timed in the same rotation, as "...@base", so
#            that before and after are measured under the same conditions
#
# Commands, run in turn within each repetition (the order rotates from one
# repetition to the next, so that none always runs first):
# Columns: median wall and CPU (user + system) time, the fastest wall time,
# ratios of medians to the copies, the ratio of fastest times (steadier on a
# busy machine), throughput from the median wall time, the highest peak
# resident memory of any run, and the median of page faults (memory touched
# for the first time).
#
#   cp        cp of all inputs into an empty directory (coreutils; it may copy
#             inside the kernel with copy_file_range, without the data ever
#             reaching user space)
#   cp-rw     cp --reflink=never: a read/write copy through user space in
#             128 KiB pieces, the floor for any program that has to look at
#             the bytes (coreutils 9 uses copy_file_range for plain cp and for
#             cat into a file, so neither of them shows that cost)
#   read      cat of all inputs into /dev/null: the bytes brought into user
#             space and nothing else
#   read+list `read`, then dd writing show mode's listing (saved from an
#             untimed run) into the run's standard output file in 128 KiB
#             pieces: the floor for show mode, which must read every byte
#             and also write its listing (17.7 MB for the 200 MB large set)
#   floor     bench/floor: the inputs read in 128 KiB pieces into one buffer,
#             every record measured with the tool's scan and written from
#             that buffer into one file, a 12-byte head every 254 records, in
#             one thread: the work of one-grf with nothing else
#   floor-behind  bench/floor --behind: the same, the records copied into
#             256 KiB buffers that a second thread writes while the first
#             reads and measures on: the floor on two CPUs
#   per-block diffweld, one GRF file per block
#   one-grf   diffweld -1, one GRF file for everything
#   show      diffweld -s, the sprite listing, no output files
# Every command writes into a fresh directory on the same file system as the
# inputs, with standard output going to a file there; the file system is
# synced between runs, outside the timing, and the outputs are removed once
# the run is timed. On a virtual machine, keeping them costs more than it
# shows: every later run then writes into memory the guest has never
# touched, and the host's first touch of each page costs more than the copy
# itself (here cp of 200 MB took 0.06 s with outputs removed and 0.5 s with
# outputs kept, and 500 MB of small blocks 4.8 s), so kept outputs time the
# host, not the tool. KEEP=1 keeps them until the end (when the disk has
# room) for a machine where removing files is what slows later runs: ext4
# without a journal passes over every inode freed in the last minute when
# it makes a new file, which made later per-block runs (thousands of files)
# slower on the machines the first rounds of figures came from.
set -euo pipefail

BUILD=${1:?usage: run_bench.sh BUILD_DIR}
BUILD=$(cd "$BUILD" && pwd)
SET=${SET:-small}
GRFS=${GRFS:-/tmp/diffweld-bench/opengfx}
if [ "$SET" = large ]; then SIZES=${SIZES:-"200 500"}; else SIZES=${SIZES:-"10 100 500"}; fi
REPS=${REPS:-5}
SCRATCH=${SCRATCH:-/tmp/diffweld-bench}
CPU=${CPU:-}
DIFFWELD=${DIFFWELD:-$BUILD/diffweld}
GEN=$BUILD/bench/make_big_grd
[ "$SET" = large ] && GEN=$BUILD/bench/make_large_blocks
TIMERUN=$BUILD/bench/timerun
for tool in "$DIFFWELD" "$GEN" "$TIMERUN" "$BUILD/bench/floor"; do
  [ -x "$tool" ] || { echo "run_bench.sh: $tool not built" >&2; exit 2; }
done
mkdir -p "$SCRATCH"
TRASH="$SCRATCH/done-$$"
RAW="$SCRATCH/raw-$(date -u +%Y%m%dT%H%M%SZ).txt"
MODES=(cp cp-rw read read+list floor floor-behind per-block one-grf show)
BASELINE=${BASELINE:-}
if [ -n "$BASELINE" ]; then
  [ -x "$BASELINE" ] || { echo "run_bench.sh: $BASELINE not found" >&2; exit 2; }
  MODES+=(per-block@base one-grf@base show@base)
fi

# The set for a size: generated once, then reused (same seed, same bytes).
set_dir() {
  if [ "$SET" = large ]; then echo "$SCRATCH/large$1"; else echo "$SCRATCH/data$1"; fi
}
make_set() {
  local mb=$1 dir
  dir=$(set_dir "$1")
  local inputs=$((mb / 25))
  [ "$inputs" -ge 2 ] || inputs=2
  if [ ! -f "$dir/summary" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$SET" = large ]; then
      [ -n "$(ls "$GRFS"/*.grf 2>/dev/null)" ] || "$(dirname "$0")/make_real_records.sh" "$GRFS" >&2
      "$GEN" "$dir" "$mb" "$GRFS"/*.grf > "$dir/summary.tmp"
    else
      "$GEN" "$dir" "$mb" "$inputs" > "$dir/summary.tmp"
    fi
    mv "$dir/summary.tmp" "$dir/summary"
  fi
}

# Show mode's listing for a size, made once by an untimed run and kept with
# the set, so that a set made anew gets its own.
listing_for() {
  local data listing
  data=$(set_dir "$1")
  listing="$data/listing"
  if [ ! -f "$listing" ]; then
    (cd "$data" && "$DIFFWELD" -s in* > "$listing.tmp" || [ $? -eq 1 ]) && mv "$listing.tmp" "$listing"
  fi
  echo "$listing"
}

# Pins a command to $CPU when it is set.
pinned() {
  if [ -n "$CPU" ]; then taskset -c "$CPU" "$@"; else "$@"; fi
}

# Runs one command once; appends "MB MODE wall user sys rss status" to RAW.
time_one() {
  local mb=$1 mode=$2 data run="$SCRATCH/run"
  data=$(set_dir "$1")
  rm -rf "$run"
  mkdir -p "$run"
  local inputs=()
  local f
  for f in "$data"/in*; do inputs+=("$(basename "$f")"); done
  # diffweld names each output after its input and writes diffweld.tmp in
  # the current directory: run it among links to the inputs.
  for f in "${inputs[@]}"; do ln -s "$data/$f" "$run/$f"; done
  sync
  local result
  case "$mode" in
    cp) mkdir -p "$run/copy"
        result=$(pinned "$TIMERUN" -C "$run" -o "$run/stdout" -- \
                   cp "${inputs[@]/#/$data/}" "$run/copy/") ;;
    read)
        result=$(pinned "$TIMERUN" -C "$run" -o /dev/null -- \
                   cat "${inputs[@]/#/$data/}") ;;
    read+list)
        local listing
        listing=$(listing_for "$mb")
        result=$(pinned "$TIMERUN" -C "$run" -o "$run/stdout" -- \
                   sh -c 'l=$1; shift; cat -- "$@" > /dev/null && exec dd if="$l" bs=128K status=none' \
                   sh "$listing" "${inputs[@]/#/$data/}") ;;
    floor)
        result=$(pinned "$TIMERUN" -C "$run" -o "$run/stdout" -- \
                   "$BUILD/bench/floor" "$run/floor.grf" "${inputs[@]/#/$data/}") ;;
    floor-behind)
        result=$(pinned "$TIMERUN" -C "$run" -o "$run/stdout" -- \
                   "$BUILD/bench/floor" --behind "$run/floor.grf" "${inputs[@]/#/$data/}") ;;
    cp-rw) mkdir -p "$run/copy"
        result=$(pinned "$TIMERUN" -C "$run" -o "$run/stdout" -- \
                   cp --reflink=never "${inputs[@]/#/$data/}" "$run/copy/") ;;
    per-block*|one-grf*|show*)
        local bin=$DIFFWELD args=()
        [ "${mode#*@}" = base ] && bin=$BASELINE
        case "${mode%@*}" in
          one-grf) args=(-1) ;;
          show) args=(-s) ;;
        esac
        result=$(pinned "$TIMERUN" -C "$run" -o "$run/stdout" -- \
                   "$bin" "${args[@]}" "${inputs[@]}") ;;
  esac
  echo "$mb $mode $result" >> "$RAW"
  if [ "$KEEP_OUTPUTS" = 1 ]; then
    mv "$run" "$TRASH/$mb-$mode-$RANDOM$RANDOM"
  else
    rm -rf "$run"
  fi
}

# Room to keep every output until the end: each writing command writes
# about the set's size, in every repetition and the warm-up pass.
writers=0
for mode in "${MODES[@]}"; do case "$mode" in read*|show*) ;; *) writers=$((writers + 1)) ;; esac; done
need_mb=0
for mb in $SIZES; do need_mb=$((need_mb + mb * writers * (REPS + 1) * 11 / 10)); done
free_mb=$(df -Pm "$SCRATCH" | awk 'NR == 2 { print $4 }')
KEEP_OUTPUTS=0
KEEP=${KEEP:-0}
if [ "$KEEP" = 1 ] && [ "$free_mb" -gt $((need_mb + 2048)) ]; then
  KEEP_OUTPUTS=1
  mkdir -p "$TRASH"
  trap 'rm -rf "$TRASH"' EXIT
fi

LOAD_BEFORE=$(cut -d' ' -f1-3 /proc/loadavg)
for mb in $SIZES; do
  make_set "$mb"
  echo "set $mb MB: $(cat "$(set_dir "$mb")/summary")" >&2
  # One untimed pass of each command brings the inputs into the page cache.
  for mode in "${MODES[@]}"; do time_one "$mb" "$mode"; done
  sed -i "/^$mb /d" "$RAW"
  for ((r = 0; r < REPS; r++)); do
    for ((k = 0; k < ${#MODES[@]}; k++)); do
      time_one "$mb" "${MODES[$(((k + r) % ${#MODES[@]}))]}"
    done
  done
done

echo "Raw figures: $RAW" >&2
if [ -n "$CPU" ]; then pin="pinned to CPU $CPU with taskset"; else pin="not pinned"; fi
if [ "$KEEP_OUTPUTS" = 1 ]; then kept="outputs kept until the end"; elif [ "$KEEP" = 0 ]; then kept="outputs removed after each run (KEEP=0)"; else kept="outputs removed after each run (no room to keep them: ${free_mb} MB free, ${need_mb} MB needed)"; fi
echo "Medians of $REPS runs, $pin, $kept; $(nproc) CPUs; $(uname -r)"
echo "Load average before: $LOAD_BEFORE; after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "Set: $SET"
echo "| MB | command | wall s | best wall s | CPU s | wall / cp | wall / cp-rw | CPU / cp | best / best cp-rw | MB/s | peak RSS MiB | page faults | largest block MiB | exit |"
echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for mb in $SIZES; do
  largest=$(sed -n 's/.*largest_block=\([0-9]*\).*/\1/p' "$(set_dir "$mb")/summary")
  bytes=$(sed -n 's/.*bytes=\([0-9]*\).*/\1/p' "$(set_dir "$mb")/summary")
  median() {  # median of column $2 (or of user+sys when "cpu") for mode $1
    awk -v mb="$mb" -v mode="$1" -v col="$2" '
      $1 == mb && $2 == mode { print (col == "cpu" ? $4 + $5 : $col) }' "$RAW" |
      sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
  }
  cp_wall=$(median cp 3)
  cp_cpu=$(median cp cpu)
  rw_wall=$(median cp-rw 3)
  best() {  # smallest wall time of mode $1
    awk -v mb="$mb" -v mode="$1" '$1 == mb && $2 == mode { print $3 }' "$RAW" | sort -g | head -1
  }
  rw_best=$(best cp-rw)
  for mode in "${MODES[@]}"; do
    wall=$(median "$mode" 3)
    cpu=$(median "$mode" cpu)
    fastest=$(best "$mode")
    rss=$(awk -v mb="$mb" -v mode="$mode" '$1 == mb && $2 == mode && $6 > m { m = $6 } END { print m }' "$RAW")
    faults=$(median "$mode" 8)
    codes=$(awk -v mb="$mb" -v mode="$mode" '$1 == mb && $2 == mode { print $7 }' "$RAW" | sort -u | tr '\n' ' ')
    awk -v mb="$mb" -v mode="$mode" -v wall="$wall" -v cpu="$cpu" -v cpw="$cp_wall" \
        -v caw="$rw_wall" -v cpc="$cp_cpu" -v fastest="$fastest" -v rwb="$rw_best" -v rss="$rss" -v bytes="$bytes" -v largest="$largest" -v codes="$codes" -v faults="$faults" \
        'BEGIN { printf "| %d | %s | %.3f | %.3f | %.3f | %.2f | %.2f | %.2f | %.2f | %.0f | %.1f | %.0f | %.1f | %s|\n",
                 mb, mode, wall, fastest, cpu, wall / cpw, wall / caw, cpu / cpc, fastest / rwb,
                 bytes / 1e6 / wall, rss / 1024, faults,
                 largest / 1048576, codes }'
  done
done
