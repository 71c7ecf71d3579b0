#!/usr/bin/env bash
# Builds the tree in build/, then measures the program and prints one table (see bench/).
# Names given pick parts of it: board, trip, flood, startup.
# Start-up runs the real program under Xvfb in a network namespace of its own, where port 1024 is
# free whatever else runs on this computer.
set -euo pipefail
cd "$(dirname "$0")"
self="$PWD/$(basename "$0")"

measure() {
    if [ "${TAVLINOR_BENCH_ISOLATED:-}" = 1 ]; then
        ip link set lo up
    fi
    runtime=$(mktemp -d)
    trap 'rm -rf "$runtime"' EXIT
    XDG_RUNTIME_DIR=$runtime xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
        env QT_QPA_PLATFORM=offscreen build/bench/tavlinor_bench "$@"
}

if [ "${TAVLINOR_BENCH_ISOLATED:-}" = 1 ]; then
    measure "$@"
    exit
fi

scripts/build.sh
scripts/ensure-packages.sh xvfb xauth iproute2 util-linux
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
echo "bench.sh: no network namespace of its own; start-up needs port 1024 free" >&2
TAVLINOR_BENCH_ISOLATED=0 measure "$@"
