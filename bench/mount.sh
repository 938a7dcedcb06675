#!/usr/bin/env bash
# Measures raid-mount against raid-linearize on the same array, members in the page cache.
#
# RAID 5, four members of $MEMBER_MIB MiB of random data (hardware layout, 128-sector blocks):
# a sequential read of volume.img with dd bs=1M against raid-linearize -o /dev/null, the
# complete array and with member 3 missing; then random 4 KiB reads at distinct offsets
# across the whole volume, one after the other. Each time is the best of $RUNS runs.
# Targets: dd >= 70 % of raid-linearize's rate complete, >= 60 % degraded; >= 20,000 random
# reads per second. Needs /dev/fuse (root, or a user FUSE may mount for).
#
#   bench/mount.sh [BUILD_FOLDER]     (default: build, made with the default preset)
#   MEMBER_MIB=512 RUNS=3 READS=100000 BENCH_TMP=/tmp bench/mount.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
member_mib=${MEMBER_MIB:-512}
runs=${RUNS:-3}
reads=${READS:-100000}
[ -d "$build" ] || cmake --preset default >/dev/null
cmake --build "$build" --target raid-linearize raid-mount raid-view-random-reads orvane-faultfs \
    >/dev/null
linearize=$build/bin/raid-linearize
mount=$build/bin/raid-mount
random=$build/bin/raid-view-random-reads
passthrough=$build/bin/orvane-faultfs

work=$(mktemp -d "${BENCH_TMP:-/tmp}/orvane-bench.XXXXXX")
point=$work/view
floor=$work/floor
mkdir "$point" "$floor"
cleanup() {
    fusermount3 -u "$point" 2>/dev/null || true
    fusermount3 -u "$floor" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

for i in 1 2 3 4; do
    head -c "$((member_mib << 20))" /dev/urandom >"$work/m$i"
done
cat "$work"/m? >/dev/null

# best LABEL COMMAND...: the best elapsed seconds of $runs runs, in $best.
best_time() {
    local label=$1
    shift
    best=""
    for ((r = 0; r < runs; r++)); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        local t
        t=$(awk "BEGIN{print $end - $start}")
        if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    done
    printf '  %-40s best %6.2f s\n' "$label" "$best"
}

failures=0
measure() { # measure LABEL TARGET MEMBER...
    local label=$1 target=$2
    shift 2
    local array=(--type hw --block-sectors 128 "$@")
    echo "== RAID 5, four members of $member_mib MiB, $label"
    best_time "raid-linearize -o /dev/null" "$linearize" --quiet --fragment-bytes 0 \
        -o /dev/null "${array[@]}"
    local linear=$best
    "$mount" --background "${array[@]}" "$point"
    best_time "dd bs=1M of volume.img" dd if="$point/volume.img" of=/dev/null bs=1M
    local view=$best
    local ratio
    ratio=$(awk "BEGIN{print 100 * $linear / $view}")
    local mib=$((member_mib * 3))
    printf '  rates: raid-linearize %.0f MiB/s, view %.0f MiB/s: %.0f %% (target >= %s %%)\n' \
        "$(awk "BEGIN{print $mib/$linear}")" "$(awk "BEGIN{print $mib/$view}")" "$ratio" "$target"
    awk "BEGIN{exit !($ratio >= $target)}" || failures=$((failures + 1))
    if [ "$label" = complete ]; then
        local line
        line=$("$random" "$point/volume.img" "$reads")
        echo "  random 4 KiB reads: $line (target >= 20000 reads/s)"
        awk "BEGIN{exit !($(echo "$line" | awk '{print $(NF-1)}') >= 20000)}" ||
            failures=$((failures + 1))
    fi
    fusermount3 -u "$point"
    sleep 0.5
}
# What FUSE itself costs on this machine: one member file passed through unchanged
# (orvane-faultfs with no failing sector), read the same ways.
echo "== FUSE alone: one member passed through (orvane-faultfs), for reference"
best_time "cat of the member" cat "$work/m1"
"$passthrough" "$work/m1" "" "$floor" &
for _ in $(seq 50); do [ -e "$floor/member.img" ] && break; sleep 0.1; done
best_time "dd bs=1M through FUSE" dd if="$floor/member.img" of=/dev/null bs=1M
echo "  random 4 KiB reads: $("$random" "$floor/member.img" "$reads")"
fusermount3 -u "$floor"

measure complete 70 "$work/m1" "$work/m2" "$work/m3" "$work/m4"
measure "member 3 missing" 60 "$work/m1" "$work/m2" missing "$work/m4"
echo "targets missed: $failures"
