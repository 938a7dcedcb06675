#!/usr/bin/env bash
# Starts the raid program from the build tree, installed the quick way: builds what is
# missing, stages the program, its probe and its pictures into an install folder under
# $ORVANE_ROOT (default ~/.cache/orvane-dev), writes the install record's "FilePath" for it and
# starts raid. Image files in $ORVANE_IMAGES (if set) are offered as disks besides the real
# ones. For the real installation, build the staging archive and run setup from it (README).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target raid drive-survey orvane_artwork

export ORVANE_ROOT="${ORVANE_ROOT:-$HOME/.cache/orvane-dev}"
install="$ORVANE_ROOT/opt/Orvane for RAID 5"
mkdir -p "$install"
cp -f build/bin/OVraid5DS.exe build/bin/DriveSurvey.exe "$install/"
cp -f build/artwork/pane1a.bmp build/artwork/pane2a.bmp build/artwork/MOTION.avi "$install/"

# The install record lives in the machine's store, which every user's raid falls back on.
store="$ORVANE_ROOT/var/lib/orvane"
mkdir -p "$store"
record="$store/classes.ini"
touch "$record"
# Drop an earlier [OrvaneRWD5] section, then write the current one.
awk 'BEGIN { skip = 0 }
     /^\[/ { skip = ($0 == "[OrvaneRWD5]") }
     !skip { print }' "$record" > "$record.new"
escaped=${install//\\/\\\\}
escaped=${escaped//\"/\\\"}
printf '[OrvaneRWD5]\nFilePath="%s"\n' "$escaped" >> "$record.new"
mv -f "$record.new" "$record"

echo "Installed in $install (store: $store)"
exec "$install/OVraid5DS.exe"
