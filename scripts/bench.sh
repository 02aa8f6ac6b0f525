#!/usr/bin/env bash
# Builds the benchmarks optimised and without sanitizers, and runs each of them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
build=${VORNA_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNA_TESTS=OFF -DVORNA_BENCH=ON >/dev/null
cmake --build "$build"
# Benchmarks that read from PostgreSQL get a throw-away cluster, as the tests do.
if [ -z "${VORNA_PG_CONNINFO:-}" ]; then
    pgdir=$(mktemp -d /tmp/vorna-pg.XXXXXX)
    trap 'bash scripts/pg.sh stop "$pgdir"' EXIT
    VORNA_PG_CONNINFO=$(bash scripts/pg.sh start "$pgdir" | tail -n 1)
    export VORNA_PG_CONNINFO
fi
for b in "$build"/bin/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" "$@"
done
