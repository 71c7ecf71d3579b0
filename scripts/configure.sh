#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures a build tree the way every script builds: scripts/configure.sh [--again] DIR [ARG...]
# A tree never configured gets Ninja, RelWithDebInfo and the ARGs (a compiler through CC and CXX,
# sanitizer flags, options). A configured tree is left alone, since running CMake again costs
# seconds on every build, unless --again asks it to look for what was installed since. Under CI
# (CI=true) a compiler warning fails the build, in a tree configured before as well.
set -euo pipefail
cd "$(dirname "$0")/.."

again=false
if [ "${1:-}" = --again ]; then
    again=true
    shift
fi
if [ $# -eq 0 ]; then
    echo "usage: scripts/configure.sh [--again] DIR [CMAKE-ARG...]" >&2
    exit 2
fi
dir=$1
shift

werror=OFF
if [ "${CI:-}" = "true" ]; then
    werror=ON
fi
cache=$dir/CMakeCache.txt
if [ ! -f "$cache" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTAVLINOR_WARNINGS_AS_ERRORS="$werror" "$@"
elif [ "$werror" = ON ] && ! grep -qx 'TAVLINOR_WARNINGS_AS_ERRORS:BOOL=ON' "$cache"; then
    cmake -S . -B "$dir" -DTAVLINOR_WARNINGS_AS_ERRORS=ON "$@"
elif $again; then
    cmake -S . -B "$dir" "$@"
fi
