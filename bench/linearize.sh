#!/usr/bin/env bash
# Measures raid-linearize against the physical limit: reading every member once (cat).
#
# Members of 1 GiB of random data, in the page cache; output to /dev/null as one stream.
# RAID 5 (four members, hardware layout, 128-sector blocks): the complete array and the array
# with one member missing, on the image files and on read-only loop devices over them (loop
# devices need root; skipped otherwise). RAID 6 (six members, left-symmetric, 128-sector
# blocks): complete, one and two members absent. RAID 10 (four members, n2 and f2). Memory:
# sixteen members of 1 MiB chunks, RAID 6 with two absent. Each figure is the best of $RUNS
# runs. Targets: RAID 5 complete <= 1.2 x cat, one missing <= 1.5 x cat; RAID 6 complete
# <= 1.2 x cat, two absent <= 2 x cat; peak memory < 64 MiB.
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

make_member() { # make_member NAME MIB
    if [ "$(stat -c %s "$work/$1" 2>/dev/null || echo 0)" -ne "$(($2 << 20))" ]; then
        echo "Making member $1: $2 MiB of random data in $work"
        head -c "$(($2 << 20))" /dev/urandom >"$work/$1"
    fi
}
for i in 1 2 3 4 5 6; do
    make_member "m$i" "$member_mib"
done
small_mib=$((member_mib / 16 > 16 ? member_mib / 16 : 16))
for i in $(seq 1 16); do
    make_member "s$i" "$small_mib"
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
        # A check that finds disagreeing rows exits 3; time then writes that first.
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
        local elapsed memory
        read -r elapsed memory < <(tail -n 1 "$work/time.txt")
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
    # The parity check reads what the complete copy reads; random members disagree everywhere.
    best_of "raid-linearize --check-only" "$program" --type hw --block-sectors 128 --quiet \
        --check-only "$@"
    local checked=$best
    [ "$peak" -gt "$complete_peak" ] && complete_peak=$peak
    local mib=$((4 * member_mib))
    printf '  rates: cat %.0f MiB/s, complete %.0f MiB/s, missing %.0f MiB/s (member data read)\n' \
        "$(awk "BEGIN{print $mib/$cat_time}")" "$(awk "BEGIN{print $mib/$complete}")" \
        "$(awk "BEGIN{print $mib*3/4/$missing}")"
    check "complete / cat" "$(awk "BEGIN{print $complete/$cat_time}")" 1.2
    check "one missing / cat" "$(awk "BEGIN{print $missing/$cat_time}")" 1.5
    check "check-only / complete" "$(awk "BEGIN{print $checked/$complete}")" 1.2
    check "peak memory, MiB" "$(awk "BEGIN{print ($complete_peak > $missing_peak ? $complete_peak : $missing_peak)/1024}")" 64
}

measure "image files" "$work/m1" "$work/m2" "$work/m3" "$work/m4"

# RAID 6 over six members: the complete array reads and skips P and Q; one absent member
# is rebuilt from P (or Q where P is the absent one); two absent need Q's arithmetic.
measure_raid6() {
    echo "== RAID 6, six members of $member_mib MiB, left-symmetric, 128-sector blocks"
    local m=("$work/m1" "$work/m2" "$work/m3" "$work/m4" "$work/m5" "$work/m6")
    cat "${m[@]}" >/dev/null
    best_of "cat of the 6 members" cat "${m[@]}"
    local cat_time=$best
    local raid6=("$program" --level 6 --layout left-symmetric --type hw --block-sectors 128
        --quiet --fragment-bytes 0 -o /dev/null)
    best_of "raid-linearize, complete" "${raid6[@]}" "${m[@]}"
    local complete=$best peak6=$peak
    best_of "raid-linearize, member 3 absent" "${raid6[@]}" "${m[0]}" "${m[1]}" missing \
        "${m[3]}" "${m[4]}" "${m[5]}"
    local one=$best
    [ "$peak" -gt "$peak6" ] && peak6=$peak
    best_of "raid-linearize, members 2, 5 absent" "${raid6[@]}" "${m[0]}" missing "${m[2]}" \
        "${m[3]}" missing "${m[5]}"
    local two=$best
    [ "$peak" -gt "$peak6" ] && peak6=$peak
    best_of "raid-linearize --check-only" "$program" --level 6 --layout left-symmetric --type hw \
        --block-sectors 128 --quiet --check-only "${m[@]}"
    local checked6=$best
    [ "$peak" -gt "$peak6" ] && peak6=$peak
    local mib=$((6 * member_mib))
    printf '  rates: cat %.0f MiB/s, complete %.0f MiB/s, one absent %.0f MiB/s, two absent %.0f MiB/s (image)\n' \
        "$(awk "BEGIN{print $mib/$cat_time}")" "$(awk "BEGIN{print $mib*4/6/$complete}")" \
        "$(awk "BEGIN{print $mib*4/6/$one}")" "$(awk "BEGIN{print $mib*4/6/$two}")"
    check "RAID 6 complete / cat" "$(awk "BEGIN{print $complete/$cat_time}")" 1.2
    printf '  %-34s %6.2f\n' "RAID 6 one absent / cat" "$(awk "BEGIN{print $one/$cat_time}")"
    check "RAID 6 two absent / cat" "$(awk "BEGIN{print $two/$cat_time}")" 2
    check "RAID 6 check-only / complete" "$(awk "BEGIN{print $checked6/$complete}")" 1.2
    check "peak memory, MiB" "$(awk "BEGIN{print $peak6/1024}")" 64
}
measure_raid6

# RAID 10 over four members: near copies read every member in full; far copies read the
# first copies only.
measure_raid10() {
    echo "== RAID 10, four members of $member_mib MiB, 128-sector blocks"
    local m=("$work/m1" "$work/m2" "$work/m3" "$work/m4")
    cat "${m[@]}" >/dev/null
    best_of "cat of the 4 members" cat "${m[@]}"
    local cat_time=$best
    for layout in n2 f2; do
        best_of "raid-linearize, $layout" "$program" --level 10 --layout "$layout" --type hw \
            --block-sectors 128 --quiet --fragment-bytes 0 -o /dev/null "${m[@]}"
        printf '  %-34s %6.2f\n' "RAID 10 $layout / cat" "$(awk "BEGIN{print $best/$cat_time}")"
        best_of "raid-linearize, $layout, member 1 absent" "$program" --level 10 --layout \
            "$layout" --type hw --block-sectors 128 --quiet --fragment-bytes 0 -o /dev/null \
            missing "${m[1]}" "${m[2]}" "${m[3]}"
        printf '  %-34s %6.2f\n' "RAID 10 $layout absent / cat" "$(awk "BEGIN{print $best/$cat_time}")"
    done
}
measure_raid10

# Memory: sixteen members, 1 MiB chunks, RAID 6 with two members absent (the most buffers
# and the most rebuild space).
echo "== memory: RAID 6, sixteen members of $small_mib MiB, 2048-sector blocks, two absent"
small=()
for i in $(seq 1 16); do small+=("$work/s$i"); done
small[3]=missing
small[10]=missing
best_of "raid-linearize, 1 MiB chunks" "$program" --level 6 --type hw --block-sectors 2048 \
    --quiet --fragment-bytes 0 -o /dev/null "${small[@]}"
check "peak memory, MiB" "$(awk "BEGIN{print $peak/1024}")" 64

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
