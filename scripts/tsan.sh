#!/bin/bash
# Builds the library and its thread tests with clang's ThreadSanitizer
# (build/tsan) and runs them: several threads rendering scenes of their
# own in contexts of their own (also through SoHeadlessRenderer), reading
# files of every format, and the render lock. Fails on any test failure or any report of ThreadSanitizer.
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
TESTS=(threads_gl_test headless_renderer_gl_test readerthreads_test renderlock_test)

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

# A fault of Mesa 22.3 (Debian 12's swrast_dri.so, builds below), not
# ours: mapping a buffer, llvmpipe_flush_resource() walks the scenes of
# every context of the screen under the screen's context-list mutex
# only, while the other contexts' threads fill and reset them; the
# walk (lp_scene_is_resource_referenced) reads a resource list being
# freed. With glibc's allocator the stale read passes; ThreadSanitizer's
# reuses the memory at once and the walk runs off the heap: a SEGV at
# swrast_dri.so+0x6e00f9, about one run in ten on two cores. A program
# with EGL contexts on four threads drawing textured quads, without
# Coin or this library, does the same every time
# (scripts/repro/llvmpipe_cross_context.c). A log that shows exactly that
# crash (the three llvmpipe frames under it, in a build listed here) runs
# again, at most twice; any other failure, or any race report, fails at
# once. Each build: its id and the three frames' offsets (22.3.6-1+deb12u1
# and 22.3.6-1+deb12u2, whose code lies 0x120 further on).
KNOWN_MESA_BUILDS=(
  "c0d9016bc0542e3e94f66cc6a322c19657b54611 0x6e00f9 0x6e3208 0x6d0efd"
  "131f52a844fe966efc4bff58384221de9417839d 0x6e0219 0x6e3328 0x6d101d"
)
known_llvmpipe_fault() {
  local log=$1 build id top middle bottom
  grep -q "ERROR: ThreadSanitizer: SEGV" "$log" || return 1
  grep -q "WARNING: ThreadSanitizer" "$log" && return 1
  for build in "${KNOWN_MESA_BUILDS[@]}"; do
    read -r id top middle bottom <<< "$build"
    grep -Eq "#0 .*swrast_dri.so\+$top\) \(BuildId: $id\)" "$log" &&
      grep -Eq "#1 .*swrast_dri.so\+$middle\)" "$log" &&
      grep -Eq "#2 .*swrast_dri.so\+$bottom\)" "$log" && return 0
  done
  return 1
}

status=0
for test in "${TESTS[@]}"; do
  log="$BUILD/$test.log"
  for attempt in 1 2 3; do
    if "$BUILD/tests/$test" > "$log" 2>&1; then
      echo "$test: passed under ThreadSanitizer"
      break
    fi
    if [ $attempt -lt 3 ] && known_llvmpipe_fault "$log"; then
      mv "$log" "$log.llvmpipe-fault-$attempt"
      echo "$test: crashed in llvmpipe's known cross-context fault (Mesa 22.3's, see scripts/tsan.sh;" \
           "log: $log.llvmpipe-fault-$attempt); running it again"
      continue
    fi
    tail -n 60 "$log"
    echo "FAILED: $test under ThreadSanitizer (log: $log)"
    status=1
    break
  done
done
exit $status
