#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages of the groups named (scripts/ensure-packages.sh build tests) that
# are not installed yet. The groups and their packages are in scripts/packages, the one place a
# package is named, so that what a fresh Debian 12 machine gets is written down once.
set -euo pipefail
list="$(dirname "$0")/packages"

wanted=()
for group in "$@"; do
    # A misspelt group would install nothing and let a suite skip later for want of a tool.
    packages=$(awk -v group="$group:" '$1 == group { for (i = 2; i <= NF; ++i) print $i }' "$list")
    if [ -z "$packages" ]; then
        echo "ensure-packages.sh: no group '$group' in $list" >&2
        exit 1
    fi
    mapfile -t names <<<"$packages"
    wanted+=("${names[@]}")
done

missing=()
for pkg in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$pkg")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends \
    "${missing[@]}"
