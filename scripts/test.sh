#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test build and runs every test label
# (unit, integration, pg against a throw-away PostgreSQL cluster, ui offscreen, fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=${VORNA_TEST_BUILD:-build/test}
export CC=clang CXX=clang++
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DVORNA_SANITIZE=ON -DVORNA_FUZZ=ON -DVORNA_TESTS=ON >/dev/null
cmake --build "$build"

# Packages are unloaded at run time whichever compiler built them: a small g++ build of the
# loadable libraries and of the tests that load and unload them (the build above is clang's).
gccbuild=${VORNA_GCC_TEST_BUILD:-build/test-gcc}
unloading=(pf_script_tests corebind_ui_tests srvbind_tests adobind_ui_tests databind_tests pluginhost_ui_tests)
CC=gcc CXX=g++ cmake -S . -B "$gccbuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORNA_TESTS=ON >/dev/null
cmake --build "$gccbuild" --target "${unloading[@]}"

pgdir=$(mktemp -d /tmp/vorna-pg.XXXXXX)
trap 'bash scripts/pg.sh stop "$pgdir"' EXIT
VORNA_PG_CONNINFO=$(bash scripts/pg.sh start "$pgdir" | tail -n 1)
export VORNA_PG_CONNINFO VORNA_REQUIRE_PG=1

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
for t in "${unloading[@]}"; do
    echo "== g++: $t"
    "$gccbuild/bin/$t" --gtest_brief=1
done
