#!/usr/bin/env bash
# Installs what is missing, builds the system (optimised) and starts what exists of it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=${VORNA_RUN_BUILD:-build/release}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNA_TESTS=OFF >/dev/null
cmake --build "$build"

echo "Собрано в $build:"
for dir in "$build/lib" "$build/bin"; do
    if [ -d "$dir" ]; then find "$dir" -maxdepth 1 -type f \( -name '*.so' -o -perm -u+x \) -printf '  %f\n'; fi
done | sort
