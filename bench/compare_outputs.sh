#!/usr/bin/env bash
# Runs two diffweld binaries on the same inputs in every mode and compares
# everything they produce: standard output, exit status and every output
# file, byte for byte. For checking that a speed change altered nothing.
#
#   bench/compare_outputs.sh OLD_BINARY NEW_BINARY INPUT...
set -euo pipefail
[ $# -ge 3 ] || { echo "usage: compare_outputs.sh OLD NEW INPUT..." >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
shift 2
inputs=()
for f in "$@"; do inputs+=("$(realpath "$f")"); done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for mode in per-block -1 -s; do
  for which in old new; do
    dir="$work/$which"
    rm -rf "$dir"
    mkdir -p "$dir"
    # Links, so that outputs named after the inputs land in the scratch directory.
    names=()
    for f in "${inputs[@]}"; do
      ln -s "$f" "$dir/$(basename "$f")"
      names+=("$(basename "$f")")
    done
    args=()
    [ "$mode" = per-block ] || args+=("$mode")
    bin=$old
    [ "$which" = new ] && bin=$new
    set +e
    (cd "$dir" && "$bin" "${args[@]}" "${names[@]}" > "$work/$which.stdout")
    echo $? > "$work/$which.status"
    set -e
    (cd "$dir" && find . -type f | sort) > "$work/$which.files"
  done
  if ! cmp -s "$work/old.stdout" "$work/new.stdout"; then
    echo "$mode: standard output differs"; status=1
  fi
  if ! cmp -s "$work/old.status" "$work/new.status"; then
    echo "$mode: exit status differs"; status=1
  fi
  if ! cmp -s "$work/old.files" "$work/new.files"; then
    echo "$mode: different output files"; status=1
  else
    while read -r f; do
      cmp -s "$work/old/$f" "$work/new/$f" || { echo "$mode: $f differs"; status=1; }
    done < "$work/old.files"
  fi
  echo "$mode: $(wc -l < "$work/new.files") files, $(wc -c < "$work/new.stdout") bytes of output compared"
done
[ $status -eq 0 ] && echo "identical"
exit $status
