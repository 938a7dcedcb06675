#!/usr/bin/env bash
# Measures raid-linearize with a member that fails every read: RAID 5 of three members of
# 256 MiB (left-symmetric, 128-sector blocks), the second member served through orvane-faultfs
# with every sector bad; once with failures at once, once with every read taking 5 ms before
# it fails. The image must come out exact (compared with the striped image); the figures are
# the elapsed time and the reads the failing member was asked (as the FUSE file system counts
# them: the kernel may cut one large read into several). Target: under 3 s. Needs root and
# /dev/fuse.
#
#   bench/failing_member.sh [BUILD_FOLDER]     (default: build, made with the default preset)
#   MEMBER_MIB=256 BENCH_TMP=/tmp bench/failing_member.sh
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build}
member_mib=${MEMBER_MIB:-256}
program=$build/bin/raid-linearize
faultfs=$build/bin/orvane-faultfs
stripe=$build/bin/orvane-stripe
if [ ! -x "$program" ] || [ ! -x "$faultfs" ] || [ ! -x "$stripe" ]; then
    cmake --preset default >/dev/null
    cmake --build "$build" --target raid-linearize orvane-faultfs orvane-stripe
fi
[ "$(id -u)" -eq 0 ] && [ -w /dev/fuse ] || { echo "bench: needs root and /dev/fuse"; exit 1; }

work=$(mktemp -d "${BENCH_TMP:-/tmp}/orvane-failing.XXXXXX")
mounted=""
cleanup() {
    [ -z "$mounted" ] || umount "$mounted" 2>/dev/null || umount -l "$mounted" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

echo "Making a RAID 5 of three $member_mib MiB members in $work"
head -c "$((2 * member_mib << 20))" /dev/urandom >"$work/image"
"$stripe" --level 5 --layout left-symmetric --block-sectors 128 --data-start 0 "$work/image" \
    "$work/m1" "$work/m2" "$work/m3"
sectors=$((member_mib << 11))

run() { # run LABEL RANGES FAULTFS-OPTIONS...
    local label=$1 ranges=$2
    shift 2
    mkdir -p "$work/mount"
    rm -f "$work/reads"
    "$faultfs" --count "$work/reads" "$@" "$work/m2" "$ranges" "$work/mount" &
    mounted=$work/mount
    for _ in $(seq 100); do [ -e "$work/mount/member.img" ] && break; sleep 0.05; done
    cat "$work/m1" "$work/m3" >/dev/null # into the cache
    local start end status=0
    start=$(date +%s.%N)
    "$program" --level 5 --layout left-symmetric --block-sectors 128 --data-start 0 --quiet \
        --fragment-bytes 0 -o "$work/out.img" "$work/m1" "$work/mount/member.img" "$work/m3" \
        2>"$work/messages" || status=$?
    end=$(date +%s.%N)
    local reads
    reads=$(cat "$work/reads" 2>/dev/null || echo 0)
    umount "$work/mount"
    mounted=""
    wait
    local exact=differs
    cmp -s "$work/out.img" "$work/image" && exact=exact
    printf '  %-40s %6.2f s  exit %d  image %s  failing member asked %s reads\n' "$label" \
        "$(awk "BEGIN{print $end - $start}")" "$status" "$exact" "$reads"
    sed 's/^/    /' "$work/messages"
}

echo "== RAID 5, member 2 through FUSE ($member_mib MiB members)"
run "no failure (for comparison)" -
run "every read fails at once" "0:$sectors"
run "every read 5 ms before it fails" "0:$sectors" --delay-ms 5
