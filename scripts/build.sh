#!/usr/bin/env bash
# Configures build/ when it has never been configured, with whatever generator, and builds it:
# every target, or only those named (scripts/build.sh tavlinor). Under CI a compiler warning
# fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."

"$PWD/scripts/ensure-packages.sh" build-essential cmake ninja-build qt6-base-dev qt6-base-dev-tools \
    libgl-dev libx11-dev libxfixes-dev fonts-dejavu-core fonts-liberation2 libminiupnpc-dev \
    libnatpmp-dev

werror=OFF
if [ "${CI:-}" = "true" ]; then
    werror=ON
fi
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVLINOR_WARNINGS_AS_ERRORS="$werror"
elif [ "$werror" = ON ]; then
    cmake -S . -B build -DTAVLINOR_WARNINGS_AS_ERRORS=ON >/dev/null
fi
targets=()
if [ $# -gt 0 ]; then
    targets=(--target "$@")
fi
cmake --build build --parallel "$(nproc)" "${targets[@]}"
