#!/bin/bash
# Builds the library and its thread tests with clang's ThreadSanitizer
# (build/tsan) and runs them: several threads rendering scenes of their
# own in contexts of their own, reading files of every format, and the
# render lock. Fails on any test failure or any report of ThreadSanitizer.
# Coin, Mesa and the readers' libraries are not instrumented; the
# suppressions in scripts/tsan-suppressions.txt name what of theirs is
# known and not ours.
#
#   bash scripts/tsan.sh
#
# ORVANE_TEST_DATA: the shared test volumes (default: shared/data beside
# this checkout). JOBS: parallel build jobs (default: all cores).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
DATA=${ORVANE_TEST_DATA:-"$ROOT/../shared/data"}
BUILD="$ROOT/build/tsan"
JOBS=${JOBS:-$(nproc)}
TESTS=(threads_gl_test readerthreads_test renderlock_test)

mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DORVANE_SANITIZE=thread -DORVANE_TEST_DATA_DIR="$DATA" \
  -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_TOOLS=OFF \
  > "$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log"; exit 1; }
echo "Building ${TESTS[*]} with ThreadSanitizer (log: $BUILD/build.log)"
cmake --build "$BUILD" --target "${TESTS[@]}" -j "$JOBS" > "$BUILD/build.log" 2>&1 ||
  { tail -n 50 "$BUILD/build.log"; exit 1; }

export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$ROOT/scripts/tsan-suppressions.txt"
export EGL_PLATFORM=surfaceless ORVANE_TEST_DATA="$DATA"
status=0
for test in "${TESTS[@]}"; do
  log="$BUILD/$test.log"
  if "$BUILD/tests/$test" > "$log" 2>&1; then
    echo "$test: passed under ThreadSanitizer"
  else
    tail -n 60 "$log"
    echo "FAILED: $test under ThreadSanitizer (log: $log)"
    status=1
  fi
done
exit $status
