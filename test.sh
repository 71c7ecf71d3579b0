#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the formatting check, the suites under
# CTest, then the same suites built with sanitizers, then a bounded fuzzing run. Each step runs
# whatever the one before it did; the summary names the ones that failed. A suite that skipped
# is named with its reason; under CI (CI=true) it fails the run, since it tested nothing.
set -uo pipefail
cd "$(dirname "$0")"
scripts/build.sh || exit 1
# miniupnpd-nftables is the daemon alone, without Debian's service package: nothing starts on the
# machine; the tests run it in network namespaces of their own.
scripts/ensure-packages.sh xvfb xauth xdotool imagemagick iproute2 clang libclang-rt-14-dev \
    desktop-file-utils appstream dpkg-dev file lintian openbox x11-utils btrfs-progs xclip \
    adwaita-icon-theme nftables miniupnpd-nftables miniupnpc natpmpc || exit 1
# The LAN's mDNS responder for the real-program tests, each computer with a system bus of its own.
scripts/ensure-packages.sh dbus-daemon avahi-daemon || exit 1

failed=()
scripts/check-format.sh || failed+=("format")
report=build/ctest-report.xml
rm -f "$report"
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --output-junit "$PWD/$report" \
    "$@" || failed+=("ctest")
scripts/ctest-skips.sh "$report" || failed+=("ctest (suites skipped)")
scripts/sanitizers.sh || failed+=("sanitizers")
scripts/fuzz.sh || failed+=("fuzzing")

if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: failed: ${failed[*]}"
    exit 1
fi
echo "test.sh: format, ctest, sanitizers and fuzzing all passed"
