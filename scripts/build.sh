#!/usr/bin/env bash
# Configures (once) and builds the tree in build/.
set -euo pipefail
cd "$(dirname "$0")/.."

"$PWD/scripts/ensure-packages.sh" build-essential cmake ninja-build qt6-base-dev qt6-base-dev-tools \
    libgl-dev fonts-dejavu-core fonts-liberation2

if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --parallel "$(nproc)"
