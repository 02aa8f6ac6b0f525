#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers, and runs each of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${VORNA_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNA_TESTS=OFF -DVORNA_BENCH=ON >/dev/null
cmake --build "$build"
for b in "$build"/bin/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
