#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what building needs, configures build/ (scripts/configure.sh) and builds it: every
# target, or only those named (scripts/build.sh tavlinor). Under CI a compiler warning fails it.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh build
scripts/configure.sh build
targets=()
if [ $# -gt 0 ]; then
    targets=(--target "$@")
fi
cmake --build build --parallel "$(nproc)" "${targets[@]}"
