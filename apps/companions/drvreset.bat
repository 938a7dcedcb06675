#!/bin/sh
# drvreset.bat: runs the disk probe of Orvane for RAID 5 again, so the list of disks that
# the raid program offers reflects the disks attached now. (The raid program also runs the
# probe at every start; this is for checking the probe's findings without starting it.)
#
# The probe "DriveSurvey.exe" is looked for beside this script (the installation folder),
# else in the installation folder that the install record names. It is started the way the
# raid program starts it: its path and one empty argument.
set -u

probe_in() {
    [ -n "$1" ] && [ -f "$1/DriveSurvey.exe" ] && [ -x "$1/DriveSurvey.exe" ]
}

# The install record's FilePath: key [OrvaneRWD5] of classes.ini in the user's store, else
# in the machine's store (the store folders of the product, under $ORVANE_ROOT when set).
record_file_path() {
    root="${ORVANE_ROOT:-}"
    root="${root%/}"
    machine="$root/var/lib/orvane/classes.ini"
    if [ "$(id -u)" -eq 0 ]; then
        stores="$machine"
    else
        state="${XDG_STATE_HOME:-}"
        case "$state" in /*) ;; *) state="$HOME/.local/state" ;; esac
        stores="$root$state/orvane/classes.ini
$machine"
    fi
    printf '%s\n' "$stores" | while IFS= read -r store; do
        [ -f "$store" ] || continue
        value=$(sed -n '/^\[OrvaneRWD5\]/,/^\[/{s/^FilePath=//p}' "$store" | head -n 1)
        # The store writes values in double quotes with C escapes.
        case "$value" in \"*\")
            value="${value#\"}"
            value=$(printf '%s' "${value%\"}" | sed 's/\\"/"/g; s/\\\\/\\/g') ;;
        esac
        if [ -n "$value" ]; then
            printf '%s\n' "$value"
            break
        fi
    done
}

here=$(cd "$(dirname "$0")" && pwd)
if probe_in "$here"; then
    folder="$here"
else
    folder=$(record_file_path)
    if ! probe_in "$folder"; then
        echo "drvreset: DriveSurvey.exe not found beside this script or in the installation folder" >&2
        exit 1
    fi
fi

exec "$folder/DriveSurvey.exe" ""
