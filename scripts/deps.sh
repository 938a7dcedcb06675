#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need. Does nothing when
# every one of them is already there.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config clang-format git
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libgtest-dev googletest
    fonts-liberation2
    e2fsprogs mtools dosfstools util-linux
    fuse3 libfuse3-dev
    fuse2fs btrfs-progs passwd ntfs-3g exfatprogs exfat-fuse
    time
    gddrescue
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
