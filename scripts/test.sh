#!/bin/bash
# Installs what is missing, then builds and tests Orvane in two
# configurations: Debug with AddressSanitizer and UndefinedBehavior-
# Sanitizer (assertions on), and Release (which also checks the installed
# package). Then the fuzzer and the quick start, when present.
#
#   bash scripts/test.sh
#
# ORVANE_TEST_DATA may point at the shared test volumes (default: the
# shared/data folder beside this checkout).
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-$(nproc)}

bash scripts/install-deps.sh

DATA_ARGS=()
if [ -n "${ORVANE_TEST_DATA:-}" ]; then
  DATA_ARGS=(-DORVANE_TEST_DATA_DIR="$ORVANE_TEST_DATA")
fi

configure_and_build() {
  local dir=$1; shift
  cmake -S "$ROOT" -B "$dir" "${DATA_ARGS[@]}" "$@" > "$dir.configure.log" 2>&1 ||
    { cat "$dir.configure.log"; return 1; }
  cmake --build "$dir" -j "$JOBS"
}

mkdir -p build
configure_and_build build/test-debug -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=address,undefined
configure_and_build build/test-release -DCMAKE_BUILD_TYPE=Release

status=0
echo "=== Debug, AddressSanitizer + UndefinedBehaviorSanitizer ==="
(cd build/test-debug && ctest -j "$JOBS" --output-on-failure --timeout 600) || status=1
echo "=== Release ==="
(cd build/test-release && ctest -j "$JOBS" --output-on-failure --timeout 600) || status=1

if [ -f scripts/fuzz.sh ]; then
  echo "=== VOL reader fuzzing ==="
  bash scripts/fuzz.sh || status=1
fi
if [ -f scripts/check-quickstart.sh ]; then
  echo "=== Quick start ==="
  bash scripts/check-quickstart.sh || status=1
fi

exit $status
