#!/bin/sh
# Orvane for RAID 5: setup. This file is a shell script followed by the packed setup folder.
#
#   sh orvane-setup.run                  unpacks into a private temporary folder, runs setup
#                                        there and removes that folder when setup has ended
#   sh orvane-setup.run --extract DIR    only unpacks: DIR/ovsetupdir (setup.exe and the files
#                                        it installs); nothing is run and nothing removed
#
# Only the folder this script made itself is ever removed.
set -eu

payload_line=$(awk '/^__ORVANE_PAYLOAD_BELOW__$/ { print NR + 1; exit }' "$0")

unpack() {
    tail -n +"$payload_line" "$0" | tar -xzf - -C "$1"
}

if [ "${1:-}" = "--extract" ]; then
    [ $# -eq 2 ] || { echo "usage: $0 --extract FOLDER" >&2; exit 2; }
    mkdir -p -- "$2"
    unpack "$2"
    echo "Unpacked into $2/ovsetupdir; start $2/ovsetupdir/setup.exe to install."
    exit 0
fi

# A folder of this user's own, readable by nobody else: another user cannot put files in it
# or swap the ones setup reads.
umask 077
staging=$(mktemp -d "${TMPDIR:-/tmp}/orvane-setup.XXXXXXXX")
trap 'rm -rf -- "$staging"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
unpack "$staging"
status=0
(cd "$staging/ovsetupdir" && ./setup.exe "$@") || status=$?
exit "$status"
__ORVANE_PAYLOAD_BELOW__
