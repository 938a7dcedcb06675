#!/usr/bin/env bash
# The demo: a small ext4 volume is striped into four RAID 5 members (software layout:
# left-symmetric, data from sector 63, 64 KiB blocks = 128 sectors), one member is deleted,
# and raid-linearize rebuilds the volume from the other three. The rebuilt image must be
# byte for byte the original. Everything happens in a temporary folder that is removed
# afterwards.
#
#   demo/run.sh BIN_FOLDER      (the folder holding raid-linearize and orvane-stripe)
set -euo pipefail
bin=$(cd "${1:?usage: demo/run.sh BIN_FOLDER}" && pwd)
export PATH="$PATH:/usr/sbin:/sbin"

work=$(mktemp -d "${TMPDIR:-/tmp}/orvane-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

step() { printf '\n== %s\n' "$*"; }

step "A small ext4 volume (24 MiB) with a few files"
mkdir -p files/docs files/photos
printf 'Hello from the array.\n' >files/hello.txt
seq 1 20000 >files/docs/numbers.txt
for i in 1 2 3; do head -c $((700 * 1024 + i * 4096)) /dev/urandom >"files/photos/photo$i.raw"; done
mke2fs -q -F -t ext4 -L ORVANE-DEMO -d files volume.img 24M
sha256sum volume.img | tee volume.sha256

step "Striped into 4 RAID 5 members: left-symmetric, data start 63, 128-sector (64 KiB) blocks"
"$bin/orvane-stripe" --level 5 --layout left-symmetric --block-sectors 128 --data-start 63 \
    volume.img member1.img member2.img member3.img member4.img
ls -l member*.img

step "Member 3 is lost"
rm member3.img
ls -l member*.img

step "raid-linearize --type sw -o rebuilt.img member1.img member2.img missing member4.img"
"$bin/raid-linearize" --type sw -o rebuilt.img member1.img member2.img missing member4.img

step "SHA-256 of the original and of the rebuilt volume"
sha256sum volume.img rebuilt.img

step "Files in the rebuilt volume"
debugfs -R 'ls -l /' rebuilt.img 2>/dev/null
debugfs -R 'ls -l /photos' rebuilt.img 2>/dev/null
printf 'hello.txt says: '
debugfs -R 'cat /hello.txt' rebuilt.img 2>/dev/null
e2fsck -fn rebuilt.img

echo
if [ "$(sha256sum <rebuilt.img)" = "$(sha256sum <volume.img)" ]; then
    echo "Demo succeeded: the volume rebuilt without member 3 is identical to the original."
else
    echo "Demo FAILED: the rebuilt volume differs from the original."
    exit 1
fi
