#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suites under CTest, then the same
# suites built with sanitizers, then a bounded fuzzing run.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh
scripts/ensure-packages.sh xvfb xauth xdotool imagemagick iproute2 clang libclang-rt-14-dev \
    desktop-file-utils appstream dpkg-dev file lintian
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"
for step in scripts/sanitizers.sh scripts/fuzz.sh; do
    if [ -x "$step" ]; then
        "$step"
    fi
done
