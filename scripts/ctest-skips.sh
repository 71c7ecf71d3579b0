#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Reads the JUnit report of a CTest run (ctest --output-junit FILE) and names every test that did
# not run, with its reason: the first line of its output that says it skipped, else CTest's own;
# and every data row that skipped in a suite that ran, by Qt Test's line for it. Under CI a skip
# tested nothing, and a run with one fails. Usage: ctest-skips.sh FILE
set -euo pipefail
report=$1
[ -f "$report" ] || {
    echo "ctest-skips.sh: no report at $report" >&2
    exit 1
}
skipped=$(awk '
    function plain(text) {
        gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
        gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
        return text
    }
    /<testcase / {
        name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
        inside = 1; notrun = ($0 ~ /status="notrun"/); reason = ""; said = ""
        next
    }
    inside && notrun && /<skipped message="/ && said == "" {
        said = $0; sub(/.*<skipped message="/, "", said); sub(/".*/, "", said)
    }
    inside && /SKIP/ && !/<skipped / {
        line = $0; sub(/^[ \t]*(<system-out>)?/, "", line); sub(/<\/system-out>.*/, "", line)
        if (notrun && reason == "")
            reason = line
        # Qt Test names a skipped row (or function) of a suite that ran on a line of its own.
        else if (!notrun && line ~ /^SKIP   : /)
            print name ": " plain(line)
    }
    inside && /<\/testcase>/ {
        if (notrun)
            print name ": " plain(reason != "" ? reason : said)
        inside = 0
    }
' "$report")
[ -z "$skipped" ] && exit 0
while IFS= read -r line; do
    echo "skipped: $line"
done <<<"$skipped"
if [ "${CI:-}" = "true" ]; then
    echo "ctest: under CI a suite or a row that skips has tested nothing:" \
        "give this machine what it names" >&2
    exit 1
fi
