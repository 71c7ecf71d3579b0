#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the real-program suites of play and the floods N times in a row under load, and says
# how many runs passed: first with every CPU kept busy by stress-ng, then with the suites held to
# two CPUs (which the load keeps busy as well). Usage: scripts/soak-e2e.sh [N] [busy|two-cpus|both]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
runs=${1:-20}
modes=${2:-both}
scripts/build.sh >/dev/null || exit 1
scripts/ensure-packages.sh soak display namespaces e2e lan router || exit 1

stress-ng --cpu "$(nproc)" --timeout 0 --quiet &
load=$!
trap 'kill "$load" 2>/dev/null; wait "$load" 2>/dev/null' EXIT

status=0
soak() {
    local name=$1
    shift
    local passed=0
    for ((run = 1; run <= runs; ++run)); do
        # The suites side by side, as ./test.sh runs them; the intruders, minutes each, apart.
        if "$@" ctest --test-dir build -L e2e -E '^tst_e2e_intruders$' --parallel 5 \
            --output-on-failure \
            >"build/soak-$name-$run.log" 2>&1; then
            passed=$((passed + 1))
            rm -f "build/soak-$name-$run.log"
        else
            echo "soak $name: run $run failed, see build/soak-$name-$run.log"
        fi
    done
    echo "soak $name: $passed of $runs runs passed"
    [ "$passed" -eq "$runs" ] || status=1
}

case $modes in
busy) soak busy env ;;
two-cpus) soak two-cpus taskset -c 0,1 ;;
*)
    soak busy env
    soak two-cpus taskset -c 0,1
    ;;
esac
exit $status
