#!/bin/bash
# Renders the pictures of the README into docs/ with a built orvane-render:
# the quick start's image, and a contact sheet of the tool's defaults on
# the shared volumes (rows: colin27, inia19, the ITK head, the built-in
# volume; columns: alpha, mip, sum, a middle slice: coronal for the heads, across z for the built-in volume),
# and the legend and annotation on three of the shared files. Needs
# ImageMagick's convert.
#
#   bash scripts/docs-pictures.sh [ORVANE_RENDER]
set -euo pipefail

cd "$(dirname "$0")/.."
TOOL=${1:-build/rel/tools/orvane-render/orvane-render}
DATA=${ORVANE_TEST_DATA:-../shared/data}
TILE=128x128
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

"$TOOL" -o docs/quickstart.png --size 256x256 \
  --composition mip --colormap TEMPERATURE --azimuth 30 --elevation 30 > /dev/null

# name, input (empty: the built-in volume), coronal slice, extra options
ROWS=(
  "colin27|$DATA/colin27_t1_181x217x181_u8.vol|y:108|"
  "inia19|$DATA/inia19_macaque_t1_168x206x128_u16.vol|y:103|"
  "itk|$DATA/itk_t1_head_128x128x62_aniso_u8.vol|z:31|--up y"
  "builtin||z:64|"
)
rows=()
for row in "${ROWS[@]}"; do
  IFS='|' read -r name input slice extra <<< "$row"
  tiles=()
  for look in "--composition alpha" "--composition mip" "--composition sum" \
              "--ortho $slice --orthographic"; do
    tile="$WORK/$name-${#tiles[@]}.png"
    # shellcheck disable=SC2086
    "$TOOL" $input $look $extra --size $TILE -o "$tile" > /dev/null
    tiles+=("$tile")
  done
  convert "${tiles[@]}" +append "$WORK/$name.png"
  rows+=("$WORK/$name.png")
done
convert "${rows[@]}" -append -strip docs/defaults.png

# --legend and --annotate: a CT slice in a soft-tissue window, a sagittal
# slice of the ITK head, an orthographic MIP of Colin27.
FORMATS=$DATA/formats
LABELS=(--legend --annotate --orientation --size 320x320)
"$TOOL" "$FORMATS/dicom/CT_small.dcm" --wl 400,40 "${LABELS[@]}" -o "$WORK/ct.png" > /dev/null
"$TOOL" "$FORMATS/nifti/KmeansTest_T1UCharRaw.nii.gz" --ortho x:64 "${LABELS[@]}" \
  -o "$WORK/sagittal.png" > /dev/null
"$TOOL" "$FORMATS/nifti/ch2.nii.gz" --composition mip --colormap TEMPERATURE --orthographic \
  "${LABELS[@]}" -o "$WORK/mip.png" > /dev/null
convert "$WORK/ct.png" "$WORK/sagittal.png" "$WORK/mip.png" +append -strip docs/legend.png
echo "docs/quickstart.png docs/defaults.png docs/legend.png"
