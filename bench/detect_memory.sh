#!/usr/bin/env bash
# Measures raid-detect's peak memory and time on many members: 16 sparse members of 16 TiB
# (all zeros but an ext4 superblock's worth of bytes at the start of each), and 8 members of
# 1 GiB of random data. Target: under 1 GiB of peak memory (maximum resident set) for 16.
#
#   bench/detect_memory.sh [BUILD_FOLDER]     (default: build, made with the default preset)
#   BENCH_TMP=/var/tmp bench/detect_memory.sh   (a folder on a file system with sparse files of 16 TiB)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
[ -d "$build" ] || cmake --preset default >/dev/null
cmake --build "$build" --target raid-detect >/dev/null
detect=$build/bin/raid-detect

work=$(mktemp -d "${BENCH_TMP:-/var/tmp}/orvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

measure() { # label, members...
    local label=$1
    shift
    /usr/bin/time -f "%M %e" -o "$work/time" "$detect" "$@" >/dev/null 2>&1 || true
    read -r kib seconds < <(tail -n 1 "$work/time") # after "Command exited with ..." if any
    printf '%-28s peak %6d MiB  %6.1f s\n' "$label" $((kib / 1024)) "$seconds"
}

sparse=()
for i in $(seq 0 15); do
    truncate -s 16T "$work/sparse$i.img" 2>/dev/null || truncate -s 15T "$work/sparse$i.img"
    head -c 4096 /dev/urandom | dd of="$work/sparse$i.img" conv=notrunc status=none
    sparse+=("$work/sparse$i.img")
done
measure "16 sparse members of 16 TiB" "${sparse[@]}"
rm -f "${sparse[@]}"

dense=()
for i in $(seq 0 7); do
    head -c 1G /dev/urandom >"$work/dense$i.img"
    dense+=("$work/dense$i.img")
done
measure "8 members of 1 GiB" "${dense[@]}"
