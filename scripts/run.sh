#!/usr/bin/env bash
# The project's run command: installs the packages the run needs if missing, builds the module
# and qvhost (the run preset: release, no tests), then shows what the reference host qvhost
# reads in a bundled sample and renders samples, plain and compressed, as PNGs.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

section() { printf '\n==== %s ====\n' "$*"; }

section "Dependencies"
scripts/install-deps.sh run

section "Configure and build: run (release, the module and qvhost)"
cmake --preset run
cmake --build --preset run

qvhost=build/run/bin/qvhost
out=build/run/render

section "qvhost info samples/multipage.tif"
"$qvhost" info samples/multipage.tif

for sample in multipage palette4 orientations packbits-bilevel lzw-rgb-predictor lzw-grey16-tiled; do
    section "qvhost render samples/$sample.tif"
    "$qvhost" render "samples/$sample.tif" --out "$out/$sample"
done

section "Done"
echo "The PNGs are in $(pwd)/$out/ (one folder per sample)."
echo "More: $qvhost --help, $qvhost info --json FILE, $qvhost raw FILE --out DIR,"
echo "      $qvhost render FILE --out DIR --page N (or --reduced)"
