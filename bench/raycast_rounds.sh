#!/bin/bash
# Interleaved rounds of raycast_bench (ours, plain GLSL, 3D slices) and
# bench/vtk_raycast.py (VTK's GPU ray caster) on the same workload, and
# the median of each figure over the rounds: what the ray caster's
# figures are quoted from. Run by hand from the source directory, with a
# Release build, on a quiet machine (see `uptime`):
#   bash bench/raycast_rounds.sh [build dir] [rounds] [frames]
set -euo pipefail
build=${1:-build/release}
rounds=${2:-3}
frames=${3:-15}
export LP_NUM_THREADS=${LP_NUM_THREADS:-7}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for round in $(seq "$rounds"); do
  "$build/bench/raycast_bench" "$frames" > "$out/ours.$round" 2>/dev/null
  xvfb-run -a /usr/bin/python3 bench/vtk_raycast.py "$frames" > "$out/vtk.$round" 2>/dev/null
done
/usr/bin/python3 - "$out" "$rounds" <<'PY'
import statistics, sys
out, rounds = sys.argv[1], int(sys.argv[2])
looks = ("alpha ramp", "faint", "mip")
def rows(name, columns):
    table = {look: [] for look in looks}
    for r in range(1, rounds + 1):
        for line in open("%s/%s.%d" % (out, name, r)):
            for look in looks:
                if line.startswith(look):
                    numbers = line[len(look):].replace("|", " ").split()
                    table[look].append([float(numbers[c]) for c in columns])
    return {look: [statistics.median(v[c] for v in table[look]) for c in range(len(columns))]
            for look in looks}
ours = rows("ours", (0, 1, 3))   # ray cast, plain, 3D slices (ms)
vtk = rows("vtk", (0,))
print("medians of %d interleaved rounds (ms)" % rounds)
print("%-11s %9s %9s %6s %10s %8s %8s" % ("look", "raycast", "plain", "ratio", "3D slices",
                                          "VTK", "ours/VTK"))
for look in looks:
    cast, plain, slices = ours[look]
    print("%-11s %9.1f %9.1f %6.2f %10.1f %8.1f %8.2f" % (look, cast, plain, cast / plain,
                                                          slices, vtk[look][0], cast / vtk[look][0]))
PY
