#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything again in build-asan with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the suites there. Any report fails its test; tests/sanitizers/ holds the suppressions for
# what Qt and the system libraries report, never for our own code.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

# GCC brings the sanitizer runtimes: what the ordinary build needs is all.
scripts/ensure-packages.sh build
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
scripts/configure.sh build-asan -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    >/dev/null
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "Building every suite again with ASan and UBSan in build-asan/ (minutes the first time)"
if ! cmake --build build-asan --parallel "$(nproc)" >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
fi

export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:\
strict_init_order=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="suppressions=$root/tests/sanitizers/ubsan.supp:print_stacktrace=1:\
halt_on_error=1"
# Tests that start the real program as a separate binary have their own runs.
echo "Running the suites with ASan and UBSan"
report=$root/build-asan/ctest-report.xml
rm -f "$report"
if ! ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)" \
    --output-junit "$report" -E '^tst_(e2e|rawpeer)' >"$log" 2>&1; then
    cat "$log"
    exit 1
fi
grep -E 'tests passed' "$log"
scripts/ctest-skips.sh "$report"
