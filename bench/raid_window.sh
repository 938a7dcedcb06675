#!/usr/bin/env bash
# Measures the same arrangement job through the raid window (offscreen, scripted answers) and
# through raid-linearize: four members of 1 GiB of random data in the page cache, RAID 5,
# hardware layout, 128-sector blocks, the default fragments, written to a tmpfs folder.
# Target: the window at most 1.1 x the command line. Each figure is the best of $RUNS runs.
#
#   bench/raid_window.sh [BUILD_FOLDER]     (default: build, made with the default preset)
#   MEMBER_MIB=1024 RUNS=3 BENCH_KEEP=/tmp/orvane-members bench/raid_window.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
member_mib=${MEMBER_MIB:-1024}
runs=${RUNS:-3}
if [ ! -x "$build/bin/raid-window-bench" ] || [ ! -x "$build/bin/raid-linearize" ]; then
    cmake --preset default >/dev/null
    cmake --build "$build" --target raid-window-bench raid-linearize drive-survey
fi

if [ -n "${BENCH_KEEP:-}" ]; then
    work=$BENCH_KEEP
    mkdir -p "$work"
else
    work=$(mktemp -d "${BENCH_TMP:-/tmp}/orvane-bench.XXXXXX")
fi
out=$(mktemp -d /dev/shm/orvane-out.XXXXXX)
trap '[ -n "${BENCH_KEEP:-}" ] || rm -rf "$work"; rm -rf "$out"' EXIT

for i in 1 2 3 4; do
    if [ "$(stat -c %s "$work/m$i" 2>/dev/null || echo 0)" -ne "$((member_mib << 20))" ]; then
        echo "Making member $i: $member_mib MiB of random data in $work"
        head -c "$((member_mib << 20))" /dev/urandom >"$work/m$i"
    fi
done
cat "$work"/m? >/dev/null # into the page cache

# best LABEL COMMAND...: the best elapsed seconds of $runs runs, in $best.
best() {
    local label=$1
    shift
    best=""
    for ((r = 0; r < runs; r++)); do
        rm -f "$out"/*
        local start end elapsed
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        elapsed=$(awk "BEGIN{printf \"%.3f\", $end - $start}")
        if [ -z "$best" ] || awk "BEGIN{exit !($elapsed < $best)}"; then best=$elapsed; fi
    done
    printf '%-34s %8.3f s\n' "$label" "$best"
}

for members in "m1 m2 m3 m4" "m1 m2 missing m4"; do
    paths=()
    for m in $members; do
        if [ "$m" = missing ]; then paths+=(missing); else paths+=("$work/$m"); fi
    done
    echo "== members: $members"
    best "raid-linearize" "$build/bin/raid-linearize" --quiet --type hw --block-sectors 128 \
        -o "$out/ARRAY.IMG" "${paths[@]}"
    cli=$best
    # The window's own figure: from the save dialog's answer to the end of the job (the
    # program's start and the time a user spends in the save dialog are not the job's).
    window=""
    for ((r = 0; r < runs; r++)); do
        rm -f "$out"/*
        read -r job total < <("$build/bin/raid-window-bench" "$out/array.img" "${paths[@]}" 2>/dev/null)
        if [ -z "$window" ] || awk "BEGIN{exit !($job < $window)}"; then window=$job; fi
    done
    printf '%-34s %8.3f s (from Start, save dialog included: %.3f s)\n' "raid window (offscreen)" "$window" "$total"
    awk "BEGIN{printf \"window / command line: %.2f (target <= 1.10)\n\", $window / $cli}"
done
