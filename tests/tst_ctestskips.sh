#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/ctest-skips.sh over small stored CTest reports: what it names, and its status outside
# CI and under CI=true, row by row.
#
#   tst_ctestskips.sh SCRIPT REPORTS_DIR
set -uo pipefail

if [ $# -ne 2 ]; then
    echo "usage: $0 SCRIPT REPORTS_DIR" >&2
    exit 2
fi
script=$1 reports=$2

suite_named='skipped: tst_localip: SKIP   : TestLocalIP::initTestCase() miniupnpd & nft are missing (Debian <router>)
skipped: tst_packaging: SKIP_RETURN_CODE=77'
row_named='skipped: tst_saving: SKIP   : TestSaving::targets(board: copy-on-write file system, existing file) a copy-on-write disk needs mkfs.btrfs and losetup
skipped: tst_saving: SKIP   : TestSaving::targets(chat: copy-on-write file system, existing file) a copy-on-write disk needs mkfs.btrfs and losetup'

# row name | report | CI | what it prints | its status
rows=(
    "whole suites skipped|suite.xml||$suite_named|0"
    "whole suites skipped, under CI|suite.xml|true|$suite_named|1"
    "data rows skipped|row.xml||$row_named|0"
    "data rows skipped, under CI|row.xml|true|$row_named|1"
    "nothing skipped|none.xml|||0"
    "nothing skipped, under CI|none.xml|true||0"
    "no report|missing.xml|||1"
)

failures=0
for row in "${rows[@]}"; do
    # What it prints spans lines: the fields are cut by hand, not read.
    name=${row%%|*} rest=${row#*|}
    report=${rest%%|*} rest=${rest#*|}
    ci=${rest%%|*} rest=${rest#*|}
    want=${rest%|*} status=${rest##*|}
    got=$(env -u CI ${ci:+CI=$ci} bash "$script" "$reports/$report" 2>/dev/null)
    got_status=$?
    if [ "$got" != "$want" ]; then
        echo "FAIL: $name: printed"
        printf '%s\n' "$got" | sed 's/^/    /'
        echo "  not"
        printf '%s\n' "$want" | sed 's/^/    /'
        failures=$((failures + 1))
    elif [ "$got_status" != "$status" ]; then
        echo "FAIL: $name: status $got_status, not $status"
        failures=$((failures + 1))
    else
        echo "PASS: $name"
    fi
done
echo "Totals: $((${#rows[@]} - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
