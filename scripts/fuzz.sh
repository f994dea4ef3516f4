#!/bin/bash
# Fuzzes the VOL file reader with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a clang build of its own (build/fuzz),
# seeded with the shared broken, control and small real volumes. Fails
# on any finding; crash inputs are kept in build/fuzz/artifacts.
#
#   bash scripts/fuzz.sh
#
# ORVANE_TEST_DATA: the shared test volumes (default: shared/data beside
# this checkout). ORVANE_FUZZ_SECONDS: how long to run (default 60).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
DATA=${ORVANE_TEST_DATA:-"$ROOT/../shared/data"}
SECONDS_TO_RUN=${ORVANE_FUZZ_SECONDS:-60}
BUILD="$ROOT/build/fuzz"
JOBS=${JOBS:-$(nproc)}

if [ ! -d "$DATA/bad" ]; then
  echo "fuzz.sh: no shared test data in '$DATA' (set ORVANE_TEST_DATA)" >&2
  exit 1
fi

mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DORVANE_SANITIZE=address,undefined -DORVANE_BUILD_FUZZERS=ON \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_TOOLS=OFF \
  > "$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log"; exit 1; }
echo "Building the fuzzer (log: $BUILD/build.log)"
cmake --build "$BUILD" --target volreader_fuzzer -j "$JOBS" > "$BUILD/build.log" 2>&1 ||
  { tail -n 50 "$BUILD/build.log"; exit 1; }

# A fresh corpus from the seeds each run: libFuzzer adds what it finds
# to the first corpus folder, and the shared data stay read-only.
CORPUS="$BUILD/corpus"
ARTIFACTS="$BUILD/artifacts"
rm -rf "$CORPUS"
mkdir -p "$CORPUS" "$ARTIFACTS"
cp "$DATA"/bad/*.vol "$DATA"/control/*.vol "$CORPUS"/
find "$DATA" -maxdepth 1 -name '*.vol' -size -2M -exec cp {} "$CORPUS"/ \;

cd "$BUILD"
# Leaks are looked for after each input (libFuzzer's -detect_leaks), and
# an input that leaks is kept as leak-*. The check at exit is off: what
# is left then is Coin's own (its global fields), and libFuzzer would
# save the empty input as a crash of the reader for it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:leak_check_at_exit=0:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/fuzz/lsan-suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "Fuzzing the VOL reader for $SECONDS_TO_RUN s"
./fuzz/volreader_fuzzer -max_total_time="$SECONDS_TO_RUN" -max_len=65536 \
  -detect_leaks=1 -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
  -artifact_prefix="$ARTIFACTS/" "$CORPUS"
