#!/bin/bash
# What CI runs. In order:
#   1. checks that the shared test data are there (before anything else);
#   2. installs the Debian packages that are missing (scripts/install-deps.sh);
#   3. builds Debug with AddressSanitizer and UndefinedBehaviorSanitizer
#      (assertions on) in build/test-debug and runs every test with CTest;
#   4. builds Release in build/test-release and runs every test again,
#      including the check of the installed package;
#   5. builds the reader fuzzers with clang (build/fuzz) and fuzzes the VOL
#      reader for 60 s, then each other format reader the build has (NIfTI,
#      NRRD, DICOM, TIFF, SEG-Y) for 25 s (scripts/fuzz.sh);
#   6. builds the library and its thread tests with clang's ThreadSanitizer
#      (build/tsan) and runs them (scripts/tsan.sh);
#   7. runs the quick start and checks its image (scripts/check-quickstart.sh).
# One line per step; the full output of each step goes to a log under
# build/logs, whose path is printed when the step fails. Exits 1 if any
# step failed.
#
#   bash scripts/test.sh
#
# ORVANE_TEST_DATA: the shared test volumes (default: the shared/data
# folder beside this checkout). JOBS: parallel jobs (default: all cores).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}
LOGS="$ROOT/build/logs"
mkdir -p "$LOGS"
status=0

elapsed() {
  local seconds=$((SECONDS - $1))
  printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}

# --- 1. test data -------------------------------------------------------------
DATA=${ORVANE_TEST_DATA:-"$ROOT/../shared/data"}
if [ ! -d "$DATA/control" ] || [ ! -d "$DATA/bad" ] ||
   ! compgen -G "$DATA/*.vol" > /dev/null; then
  cat >&2 <<EOF
test.sh: no test data in $DATA
  The tests read the shared test volumes (*.vol, control/, bad/). Put the
  shared folder beside the checkout (../shared/data), or point
  ORVANE_TEST_DATA at the data folder:
    ORVANE_TEST_DATA=/path/to/shared/data bash scripts/test.sh
EOF
  exit 1
fi
DATA=$(cd "$DATA" && pwd)
export ORVANE_TEST_DATA="$DATA"
echo "Test data: $DATA"

# --- 2. dependencies ----------------------------------------------------------
ORVANE_LOG_DIR="$LOGS" bash scripts/install-deps.sh

# --- 3, 4. both configurations ------------------------------------------------
# Configures and builds into DIR; the output goes to LOGS/NAME-build.log.
build_configuration() {
  local name=$1 dir=$2; shift 2
  local log="$LOGS/$name-build.log" start=$SECONDS
  echo "$name: configuring and building in $dir"
  if ! { cmake -S "$ROOT" -B "$dir" -DORVANE_TEST_DATA_DIR="$DATA" "$@" &&
         cmake --build "$dir" -j "$JOBS"; } > "$log" 2>&1; then
    tail -n 40 "$log"
    echo "FAILED: $name build (log: $log)"
    return 1
  fi
  echo "$name: built in $(elapsed $start)"
}

# Runs CTest in DIR; prints its summary, and on failure what failed.
test_configuration() {
  local name=$1 dir=$2
  local log="$LOGS/$name-ctest.log" start=$SECONDS
  echo "$name: testing"
  if run_ctest "$name" "$dir" "$log" -j "$JOBS" ||
     rerun_after_sanitizer_crash "$name" "$dir" "$log"; then
    echo "$name: tested in $(elapsed $start)"
    return 0
  fi
  # The output of the failed tests and CTest's summary, without the
  # lines of those that passed.
  grep -v -E '^ *Start +[0-9]+:|Test +#[0-9]+: .* Passed' "$log" || true
  echo "FAILED: $name tests (log: $log)"
  return 1
}

# run_ctest NAME DIR LOG CTEST-ARGS...: CTest's summary lines on success.
run_ctest() {
  local name=$1 dir=$2 log=$3; shift 3
  (cd "$dir" && ctest "$@" --output-on-failure --timeout 600) > "$log" 2>&1 || return 1
  grep -E "tests passed|Total Test time" "$log" | sed "s/^/$name: /"
}

# LeakSanitizer's exit check of GCC 12 now and then crashes by itself
# ("Tracer caught signal 11") after a test has passed. When that is in
# the log, the failed tests run once more, on their own; a test that
# really fails fails again.
rerun_after_sanitizer_crash() {
  local name=$1 dir=$2 log=$3
  grep -q "LeakSanitizer has encountered a fatal error" "$log" || return 1
  grep -E "tests passed" "$log" | sed "s/^/$name: /"
  echo "$name: LeakSanitizer crashed in its exit check; the failed tests run again"
  mv "$log" "$log.first"
  run_ctest "$name" "$dir" "$log" --rerun-failed
}

run_configuration() {
  local name=$1 dir=$2; shift 2
  build_configuration "$name" "$dir" "$@" && test_configuration "$name" "$dir"
}

run_configuration Debug build/test-debug \
  -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=address,undefined || status=1
run_configuration Release build/test-release -DCMAKE_BUILD_TYPE=Release || status=1

# --- 5. fuzzing ---------------------------------------------------------------
start=$SECONDS
log="$LOGS/fuzz.log"
echo "Fuzzing the readers (clang build in build/fuzz, VOL ${ORVANE_FUZZ_SECONDS:-60} s, others ${ORVANE_FORMAT_FUZZ_SECONDS:-25} s each)"
if JOBS=$JOBS bash scripts/fuzz.sh > "$log" 2>&1; then
  echo "Fuzzing: $(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1), $(elapsed $start) in all"
else
  tail -n 60 "$log"
  echo "FAILED: fuzzing (log: $log; inputs kept in build/fuzz/artifacts)"
  status=1
fi

# --- 6. threads under ThreadSanitizer -----------------------------------------
start=$SECONDS
log="$LOGS/tsan.log"
echo "Threads: the thread tests under ThreadSanitizer (clang build in build/tsan)"
if JOBS=$JOBS ORVANE_TEST_DATA="$DATA" bash scripts/tsan.sh > "$log" 2>&1; then
  echo "Threads: no data race reported ($(elapsed $start))"
else
  tail -n 60 "$log"
  echo "FAILED: threads under ThreadSanitizer (log: $log)"
  status=1
fi

# --- 7. quick start -----------------------------------------------------------
start=$SECONDS
log="$LOGS/quickstart.log"
echo "Quick start: scripts/quickstart.sh and a check of its image"
if JOBS=$JOBS bash scripts/check-quickstart.sh > "$log" 2>&1; then
  echo "Quick start: $(tail -n 1 "$log") ($(elapsed $start))"
else
  tail -n 40 "$log"
  echo "FAILED: quick start (log: $log)"
  status=1
fi

if [ $status -eq 0 ]; then
  echo "All steps passed in $(elapsed 0)"
else
  echo "Some steps FAILED (after $(elapsed 0)); logs in $LOGS"
fi
exit $status
