#!/usr/bin/env bash
# Builds the tree in build/, then measures the program and prints one table (see bench/).
# Names given pick parts of it: board, trip, flood, startup.
# Everything runs in a network namespace of its own, where port 1024 is free whatever else runs on
# this computer, and on an X server (Xvfb) that the benchmark starts for itself.
set -euo pipefail
cd "$(dirname "$0")"
self="$PWD/$(basename "$0")"

measure() {
    ip link set lo up
    runtime=$(mktemp -d)
    trap 'rm -rf "$runtime"' EXIT
    # No system bus: a copy measured must not announce itself on the real LAN.
    XDG_RUNTIME_DIR=$runtime DBUS_SYSTEM_BUS_ADDRESS=unix:path=$runtime/no-bus \
        build/bench/tavlinor_bench "$@"
}

if [ "${TAVLINOR_BENCH_ISOLATED:-}" = 1 ]; then
    measure "$@"
    exit
fi

scripts/build.sh
scripts/ensure-packages.sh xvfb iproute2 util-linux
if [ ! -x build/bench/tavlinor_bench ]; then
    echo "bench.sh: build/bench/tavlinor_bench was not built: it needs BUILD_TESTING and libxcb" >&2
    exit 1
fi

echo "Machine: $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)," \
    "$(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory"
export TAVLINOR_BENCH_ISOLATED=1
if unshare -n true 2>/dev/null; then
    exec unshare -n "$self" "$@"
elif unshare -rn true 2>/dev/null; then
    exec unshare -rn "$self" "$@"
fi
echo "bench.sh: cannot make a network namespace of its own (unshare -n); run it as root" >&2
exit 1
