#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the receive fuzz target with clang in build-fuzz and runs it for FUZZ_SECONDS (60 by
# default) on a copy of the seed corpus, so a run never grows the tree. Exits non-zero when the
# fuzzer finds a crash, a sanitizer report, a broken invariant or an input slower than 10 s; the
# input that did it is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ensure-packages.sh build fuzz
CC=clang CXX=clang++ scripts/configure.sh build-fuzz -DTAVLINOR_FUZZ=ON -DBUILD_TESTING=OFF \
    >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Building the fuzz target with clang, ASan and UBSan in build-fuzz/"
if ! cmake --build build-fuzz --target fuzz_receive --parallel "$(nproc)" &>"$work/build.log"; then
    cat "$work/build.log" >&2
    exit 1
fi
cp -r tests/fuzz/corpus "$work/corpus"
mkdir -p build-fuzz/artifacts

seconds=${FUZZ_SECONDS:-60}
echo "Fuzzing the receive path for ${seconds} s"
status=0
build-fuzz/tests/fuzz/fuzz_receive "$work/corpus" -max_total_time="$seconds" -max_len=1024 \
    -timeout=10 -dict=tests/fuzz/receive.dict -artifact_prefix=build-fuzz/artifacts/ \
    -print_final_stats=1 >"$work/log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 60 "$work/log"
    echo "fuzz_receive failed (exit $status); the input is in build-fuzz/artifacts/" >&2
    exit "$status"
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
echo "fuzz_receive: ${runs:-?} inputs, no failure"
