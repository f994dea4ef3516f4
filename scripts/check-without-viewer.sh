#!/bin/bash
# Builds orvane-render as a machine without Qt, SoQt or Google
# Benchmark would (CMake is told not to find them), and renders the
# built-in volume with it: the viewer and the benchmarks are optional
# parts, and nothing else needs their libraries.
#
#   bash scripts/check-without-viewer.sh
#
# Prints the image's path; fails when the configuration, the build or
# the image fails, or when orvane-render links Qt. JOBS=N limits the
# parallel build (default: all cores).
set -euo pipefail

cd "$(dirname "$0")/.."
BUILD=build/without-viewer
JOBS=${JOBS:-$(nproc)}
mkdir -p "$BUILD"

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release \
  -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_Qt5=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_SoQt=TRUE \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=TRUE > "$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log"; exit 1; }
grep -q "orvane-view: not built" "$BUILD/configure.log" ||
  { echo "check-without-viewer: the viewer was configured without Qt" >&2; exit 1; }
cmake --build "$BUILD" -j "$JOBS" > "$BUILD/build.log" 2>&1 ||
  { tail -n 30 "$BUILD/build.log"; exit 1; }
if [ -e "$BUILD/tools/orvane-view/orvane-view" ]; then
  echo "check-without-viewer: orvane-view was built" >&2
  exit 1
fi
if ldd "$BUILD/tools/orvane-render/orvane-render" | grep -qi qt; then
  echo "check-without-viewer: orvane-render links Qt" >&2
  exit 1
fi
(cd "$BUILD" && EGL_PLATFORM=surfaceless ./tools/orvane-render/orvane-render --size 64x64 -o without-viewer.png)
test -s "$BUILD/without-viewer.png"
