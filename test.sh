#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the formatting check, the suites under
# CTest, then the same suites built with sanitizers, then a bounded fuzzing run. Each step runs
# whatever the one before it did; the summary names the ones that failed.
set -uo pipefail
cd "$(dirname "$0")"
scripts/build.sh || exit 1
scripts/ensure-packages.sh xvfb xauth xdotool imagemagick iproute2 nftables clang libclang-rt-14-dev \
    desktop-file-utils appstream dpkg-dev file lintian openbox x11-utils || exit 1

failed=()
scripts/check-format.sh || failed+=("format")
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@" || failed+=("ctest")
scripts/sanitizers.sh || failed+=("sanitizers")
scripts/fuzz.sh || failed+=("fuzzing")

if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: failed: ${failed[*]}"
    exit 1
fi
echo "test.sh: format, ctest, sanitizers and fuzzing all passed"
