#!/usr/bin/env bash
# Measures what keeping the image's map (--map) costs raid-linearize against no map, on a case
# with fragment files: RAID 5 of four members of $MEMBER_MIB MiB of random data (hardware
# layout, 128-sector blocks, members in the page cache), the image written as fragments of
# each size in $FRAGMENT_SIZES (bytes; default 16000000 and the program's default 688128000)
# into $BENCH_OUT. With a map every fragment is on the disk (fdatasync) before
# the map calls it finished, and the map is rewritten (new file, sync, rename, folder sync)
# at every new fragment and every 30 s. Figures: no map; no map followed by fdatasync of every
# file written (the same bytes on the disk, so the fair comparison); --map. Each is the best of $RUNS runs, the
# output folder emptied and synced before each run.
#
#   bench/map_cost.sh [BUILD_FOLDER]     (default: build, made with the default preset)
#   MEMBER_MIB=128 FRAGMENT_SIZES="16000000 688128000" RUNS=3 BENCH_TMP=/tmp BENCH_OUT=/tmp \
#       bench/map_cost.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
member_mib=${MEMBER_MIB:-128}
fragment_sizes=${FRAGMENT_SIZES:-16000000 688128000}
runs=${RUNS:-3}
program=$build/bin/raid-linearize
if [ ! -x "$program" ]; then
    cmake --preset default >/dev/null
    cmake --build "$build" --target raid-linearize
fi

work=$(mktemp -d "${BENCH_TMP:-/tmp}/orvane-map-bench.XXXXXX")
out=$(mktemp -d "${BENCH_OUT:-$work}/orvane-map-out.XXXXXX")
cleanup() { rm -rf "$out" "$work"; }
trap cleanup EXIT

echo "Making four $member_mib MiB members in $work; the image goes to $out"
for i in 1 2 3 4; do
    head -c "$((member_mib << 20))" /dev/urandom >"$work/m$i"
done
members=("$work/m1" "$work/m2" "$work/m3" "$work/m4")
cat "${members[@]}" >/dev/null

# best_of LABEL COMMAND...: the best elapsed seconds of $runs runs (in $best).
best_of() {
    local label=$1
    shift
    best=""
    local times=()
    for ((r = 0; r < runs; r++)); do
        rm -f "$out"/*
        sync
        local start end elapsed
        start=$(date +%s.%N)
        "$@"
        end=$(date +%s.%N)
        elapsed=$(awk "BEGIN{printf \"%.3f\", $end - $start}")
        times+=("$elapsed")
        if [ -z "$best" ] || awk "BEGIN{exit !($elapsed < $best)}"; then best=$elapsed; fi
    done
    printf '  %-36s best %7.3f s  (runs: %s)\n' "$label" "$best" "${times[*]}"
}

# The same run, then every file it wrote synced (fdatasync): the same bytes on the disk.
run_then_sync() {
    "$program" "$@" && sync -d "$out"/*
}

image_mib=$((3 * member_mib))
for fragment_bytes in $fragment_sizes; do
    args=(--type hw --block-sectors 128 --quiet --fragment-bytes "$fragment_bytes" -o "$out/a.img")
    fragments=1
    [ "$fragment_bytes" -eq 0 ] || fragments=$(((image_mib << 20) / fragment_bytes + 1))
    echo "== RAID 5, four members of $member_mib MiB: an image of $image_mib MiB in $fragments fragment(s) of up to $fragment_bytes bytes"
    best_of "no map" "$program" "${args[@]}" "${members[@]}"
    plain=$best
    best_of "no map, then fdatasync of the files" run_then_sync "${args[@]}" "${members[@]}"
    synced=$best
    best_of "--map" "$program" --map "$out/a.map" "${args[@]}" "${members[@]}"
    mapped=$best
    printf '  %-36s %7.2f\n' "--map / no map" "$(awk "BEGIN{print $mapped/$plain}")"
    printf '  %-36s %7.2f\n' "--map / (no map, then fdatasync)" "$(awk "BEGIN{print $mapped/$synced}")"
    printf '  %-36s %7.1f MiB/s\n' "rate with --map" "$(awk "BEGIN{print $image_mib/$mapped}")"
done
