#!/usr/bin/env bash
# The README's demo: installs what is missing, builds raid-linearize and the striping helper
# (default preset, folder build/), then runs demo/run.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target raid-linearize orvane-stripe
exec demo/run.sh build/bin
