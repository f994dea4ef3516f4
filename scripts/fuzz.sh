#!/bin/bash
# Fuzzes the VOL file reader, then each other format reader the build
# has (NIfTI, NRRD, DICOM, TIFF, SEG-Y), with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a clang build of its own (build/fuzz),
# each seeded with the shared broken, control and small real files of
# its format. Fails on any finding (for NIfTI and NRRD also on anything
# the format's library prints on stderr itself); crash inputs are kept
# in build/fuzz/artifacts.
#
#   bash scripts/fuzz.sh
#
# ORVANE_TEST_DATA: the shared test volumes (default: shared/data beside
# this checkout). ORVANE_FUZZ_SECONDS: how long to fuzz the VOL reader
# (default 60); ORVANE_FORMAT_FUZZ_SECONDS: each of the other readers
# (default 25); ORVANE_FUZZ_SEED: libFuzzer's seed (default 1, the same
# inputs every run; 0 a new seed each run).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
DATA=${ORVANE_TEST_DATA:-"$ROOT/../shared/data"}
SECONDS_TO_RUN=${ORVANE_FUZZ_SECONDS:-60}
FORMAT_SECONDS=${ORVANE_FORMAT_FUZZ_SECONDS:-25}
SEED=${ORVANE_FUZZ_SEED:-1}
# Inputs per nominal second: about what the slowest reader manages here.
RUNS_PER_SECOND=${ORVANE_FUZZ_RUNS_PER_SECOND:-300}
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
FORMATS="$DATA/formats"
READERS=$(sed -n 's/^ORVANE_READERS:INTERNAL=//p' "$BUILD/CMakeCache.txt" | tr ';' ' ')
TARGETS=(volreader_fuzzer)
for reader in $READERS; do TARGETS+=("${reader}reader_fuzzer"); done
echo "Building the fuzzers: ${TARGETS[*]} (log: $BUILD/build.log)"
cmake --build "$BUILD" --target "${TARGETS[@]}" -j "$JOBS" > "$BUILD/build.log" 2>&1 ||
  { tail -n 50 "$BUILD/build.log"; exit 1; }

# A fresh corpus from the seeds each run: libFuzzer adds what it finds
# to the first corpus folder, and the shared data stay read-only.
ARTIFACTS="$BUILD/artifacts"
mkdir -p "$ARTIFACTS"

# seed NAME FILE...: a fresh corpus folder for fuzzer NAME.
seed() {
  local corpus="$BUILD/corpus/$1"
  shift
  rm -rf "$corpus"
  mkdir -p "$corpus"
  for file in "$@"; do
    if [ -f "$file" ]; then cp "$file" "$corpus"/; fi
  done
  echo "$corpus"
}

# generated SET: the files tests/data/make_SET_files.py writes (with
# Debian's Python and the format's module), one path a line.
generated() {
  local dir="$BUILD/generated/$1"
  /usr/bin/python3 "$ROOT/tests/data/make_$1_files.py" "$dir" >&2
  find "$dir" -type f ! -name expected.tsv
}

# run NAME SECONDS MAX_LEN CORPUS
# With a fixed seed (the default) a run replays the same mutations every
# time, so what passed on one machine passes on the next: the run count
# ends it, and the time limit (three times the nominal seconds) only
# shortens it on a slow machine to a prefix of the same sequence.
# ORVANE_FUZZ_SEED=0 draws a new seed each run, for exploring by hand.
run() {
  local runs=$(( $2 * RUNS_PER_SECOND ))
  local limit=(-runs="$runs" -max_total_time=$(( $2 * 3 )))
  if [ "$SEED" = 0 ]; then limit=(-max_total_time="$2"); fi
  (cd "$BUILD" && ./fuzz/"$1" -seed="$SEED" "${limit[@]}" -max_len="$3" \
    -detect_leaks=1 -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
    -artifact_prefix="$ARTIFACTS/$1-" "$4")
}

# Leaks are looked for after each input (libFuzzer's -detect_leaks), and
# an input that leaks is kept as leak-*. The check at exit is off: what
# is left then is Coin's own (its global fields), and libFuzzer would
# save the empty input as a crash of the reader for it.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:leak_check_at_exit=0:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$ROOT/fuzz/lsan-suppressions.txt}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "Fuzzing the VOL reader (seed $SEED, $SECONDS_TO_RUN s nominal)"
SMALL_VOL=$(find "$DATA" -maxdepth 1 -name '*.vol' -size -2M)
run volreader_fuzzer "$SECONDS_TO_RUN" 65536 \
  "$(seed vol "$DATA"/bad/*.vol "$DATA"/control/*.vol $SMALL_VOL)"

for reader in $READERS; do
  case $reader in
    nifti) seeds=("$FORMATS"/bad/nifti*.nii "$FORMATS"/bad/nifti*.nii.gz "$FORMATS"/control/*.nii
                  "$FORMATS"/nifti/*.nii "$FORMATS"/nifti/example_nifti2.nii.gz) ;;
    nrrd) seeds=("$FORMATS"/bad/nrrd*.nrrd "$FORMATS"/control/*.nrrd) ;;
    dicom) seeds=("$FORMATS"/bad/dicom*.dcm "$FORMATS"/dicom/*.dcm) ;;
    # Formats without shared files: the files their script writes.
    *) seeds=($(generated "$reader")) ;;
  esac
  # The inputs fuzzing found before (regression cases of the reader
  # tests) seed it too: one that crashes again fails at once.
  seeds+=("$ROOT"/tests/data/fuzz/"$reader"_*)
  echo "Fuzzing the $reader reader (seed $SEED, $FORMAT_SECONDS s nominal)"
  run "${reader}reader_fuzzer" "$FORMAT_SECONDS" 131072 "$(seed "$reader" "${seeds[@]}")"
done
