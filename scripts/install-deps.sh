#!/bin/bash
# Installs the Debian packages needed to build Orvane, run its tests,
# tools, fuzzer and benchmarks. Run as root (or through sudo) on Debian 12.
#
#   bash scripts/install-deps.sh
#
# Prints one line per step; apt's and dpkg's output goes to
# build/logs/install-deps.log (ORVANE_LOG_DIR: another folder), whose
# path is printed when a step fails.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)

PACKAGES=(
  build-essential cmake pkg-config
  libcoin-dev
  libgl-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  # SoHeadlessRenderer's GLX fallback.
  libx11-dev
  libgtest-dev libbenchmark-dev
  libpng-dev
  # The labels' font and its rasterizer.
  libfreetype-dev fonts-dejavu-core
  # orvane-render --movie: FFmpeg's libraries.
  libavcodec-dev libavformat-dev libswscale-dev
  # The NIfTI, NRRD and DICOM readers: nifticlib, teem and GDCM (and
  # zlib, with which the NIfTI reader checks a gzip file's length and
  # the DICOM reader inflates a deflated data set to check it; CharLS,
  # with which it reads JPEG-LS frame headers before GDCM does).
  libnifti2-dev libniftiio-dev libznz-dev libteem-dev libgdcm-dev zlib1g-dev libcharls-dev
  # The TIFF and SEG-Y readers (libtiff, segyio), and Debian's Python
  # with tifffile, Pillow and segyio for the scripts that write their
  # test files.
  libtiff-dev libsegyio-dev python3-tifffile python3-pil python3-segyio python3-numpy
  # orvane-view: SoQt on Qt 5, and the virtual X display of its tests.
  libsoqt520-dev qtbase5-dev xvfb
  # The Python package: SWIG, Debian's Python with Pivy and numpy, and
  # Pillow for its tests.
  swig python3-dev python3-pivy python3-numpy python3-pil
  # The fuzzer: clang with libFuzzer and the sanitizer runtimes, and
  # llvm-symbolizer (package llvm), without which clang's sanitizers
  # print bare addresses.
  clang libclang-rt-14-dev llvm
  # Sort-last rendering over MPI (SoSortLastRenderer, orvane-render --mpi):
  # OpenMPI, and IceT, which Debian ships only inside ParaView's
  # development package (its libraries libvtkIceT*-pv5.11).
  libopenmpi-dev openmpi-bin paraview-dev
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "Dependencies: all installed"
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  SUDO=(sudo)
fi
LOG_DIR=${ORVANE_LOG_DIR:-"$ROOT/build/logs"}
mkdir -p "$LOG_DIR"
LOG="$LOG_DIR/install-deps.log"
: > "$LOG"

# Another apt or dpkg may hold the lock: wait for it rather than fail.
APT=("${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive
     apt-get -o DPkg::Lock::Timeout=900 -o Dpkg::Use-Pty=0)

run_step() {
  local what=$1; shift
  echo "$what"
  echo "=== $what: $*" >> "$LOG"
  "$@" >> "$LOG" 2>&1 || { echo "FAILED: $what (log: $LOG)" >&2; exit 1; }
}

run_step "Updating the package lists" "${APT[@]}" update
run_step "Installing ${#missing[@]} packages: ${missing[*]}" \
  "${APT[@]}" install -y --no-install-recommends "${missing[@]}"
