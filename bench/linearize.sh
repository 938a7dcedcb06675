#!/usr/bin/env bash
# Measures raid-linearize against the physical limit: reading every member once (cat).
#
# Four members of 1 GiB of random data, in the page cache; RAID 5, hardware layout,
# 128-sector blocks; output to /dev/null as one stream. Timed: the complete array and the
# array with one member missing, on the image files and on read-only loop devices over them
# (loop devices need root; skipped otherwise). Each figure is the best of $RUNS runs.
# Targets: complete <= 1.2 x cat, one missing <= 1.5 x cat, peak memory < 64 MiB.
#
#   bench/linearize.sh [BUILD_FOLDER]     (default: build, made with the default preset)
#   MEMBER_MIB=1024 RUNS=3 BENCH_TMP=/tmp bench/linearize.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
member_mib=${MEMBER_MIB:-1024}
runs=${RUNS:-3}
program=$build/bin/raid-linearize
if [ ! -x "$program" ]; then
    cmake --preset default >/dev/null
    cmake --build "$build" --target raid-linearize
fi
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (Debian package time; scripts/deps.sh installs it)"; exit 1; }

# BENCH_KEEP=FOLDER keeps the members in FOLDER and reuses them on the next run.
if [ -n "${BENCH_KEEP:-}" ]; then
    work=$BENCH_KEEP
    mkdir -p "$work"
else
    work=$(mktemp -d "${BENCH_TMP:-/tmp}/orvane-bench.XXXXXX")
fi
loops=()
cleanup() {
    for loop in "${loops[@]}"; do losetup -d "$loop" 2>/dev/null || true; done
    [ -n "${BENCH_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

for i in 1 2 3 4; do
    if [ "$(stat -c %s "$work/m$i" 2>/dev/null || echo 0)" -ne "$((member_mib << 20))" ]; then
        echo "Making member $i: $member_mib MiB of random data in $work"
        head -c "$((member_mib << 20))" /dev/urandom >"$work/m$i"
    fi
done

# best_of LABEL COMMAND...: runs the command $runs times; prints and keeps the best elapsed
# seconds (in $best) and the largest peak resident memory in KiB (in $peak).
best_of() {
    local label=$1
    shift
    best=""
    peak=0
    local times=()
    for ((r = 0; r < runs; r++)); do
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1
        local elapsed memory
        read -r elapsed memory <"$work/time.txt"
        times+=("$elapsed")
        if [ -z "$best" ] || awk "BEGIN{exit !($elapsed < $best)}"; then best=$elapsed; fi
        if [ "$memory" -gt "$peak" ]; then peak=$memory; fi
    done
    printf '  %-34s best %6.2f s  (runs: %s)  peak %6.1f MiB\n' "$label" "$best" "${times[*]}" \
        "$(awk "BEGIN{print $peak/1024}")"
}

failures=0
check() { # check LABEL VALUE LIMIT
    if awk "BEGIN{exit !($2 <= $3)}"; then
        printf '  %-34s %6.2f (target <= %s) ok\n' "$1" "$2" "$3"
    else
        printf '  %-34s %6.2f (target <= %s) MISSED\n' "$1" "$2" "$3"
        failures=$((failures + 1))
    fi
}

measure() { # measure NAME MEMBER1 MEMBER2 MEMBER3 MEMBER4
    local name=$1
    shift
    echo "== $name"
    cat "$@" >/dev/null # into the cache
    best_of "cat of the 4 members" cat "$@"
    local cat_time=$best
    best_of "raid-linearize, complete" "$program" --type hw --block-sectors 128 --quiet \
        --fragment-bytes 0 -o /dev/null "$@"
    local complete=$best complete_peak=$peak
    best_of "raid-linearize, member 3 missing" "$program" --type hw --block-sectors 128 \
        --quiet --fragment-bytes 0 -o /dev/null "$1" "$2" missing "$4"
    local missing=$best missing_peak=$peak
    local mib=$((4 * member_mib))
    printf '  rates: cat %.0f MiB/s, complete %.0f MiB/s, missing %.0f MiB/s (member data read)\n' \
        "$(awk "BEGIN{print $mib/$cat_time}")" "$(awk "BEGIN{print $mib/$complete}")" \
        "$(awk "BEGIN{print $mib*3/4/$missing}")"
    check "complete / cat" "$(awk "BEGIN{print $complete/$cat_time}")" 1.2
    check "one missing / cat" "$(awk "BEGIN{print $missing/$cat_time}")" 1.5
    check "peak memory, MiB" "$(awk "BEGIN{print ($complete_peak > $missing_peak ? $complete_peak : $missing_peak)/1024}")" 64
}

measure "image files" "$work/m1" "$work/m2" "$work/m3" "$work/m4"

if [ "$(id -u)" -eq 0 ]; then
    for i in 1 2 3 4; do
        loops+=("$(losetup -r -f --show "$work/m$i")")
    done
    measure "read-only loop devices" "${loops[@]}"
else
    echo "== read-only loop devices: skipped (needs root)"
fi

if [ "$failures" -eq 0 ]; then
    echo "All targets met."
else
    echo "$failures target(s) missed."
    exit 1
fi
