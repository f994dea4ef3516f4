#!/bin/bash
# Quick start: installs what is missing (Debian 12, as root or through
# sudo), builds Orvane in Release under build/quickstart and renders the
# built-in test volume to a PNG image.
#
#   bash scripts/quickstart.sh
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="$ROOT/build/quickstart"
JOBS=${JOBS:-$(nproc)}

bash scripts/install-deps.sh

mkdir -p "$BUILD"
echo "Configuring a Release build in $BUILD"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release \
      -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF > "$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log"; exit 1; }
echo "Building"
cmake --build "$BUILD" -j "$JOBS" > "$BUILD/build.log" 2>&1 ||
  { tail -n 50 "$BUILD/build.log"; exit 1; }

IMAGE="$BUILD/orvane.png"
echo "Rendering the built-in volume (Marschner-Lobb, 128^3 voxels)"
# Maximum intensity through the temperature map shows the signal's rings.
"$BUILD/tools/orvane-render/orvane-render" -o "$IMAGE" --stats \
  --composition mip --colormap TEMPERATURE --azimuth 30 --elevation 30
echo
echo "The image is $IMAGE"
echo "More: $BUILD/tools/orvane-render/orvane-render --help"
