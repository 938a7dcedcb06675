#!/bin/sh
# Orvane for RAID 5: setup. This file is a shell script followed by the packed setup folder.
#
#   sh orvane-setup.run                  unpacks into a private temporary folder, runs setup
#                                        there and removes that folder when setup has ended
#   sh orvane-setup.run --extract DIR    only unpacks: DIR/ovsetupdir (setup.exe and the files
#                                        it installs); nothing is run and nothing removed
#
# Only the folder this script made itself is ever removed. What is unpacked belongs to the
# user running this (root included), never to whoever built the package, and nothing is run
# from a folder another user could have changed.
set -eu

payload_line=$(awk '/^__ORVANE_PAYLOAD_BELOW__$/ { print NR + 1; exit }' "$0")
me=$(id -u)

# The owner and mode of what the pack holds are the builder's: the files get this user as
# owner and the modes less the umask, so nothing comes out writable by others.
unpack() {
    tail -n +"$payload_line" "$0" | tar -xzf - -C "$1" --no-same-owner --no-same-permissions
}

# Prints one line when the folder $1 or a folder above it belongs to another user than this
# one or root, or is writable by others. Above the folder, a shared folder with the sticky bit
# such as /tmp is fine (no one else can move the folder out of it); with $2 = "above", $1 is
# such a folder above, where the folder is yet to be made.
folder_chain_problem() {
    at=$(cd -P -- "$1" && pwd) || { echo "$1 cannot be entered"; return 0; }
    first=yes
    [ "${2:-}" = above ] && first=no
    while :; do
        owner=$(stat -c %u -- "$at") && mode=$(stat -c %a -- "$at") ||
            { echo "$at cannot be examined"; return 0; }
        if [ "$owner" != "$me" ] && [ "$owner" != 0 ]; then
            echo "$at belongs to user $owner"; return 0
        fi
        if [ $((0$mode & 022)) -ne 0 ] && { [ $first = yes ] || [ $((0$mode & 01000)) -eq 0 ]; }; then
            echo "$at is writable by other users"; return 0
        fi
        [ "$at" = / ] && return 0
        at=$(dirname -- "$at")
        first=no
    done
    return 0
}

# Prints one line when anything in the tree $1 belongs to another user than this one or root,
# is writable by others, or is a link leading out of the tree; and about its folder chain.
tree_problem() {
    problem=$(folder_chain_problem "$1")
    [ -n "$problem" ] && { echo "$problem"; return 0; }
    tree=$(cd -P -- "$1" && pwd)
    found=$(find "$tree" \( ! -uid "$me" ! -uid 0 \) -print -quit)
    [ -n "$found" ] && { echo "$found belongs to another user"; return 0; }
    found=$(find "$tree" ! -type l -perm /022 -print -quit)
    [ -n "$found" ] && { echo "$found is writable by other users"; return 0; }
    find "$tree" -type l -print | while IFS= read -r link; do
        target=$(realpath -e -- "$link" 2>/dev/null) || target=
        case "$target" in
        "$tree"/*) ;;
        *) echo "$link is a link leading out of $tree"; break ;;
        esac
    done
    return 0
}

refuse() {
    echo "orvane-setup: refused: $1 (another user could change what setup runs and installs)." >&2
    exit 1
}

if [ "${1:-}" = "--extract" ]; then
    [ $# -eq 2 ] || { echo "usage: $0 --extract FOLDER" >&2; exit 2; }
    # Nothing unpacked is writable by group or others, whatever the umask.
    umask "$(printf '%o' $(($(umask) | 022)))"
    # Where another user could move the folder or plant links in it, nothing is made there.
    existing=$2
    while [ ! -e "$existing" ] && [ ! -L "$existing" ]; do existing=$(dirname -- "$existing"); done
    if [ "$existing" = "$2" ]; then
        problem=$(folder_chain_problem "$existing")
    else
        problem=$(folder_chain_problem "$existing" above)
    fi
    [ -z "$problem" ] || refuse "$problem"
    mkdir -p -- "$2"
    problem=$(folder_chain_problem "$2")
    [ -z "$problem" ] || refuse "$problem"
    unpack "$2"
    problem=$(tree_problem "$2/ovsetupdir")
    [ -z "$problem" ] || refuse "$problem"
    echo "Unpacked into $2/ovsetupdir; start $2/ovsetupdir/setup.exe to install."
    exit 0
fi

# A folder of this user's own with a name no one can foresee, readable by nobody else:
# another user cannot put files in it or swap the ones setup reads.
umask 077
problem=$(folder_chain_problem "${TMPDIR:-/tmp}" above)
[ -z "$problem" ] || refuse "$problem"
staging=$(mktemp -d "${TMPDIR:-/tmp}/orvane-setup.XXXXXXXX")
trap 'rm -rf -- "$staging"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP
unpack "$staging"
problem=$(tree_problem "$staging")
[ -z "$problem" ] || refuse "$problem"
status=0
(cd "$staging/ovsetupdir" && ./setup.exe "$@") || status=$?
exit "$status"
__ORVANE_PAYLOAD_BELOW__
