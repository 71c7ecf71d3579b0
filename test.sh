#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh
scripts/ensure-packages.sh xvfb xauth
ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"
