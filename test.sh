#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds, and runs every test: the formatting and translation checks,
# the suites under CTest, then the same suites built with sanitizers, then a bounded fuzzing run. Each step runs
# whatever the one before it did; the summary names the ones that failed. A suite that skipped
# is named with its reason; under CI (CI=true) it fails the run, since it tested nothing.
set -uo pipefail
cd "$(dirname "$0")" || exit 1
scripts/build.sh || exit 1
# What every step after the build runs with, asked for at once so that a fresh machine installs
# it in one go (each step asks for its own again, which costs nothing then).
scripts/ensure-packages.sh format translations deb tests display namespaces e2e lan router fuzz || exit 1

failed=()
scripts/check-format.sh || failed+=("format")
scripts/check-translations.sh || failed+=("translations")
report=build/ctest-report.xml
rm -f "$report"
# A passing suite's output is kept whole in the report, so that a row that skipped is found there.
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --output-junit "$PWD/$report" \
    --test-output-size-passed $((16 << 20)) "$@" || failed+=("ctest")
scripts/ctest-skips.sh "$report" || failed+=("ctest (suites skipped)")
scripts/sanitizers.sh || failed+=("sanitizers")
scripts/fuzz.sh || failed+=("fuzzing")

if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: failed: ${failed[*]}"
    exit 1
fi
echo "test.sh: format, translations, ctest, sanitizers and fuzzing all passed"
