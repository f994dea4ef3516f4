#!/bin/bash
# Runs the quick start as a fresh machine would and checks that it left
# a valid PNG image that is not blank.
set -euo pipefail

cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD="$ROOT/build/quickstart"
IMAGE="$BUILD/orvane.png"

rm -f "$IMAGE"
output=$(bash scripts/quickstart.sh 2>&1) || { echo "$output"; echo "FAIL: the quick start failed"; exit 1; }
echo "$output"
echo "$output" | grep -q "The image is $IMAGE" ||
  { echo "FAIL: the quick start did not say where the image is"; exit 1; }

# A small reader: size, and how many pixels differ from the corner.
cat > "$BUILD/check-png.cpp" <<'CPP'
#include <cstdio>
#include <cstring>
#include <vector>
#include <png.h>
int main(int argc, char ** argv)
{
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (argc != 2 || !png_image_begin_read_from_file(&image, argv[1])) {
    fprintf(stderr, "not a PNG image: %s\n", argc == 2 ? argv[1] : "?");
    return 1;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, NULL, rgb.data(), 0, NULL)) {
    fprintf(stderr, "broken PNG image: %s\n", image.message);
    return 1;
  }
  size_t differing = 0;
  for (size_t i = 0; i < rgb.size(); i += 3) differing += memcmp(&rgb[i], &rgb[0], 3) != 0;
  printf("%u %u %zu\n", image.width, image.height, differing);
  return 0;
}
CPP
c++ -O1 -o "$BUILD/check-png" "$BUILD/check-png.cpp" -lpng
read -r width height differing < <("$BUILD/check-png" "$IMAGE")
echo "$IMAGE: ${width}x${height}, $differing pixels differ from the background"
if [ "$width" != 512 ] || [ "$height" != 512 ]; then
  echo "FAIL: expected a 512x512 image"
  exit 1
fi
if [ "$differing" -lt $((width * height / 20)) ]; then
  echo "FAIL: the image is (nearly) blank"
  exit 1
fi
echo "OK: the quick start renders the built-in volume"
