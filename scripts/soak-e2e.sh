#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the real-program suites of play and the floods N times in a row under load, and says
# how many runs passed: first with every CPU kept busy by stress-ng, then with the suites held to
# two CPUs (which the load keeps busy as well); then the game between two windows beside the
# socket and LocalIP suites, on those two busy CPUs, 30 times.
# Usage: scripts/soak-e2e.sh [N] [busy|two-cpus|gameflow|both]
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
# The suites side by side, as ./test.sh runs them; the intruders, minutes each, apart.
real_program() {
    "$@" ctest --test-dir build -L e2e -E '^tst_e2e_intruders$' --parallel 5 --output-on-failure
}
# A game between two windows of one process once lost a box to whatever ran beside it.
game_beside_sockets() {
    "$@" ctest --test-dir build -R '^(tst_gameflow|tst_sockets|tst_localip)$' --parallel 3 \
        --output-on-failure
}

soak() {
    local name=$1 runs=$2
    shift 2
    local passed=0
    for ((run = 1; run <= runs; ++run)); do
        if "$@" >"build/soak-$name-$run.log" 2>&1; then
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
busy) soak busy "$runs" real_program env ;;
two-cpus) soak two-cpus "$runs" real_program taskset -c 0,1 ;;
gameflow) soak gameflow 30 game_beside_sockets taskset -c 0,1 ;;
*)
    soak busy "$runs" real_program env
    soak two-cpus "$runs" real_program taskset -c 0,1
    soak gameflow 30 game_beside_sockets taskset -c 0,1
    ;;
esac
exit $status
