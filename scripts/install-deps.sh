#!/bin/bash
# Installs the Debian packages needed to build Orvane, run its tests,
# tools and benchmarks. Run as root (or through sudo) on Debian 12.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libcoin-dev
  libgl-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libgtest-dev libbenchmark-dev
  libpng-dev
  libnifti2-dev libniftiio-dev libznz-dev libteem-dev libgdcm-dev
  clang libclang-rt-14-dev
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
