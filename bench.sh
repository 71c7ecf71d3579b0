#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the program and the benchmark in build/, then measures the program as a player sees it
# and prints one table (see bench/). Names given pick parts of it: move, trip, flood, startup.
# Everything runs in a network namespace of its own, where port 1024 is free whatever else runs on
# this computer, with "computers" (namespaces) and X servers (Xvfb) that the benchmark makes
# for itself. Exits with 1 when a goal was missed or a row could not be measured.
set -euo pipefail
cd "$(dirname "$0")"
self="$PWD/$(basename "$0")"

if [ "${TAVLINOR_BENCH_ISOLATED:-}" = 1 ]; then
    ip link set lo up
    # Xvfb takes the first display number whose abstract socket is free, which a network
    # namespace keeps apart, and then replaces that number's socket file: a folder of our own
    # keeps the desktop's and other runs' X servers reachable.
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs -o mode=1777 tavlinor-bench-x11 /tmp/.X11-unix
    runtime=$(mktemp -d)
    trap 'rm -rf "$runtime"' EXIT
    # No system bus: a copy measured must not announce itself on the real LAN.
    XDG_RUNTIME_DIR=$runtime DBUS_SYSTEM_BUS_ADDRESS=unix:path=$runtime/no-bus \
        build/bench/tavlinor_bench "$@"
    exit
fi

if [ "$(id -u)" -ne 0 ]; then
    echo "bench.sh: it makes network namespaces of its own, which needs root" >&2
    exit 1
fi
# What the benchmark is built with (the X client libraries) and what it runs: the X servers,
# the namespaces, and the tools the program's own tests place it with.
scripts/ensure-packages.sh build bench display namespaces
if [ ! -x build/bench/tavlinor_bench ]; then
    # A tree configured before the X libraries were there looks for them again.
    scripts/configure.sh --again build >/dev/null
fi
# The benchmark depends on the programs it measures, so they are built with it.
scripts/build.sh tavlinor_bench

echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
    "$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory"
export TAVLINOR_BENCH_ISOLATED=1
exec unshare --net --mount --propagation private "$self" "$@"
