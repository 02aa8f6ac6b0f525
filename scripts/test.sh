#!/usr/bin/env bash
# Installs what is missing, builds the sanitized test build and runs every test label
# (unit, integration, pg against a throw-away PostgreSQL cluster, ui offscreen, fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh

build=${VORNA_TEST_BUILD:-build/test}
export CC=clang CXX=clang++
# Warnings are errors in CI (VORNA_WERROR=OFF in the environment turns that off).
werror=${VORNA_WERROR:-ON}
# Test targets are unity builds here (cmake/VornaBuildSpeed.cmake): a half to a third of the CPU
# their sources took to compile one by one.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORNA_WERROR="$werror" \
    -DVORNA_SANITIZE=ON -DVORNA_FUZZ=ON -DVORNA_TESTS=ON -DVORNA_UNITY_TESTS=ON >/dev/null
cmake --build "$build"

# A small g++ build, with the plain paths of the byte-level code instead of the vector paths:
# packages are unloaded at run time whichever compiler built them (the script engine's packages
# and a binding package, loaded and unloaded by their tests; every package is built the same
# way), and the text, packet and LZH tests run the plain paths too. No debug information: it
# doubled the cost of every g++ object.
gccbuild=${VORNA_GCC_TEST_BUILD:-build/test-gcc}
unloading=(pf_script_tests srvbind_tests)
# The console's start heap is set up only without sanitizers.
unsanitized=(cockpit_start_heap_tests)
# The plain paths' tests are programs of their own, built from the text, packet and LZH tests
# alone.
plain=(pf_variant_plain_path_tests pf_dataset_plain_path_tests corelib_plain_path_tests)
CC=gcc CXX=g++ cmake -S . -B "$gccbuild" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g0 \
    -DVORNA_WERROR="$werror" -DVORNA_VECTOR_PATHS=OFF -DVORNA_TESTS=ON >/dev/null
cmake --build "$gccbuild" --target "${unloading[@]}" "${unsanitized[@]}" "${plain[@]}"

pgdir=$(mktemp -d /tmp/vorna-pg.XXXXXX)
trap 'bash scripts/pg.sh stop "$pgdir"' EXIT
VORNA_PG_CONNINFO=$(bash scripts/pg.sh start "$pgdir" | tail -n 1)
export VORNA_PG_CONNINFO VORNA_REQUIRE_PG=1

# The sanitizer runtime of this compiler takes a dynamic TLS block that happens to start 16 bytes
# into a page for an old C library's block with a header, reads a bogus range from before it and
# its leak check then dies at exit ("Tracer caught signal 11") whatever the test did. Not watching
# __tls_get_addr avoids that: our libraries' thread-local data sits in the static TLS, still scanned.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" --timeout 600
for t in "${unloading[@]}"; do
    echo "== g++: $t"
    "$gccbuild/bin/$t" --gtest_brief=1
done
for t in "${unsanitized[@]}"; do
    echo "== g++, no sanitizers: $t"
    "$gccbuild/bin/$t" --gtest_brief=1
done
for t in "${plain[@]}"; do
    echo "== g++, plain paths: $t"
    "$gccbuild/bin/$t" --gtest_brief=1
done
